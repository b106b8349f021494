/*
 * Builds loopback addresses, opens TCP connections to them and writes whole buffers, for tests
 * that talk to the program's network links.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

sockaddr_in Loopback::address(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int Loopback::connectTcp(int port, bool noDelay, int receiveBuffer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (noDelay) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in a = address(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Loopback::sendAll(int fd, const uint8_t *data, size_t len)
{
    size_t sent = 0;
    while (sent < len) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(fd, data + sent, len - sent, MSG_NOSIGNAL);
        // A return of zero also counts as failure, so the loop cannot spin without making
        // progress.
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}
