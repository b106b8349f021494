/*
 * Holds one outgoing TCP socket. sockerConnect opens it non-blocking so that the connect can be
 * bounded by kWaitMs, then switches it back to blocking. sendData writes to whichever socket it is
 * given and closes only its own socket on a hard error. recvData polls its own socket, and
 * optionally a wake descriptor, and appends each received chunk, tagged with the socket, to
 * chunks_ for the caller to take. Close resets socket_ to -1, so a later sockerConnect can open a
 * new one.
 */
#include "protocol/tcpclinet.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "platform/line_log.h"
#include "platform/net_reach.h"
#include "platform/poll_wait.h"

#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kWaitMs = 3000;
}

TcpClinet::TcpClinet()
{
    if (debugOn())
        platform::LineLog::print("====TcpClinet::TcpClinet()=====\n");
}

TcpClinet::~TcpClinet() { unInitialize(); }

int TcpClinet::sockerConnect(const QString &address, int port)
{
    // An open socket makes this return 0, not 1; the caller has to Close first.
    if (socket_ >= 0)
        return 0;
    in_addr target{};
    // Only dotted IPv4 text is accepted; inet_pton returns 1 only on a valid address, so a host
    // name fails here.
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, address.toLatin1().constData(), &target) != 1)
        return 0;
    // This check runs before any descriptor is created, so a refusal leaks nothing.
    if (!platform::NetReach::outgoingAllowed(target.s_addr, port))
        return 0;
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        platform::LineLog::print("socket error:%m\n");
        return 0;
    }
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const int flags = fcntl(s, F_GETFL, 0);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    to.sin_port = htons(uint16_t(port));
    // Any other failure, such as an immediate refusal, leaves connected false, and the socket is
    // closed below.
    bool connected = ::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    // An interrupted connect goes on by itself, as one in progress does: its
    // outcome is waited for, never asked for again.
    if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
        pollfd p{s, POLLOUT, 0};
        const int n = platform::PollWait::poll(&p, 1, kWaitMs);
        int err = 0;
        socklen_t len = sizeof err;
        if (n == 0) {
            if (debugOn())
                platform::LineLog::print("TCP CLINET connect to select failed ticks = %u\n", G_timeTicks.load());
        } else if (n > 0 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
            connected = true;
        } else if (debugOn()) {
            platform::LineLog::print("TCP CLINET connect to select to FD_ISSET failed,ticks = %u\n",
                                     G_timeTicks.load());
        }
    }
    if (!connected) {
        ::close(s);
        return 0;
    }
    fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
    socket_ = s;
    return 1;
}

int TcpClinet::sendData(const uint8_t *buf, int len, int socket)
{
    // A zero length returns 0 without calling send.
    if (!buf || len < 0 || socket < 0)
        return 255;
    // Send at once; wait (up to 3 s) for room only when the socket has none.
    int sent = 0;
    while (sent < len) {
        const ssize_t w = ::send(socket, buf + sent, size_t(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            sent += int(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{socket, POLLOUT, 0};
            const int n = platform::PollWait::poll(&p, 1, kWaitMs);
            // Each time the socket is full it gets up to another 3 s, so a large send can take
            // longer than 3 s in total.
            if (n <= 0)
                return 255; // no room in time: the socket is kept
            if (!(p.revents & (POLLERR | POLLNVAL)))
                continue;
            platform::LineLog::print("send FD_ISSET(sock, &err_set) error: %m\n");
        } else {
            platform::LineLog::print("send error TcpClinet: %m\n");
        }
        // Only this object's own socket is closed; any other socket is left to its owner.
        if (socket == socket_)
            Close();
        return 255;
    }
    return 0;
}

int TcpClinet::recvData(int *closed) { return recvData(closed, kWaitMs, -1, nullptr); }

int TcpClinet::recvData(int *closed, int timeoutMs, int wakeFd, bool *woken)
{
    if (closed)
        *closed = 0;
    if (woken)
        *woken = false;
    if (socket_ < 0)
        return 255;
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // EINTR counts as a quiet pass (0); any other poll failure gives 255.
    const int n = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (n == 0)
        return 0;
    if (n < 0)
        return errno == EINTR ? 0 : 255;
    if (woken && wakeFd >= 0 && (fds[1].revents & POLLIN))
        *woken = true;
    const pollfd &p = fds[0];
    // Only the wake descriptor fired, so there is nothing to read.
    if (!p.revents)
        return 0;
    // An error that comes with pending data is read first; the error surfaces on a later pass.
    if ((p.revents & (POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
        platform::LineLog::print("FD_ISSET(m_clinetSocket, &err_set) ==  failed \n");
        Close();
        if (closed)
            *closed = 1;
        return 255;
    }
    // The buffer is grown once to RECV_SIZE and then reused; each chunk copies exactly the bytes
    // received.
    if (buffer_.size() < TcpServer::RECV_SIZE)
        buffer_.resize(TcpServer::RECV_SIZE);
    const ssize_t got = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
    if (got > 0) {
        chunks_.push_back({std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + got), socket_});
        return 0;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    // A zero read (the peer closed) or a lasting error closes the socket; the result is still 0,
    // and *closed tells the two cases apart.
    platform::LineLog::print("Server socket exit . . . \n");
    Close();
    if (closed)
        *closed = 1;
    return 0;
}

void TcpClinet::Close()
{
    if (socket_ < 0)
        return;
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    // The 100 ms pause blocks the caller, and socket_ keeps the old number until the pause ends.
    QThread::msleep(100);
    socket_ = -1;
}

void TcpClinet::unInitialize()
{
    if (debugOn())
        platform::LineLog::print("=========TcpClinet::unInitialize()=========== \n");
    Close();
}
