#include "protocol/tcpserver.h"

#include "core/debug_switch.h"
#include "platform/line_log.h"
#include "platform/poll_wait.h"
#include "protocol/net_rules.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bytes a client socket holds that its peer has not taken yet; -1 when the
// socket cannot tell.
long unsentBytes(int socket)
{
    int unsent = 0;
    return ::ioctl(socket, SIOCOUTQ, &unsent) == 0 ? long(unsent) : -1;
}

} // namespace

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
            platform::PollWait::poll(nullptr, 0, 100);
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
    for (auto &entry : clients_)
        noteWaitingInput(entry.first, entry.second);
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

void TcpServer::noteWaitingInput(int socket, Client &client)
{
    // A request that came with the connection may not be read yet: the
    // host has spoken all the same.
    int waiting = 0;
    if (!client.held.empty() || (::ioctl(socket, FIONREAD, &waiting) == 0 && waiting > 0)) {
        client.spoke = true;
        client.heard = now_();
    }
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
    closeStuckClients();
    offerHeldInput(sink);
    buildPollSet(wakeFd);
    if (fds_.empty())
        return 255;
    if (platform::PollWait::poll(fds_.data(), nfds_t(fds_.size()), waitMs(timeoutMs)) < 0) {
        platform::LineLog::print("select error:%m\n");
        return 255;
    }
    if (buffer_.size() < RECV_SIZE)
        buffer_.resize(RECV_SIZE);
    for (const pollfd &p : fds_)
        serveReady(p, wakeFd, woken, sink);
    closeStuckClients();
    return 0;
}

void TcpServer::buildPollSet(int wakeFd)
{
    fds_.clear();
    if (wakeFd >= 0)
        fds_.push_back({wakeFd, POLLIN, 0});
    if (server_ >= 0)
        fds_.push_back({server_, POLLIN, 0});
    for (const auto &c : clients_) {
        short events = 0;
        // A client is read only while nothing of its input is held and its
        // answers are within the bound; errors and hang-ups come anyway.
        if (c.second.held.empty() && c.second.answers.bytes() <= QUEUE_BOUND)
            events |= POLLIN;
        if (!c.second.answers.empty())
            events |= POLLOUT;
        fds_.push_back({c.first, events, 0});
    }
}

int TcpServer::waitMs(int timeoutMs) const
{
    const Clock::time_point now = now_();
    for (const auto &c : clients_) {
        if (c.second.answers.empty())
            continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.second.moved + SEND_LIMIT - now).count();
        const int ms = left > 0 ? int(left) : 0;
        if (timeoutMs < 0 || ms < timeoutMs)
            timeoutMs = ms;
    }
    return timeoutMs;
}

void TcpServer::serveReady(const pollfd &p, int wakeFd, bool *woken, const Sink &sink)
{
    if (!p.revents)
        return;
    if (p.fd == wakeFd) {
        if (woken)
            *woken = true;
        return;
    }
    if (p.fd == server_) {
        acceptClient();
        return;
    }
    // Closed in this pass to make room for a newcomer.
    if (!clients_.count(p.fd))
        return;
    if ((p.events & POLLOUT) && (p.revents & (POLLOUT | POLLERR | POLLHUP)) && !flushClient(p.fd))
        return;
    if (p.events & POLLIN) {
        if (p.revents & (POLLIN | POLLERR | POLLHUP))
            readClient(p.fd, sink);
    } else if (p.revents & (POLLERR | POLLHUP)) {
        closeClient(p.fd); // gone while its input waited
    }
}

void TcpServer::readClient(int socket, const Sink &sink)
{
    const ssize_t got = ::recv(socket, buffer_.data(), RECV_SIZE, 0);
    if (got > 0) {
        Client &client = clients_[socket];
        client.spoke = true;
        client.heard = now_();
        take(socket, buffer_.data(), size_t(got), sink);
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // Peer closed, or a lasting error: a dead socket would wake the poll forever.
        closeClient(socket);
    }
}

void TcpServer::take(int socket, const uint8_t *data, size_t len, const Sink &sink)
{
    if (!sink) {
        chunks_.push_back({std::vector<uint8_t>(data, data + len), socket});
        return;
    }
    const size_t took = sink(socket, data, len);
    // The sink may have closed the client (its socket failed).
    auto client = clients_.find(socket);
    if (client != clients_.end() && took < len)
        client->second.held.assign(data + took, data + len);
}

void TcpServer::offerHeldInput(const Sink &sink)
{
    std::vector<int> ready;
    for (const auto &c : clients_)
        if (!c.second.held.empty() && c.second.answers.bytes() <= QUEUE_BOUND)
            ready.push_back(c.first);
    for (int socket : ready) {
        auto client = clients_.find(socket);
        if (client == clients_.end())
            continue;
        // Taken out first: the sink may close the client, and what it leaves is held again.
        std::vector<uint8_t> input;
        input.swap(client->second.held);
        take(socket, input.data(), input.size(), sink);
    }
}

bool TcpServer::flushClient(int socket)
{
    Client &client = clients_[socket];
    const long sent = client.answers.flush(socket);
    if (sent < 0) {
        platform::LineLog::print("send error TcpServer:%m\n");
        closeClient(socket);
        return false;
    }
    if (sent > 0)
        restartClock(socket, client);
    return true;
}

void TcpServer::restartClock(int socket, Client &client)
{
    client.moved = now_();
    // Only answers that wait are watched: an answer the socket took whole
    // (the usual case) costs no look at the socket.
    client.unsent = client.answers.empty() ? -1 : unsentBytes(socket);
}

bool TcpServer::tookHeldBytes(int socket, Client &client)
{
    const long unsent = unsentBytes(socket);
    const bool took = unsent >= 0 && client.unsent >= 0 && unsent < client.unsent;
    client.unsent = unsent;
    return took;
}

void TcpServer::closeStuckClients()
{
    const Clock::time_point now = now_();
    std::vector<int> stuck;
    for (auto &c : clients_) {
        if (c.second.answers.empty() || now - c.second.moved < SEND_LIMIT)
            continue;
        // The queue did not move; the socket may have: a client that took
        // what its socket held is taking its answers, only slowly.
        if (tookHeldBytes(c.first, c.second))
            c.second.moved = now;
        else
            stuck.push_back(c.first);
    }
    for (int socket : stuck) {
        platform::LineLog::print("send error TcpServer: client %d took no answer for %d s\n", socket,
                                 int(SEND_LIMIT.count()));
        closeClient(socket);
    }
}

int TcpServer::sendData(const uint8_t *buf, size_t len, int socket)
{
    auto it = clients_.find(socket);
    if (!buf || it == clients_.end())
        return 255;
    Client &client = it->second;
    const bool waited = !client.answers.empty();
    const long sent = client.answers.send(socket, buf, len);
    if (sent < 0) {
        platform::LineLog::print("send error TcpServer:%m\n");
        closeClient(socket);
        return 255;
    }
    // A queue that starts now, or one that moved, has its full time again.
    if (!waited || sent > 0)
        restartClock(socket, client);
    return 0;
}

bool TcpServer::takesFrames(int socket) const
{
    auto it = clients_.find(socket);
    return it != clients_.end() && it->second.answers.bytes() <= QUEUE_BOUND;
}
