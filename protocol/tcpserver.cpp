#include "protocol/tcpserver.h"

#include "core/debug_switch.h"
#include "platform/line_log.h"
#include "protocol/net_rules.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TcpServer::TcpServer()
{
    if (debugOn())
        platform::LineLog::print("=====TcpServer::TcpServer()=====\n");
}

TcpServer::~TcpServer() { unInitialize(); }

int TcpServer::initialize(int port)
{
    unInitialize();
    int bound = 0;
    int s = NetRules::openBound(SOCK_STREAM | SOCK_CLOEXEC, SO_REUSEADDR, port, &bound);
    if (s < 0)
        return 255;
    if (::listen(s, 200) < 0) {
        platform::LineLog::print("listen error:%m\n");
        ::close(s);
        return 255;
    }
    boundPort_ = bound;
    server_ = s;
    if (debugOn())
        platform::LineLog::print("TcpServer m_server_socket = %#x \n", unsigned(s));
    return 0;
}

void TcpServer::unInitialize()
{
    for (const auto &c : clients_)
        ::close(c.first);
    clients_.clear();
    chunks_.clear();
    if (server_ >= 0)
        ::close(server_);
    server_ = -1;
}

std::vector<int> TcpServer::takeClosed()
{
    std::vector<int> out;
    out.swap(closed_);
    return out;
}

void TcpServer::acceptClient()
{
    int c = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
        if (errno != EAGAIN && errno != EINTR)
            platform::LineLog::print("accept error:%m\n");
        // Out of descriptors: the listener stays readable; pause instead of spinning.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            ::poll(nullptr, 0, 100);
        return;
    }
    // Full: room is made only now, once the newcomer has its socket, so it
    // cannot reuse the number of a client closed in this pass.
    if (clients_.size() >= MAX_CLIENTS && !makeRoom()) {
        if (debugOn())
            platform::LineLog::print("\n delete clinet %d \n", c);
        ::close(c);
        return;
    }
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Client &client = clients_[c];
    client.accepted = ++accepted_;
    client.heard = now_();
}

bool TcpServer::makeRoom()
{
    auto quiet = clients_.end();
    auto silent = clients_.end();
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        const Client &c = it->second;
        if (!c.spoke && (quiet == clients_.end() || c.accepted < quiet->second.accepted))
            quiet = it;
        if (silent == clients_.end() || c.heard < silent->second.heard)
            silent = it;
    }
    auto out = quiet;
    if (out == clients_.end() && silent != clients_.end() && now_() - silent->second.heard >= SILENT_LIMIT)
        out = silent;
    if (out == clients_.end())
        return false;
    if (debugOn())
        platform::LineLog::print("\n delete clinet %d \n", out->first);
    closeClient(out->first);
    return true;
}

void TcpServer::closeClient(int socket)
{
    if (clients_.erase(socket)) {
        ::close(socket);
        closed_.push_back(socket);
    }
}

int TcpServer::recvData(int timeoutMs, int wakeFd, bool *woken)
{
    return recvData(timeoutMs, wakeFd, woken, Sink());
}

int TcpServer::recvData(int timeoutMs, int wakeFd, bool *woken, const Sink &sink)
{
    if (woken)
        *woken = false;
    fds_.clear();
    if (wakeFd >= 0)
        fds_.push_back({wakeFd, POLLIN, 0});
    if (server_ >= 0)
        fds_.push_back({server_, POLLIN, 0});
    for (const auto &c : clients_)
        fds_.push_back({c.first, POLLIN, 0});
    if (fds_.empty())
        return 255;
    int n = ::poll(fds_.data(), fds_.size(), timeoutMs);
    if (n < 0) {
        if (errno == EINTR)
            return 0;
        platform::LineLog::print("select error:%m\n");
        return 255;
    }
    if (buffer_.size() < RECV_SIZE)
        buffer_.resize(RECV_SIZE);
    for (const pollfd &p : fds_) {
        if (!p.revents)
            continue;
        if (p.fd == wakeFd) {
            if (woken)
                *woken = true;
            continue;
        }
        if (p.fd == server_) {
            acceptClient();
            continue;
        }
        // Closed in this pass to make room for a newcomer.
        auto client = clients_.find(p.fd);
        if (client == clients_.end())
            continue;
        ssize_t got = ::recv(p.fd, buffer_.data(), RECV_SIZE, 0);
        if (got > 0) {
            client->second.spoke = true;
            client->second.heard = now_();
        }
        if (got > 0 && sink) {
            sink(p.fd, buffer_.data(), size_t(got));
        } else if (got > 0) {
            chunks_.push_back({std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + got), p.fd});
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            // Peer closed, or a lasting error: a dead socket would wake the poll forever.
            closeClient(p.fd);
        }
    }
    return 0;
}

int TcpServer::sendData(const uint8_t *buf, size_t len, int socket)
{
    if (!buf || !clients_.count(socket))
        return 255;
    size_t sent = 0;
    while (sent < len) {
        ssize_t n = ::send(socket, buf + sent, len - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{socket, POLLOUT, 0};
            if (::poll(&p, 1, 3000) > 0 && !(p.revents & (POLLERR | POLLHUP)))
                continue;
        }
        platform::LineLog::print("send error TcpServer:%m\n");
        closeClient(socket);
        return 255;
    }
    return 0;
}
