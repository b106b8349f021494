/*
 * Wraps one non-blocking UDP socket with broadcast enabled. initialize closes any previous socket
 * and binds anew. recvData polls the wake descriptor and the socket together and takes at most one
 * datagram per call, handing it to a sink or queueing it in datagrams_ for the owner to drain.
 * sendData writes a single datagram to the address NetReach::replyAddress gives.
 */
#include "protocol/udpserver.h"

#include "core/debug_switch.h"
#include "platform/line_log.h"
#include "platform/net_reach.h"
#include "protocol/net_rules.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

UdpServer::UdpServer()
{
    if (debugOn())
        platform::LineLog::print("\n=====UdpServer::UdpServer()=====\n");
}

UdpServer::~UdpServer() { unInitialize(); }

int UdpServer::initialize(int port)
{
    // Rebinding drops the old socket and its queued datagrams first.
    unInitialize();
    int bound = 0;
    // Non-blocking: a read with nothing waiting gives EAGAIN, which recvData treats as no
    // datagram.
    int s = NetRules::openBound(SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, SO_BROADCAST, port, &bound);
    if (s < 0)
        return 255;
    boundPort_ = bound;
    socket_ = s;
    if (debugOn())
        platform::LineLog::print("UdpServer m_server_socket = %#x \n", unsigned(s));
    return 0;
}

void UdpServer::unInitialize()
{
    if (socket_ >= 0) {
        if (debugOn())
            platform::LineLog::print("=========UDPServer::unInitialize()=========== \n");
        ::close(socket_);
    }
    socket_ = -1;
    // Queued datagrams go with the socket they came from.
    datagrams_.clear();
}

int UdpServer::recvData(int keepSender, int timeoutMs, int wakeFd, bool *woken)
{
    return recvData(keepSender, timeoutMs, wakeFd, woken, Sink());
}

int UdpServer::recvData(int keepSender, int timeoutMs, int wakeFd, bool *woken, const Sink &sink)
{
    if (woken)
        *woken = false;
    pollfd fds[2];
    nfds_t n = 0;
    // When a wake descriptor is given it is fds[0]; `self` records where the socket lands, 0 or 1.
    if (wakeFd >= 0)
        fds[n++] = {wakeFd, POLLIN, 0};
    const nfds_t self = n;
    if (socket_ >= 0)
        fds[n++] = {socket_, POLLIN, 0};
    // With nothing to wait on, fail instead of sleeping in poll.
    if (n == 0)
        return 255;
    if (::poll(fds, n, timeoutMs) < 0)
        return errno == EINTR ? 0 : 255;
    if (woken && wakeFd >= 0 && fds[0].revents)
        *woken = true;
    // With 256 datagrams still unconsumed the socket is left unread, so later datagrams stay in
    // the kernel buffer.
    if (socket_ < 0 || self >= n || !fds[self].revents || datagrams_.size() >= MAX_QUEUED)
        return 0;
    if (buffer_.size() < RECV_SIZE)
        buffer_.resize(RECV_SIZE);
    // One datagram per call: the next poll returns at once while more wait.
    sockaddr_in peer{};
    socklen_t plen = sizeof peer;
    ssize_t got = ::recvfrom(socket_, buffer_.data(), RECV_SIZE, 0, reinterpret_cast<sockaddr *>(&peer), &plen);
    if (got < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            platform::LineLog::print("accept error:%m\n");
            return 255;
        }
        return 0;
    }
    // A zero-length datagram is read and dropped.
    if (got == 0) {
        if (debugOn())
            platform::LineLog::print("fd = %d Client exit . . .\n", socket_);
        return 0;
    }
    sockaddr_in replyTo = peer;
    if (!keepSender)
        replyTo.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (sink) {
        sink(buffer_.data(), size_t(got), peer, replyTo);
        return 0;
    }
    UdpDatagram d;
    d.data.assign(buffer_.begin(), buffer_.begin() + got);
    d.peer = peer;
    d.replyTo = replyTo;
    datagrams_.push_back(std::move(d));
    return 0;
}

int UdpServer::sendData(const uint8_t *buf, size_t len, const sockaddr_in &to)
{
    if (!buf || socket_ < 0)
        return 255;
    const sockaddr_in dest = platform::NetReach::replyAddress(to);
    if (::sendto(socket_, buf, len, 0, reinterpret_cast<const sockaddr *>(&dest), sizeof dest) < 0) {
        platform::LineLog::print("send error:%m\n");
        return 255;
    }
    return 0;
}
