#include "protocol/net_rules.h"

#include "platform/paths.h"

#include <arpa/inet.h>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

bool NetRules::isFixedPort(uint32_t port)
{
    for (int fixed : {kTcpFixedPort, kUdpControlPort, kUdpFixedPort, kWifiPort})
        if (port == uint32_t(fixed))
            return true;
    return false;
}

in_addr_t NetRules::listenAddress()
{
    return platform::Paths::isHost() ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY);
}

int NetRules::openBound(int type, int option, int port, int *boundPort)
{
    int s = ::socket(AF_INET, type, 0);
    if (s < 0) {
        printf("socket error:%m\n");
        return -1;
    }
    int one = 1;
    setsockopt(s, SOL_SOCKET, option, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = listenAddress();
    addr.sin_port = htons(uint16_t(port));
    if (::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        printf("bind error:%m\n");
        ::close(s);
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len);
    if (boundPort)
        *boundPort = ntohs(addr.sin_port);
    return s;
}

int NetRules::listenPort(int systemPort)
{
    return systemPort + platform::Paths::portOffset();
}

sockaddr_in NetRules::replyAddress(const sockaddr_in &to)
{
    sockaddr_in out = to;
    if (platform::Paths::isHost() && to.sin_addr.s_addr == htonl(INADDR_BROADCAST))
        out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return out;
}

bool NetRules::outgoingAllowed(in_addr_t address, int port)
{
    if (!platform::Paths::isHost())
        return true;
    if ((ntohl(address) >> 24) == 127)
        return true;
    char text[INET_ADDRSTRLEN] = {0};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    printf("host build: outgoing connection to %s:%d refused (outside 127.0.0.0/8)\n", text, port);
    fflush(stdout);
    return false;
}
