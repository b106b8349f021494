#include "fake_cloud_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FakeCloudServer::FakeCloudServer(const std::string &address, int port)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // SO_REUSEADDR lets a fixed port be bound again right after an earlier server on it closed,
    // while old connections still linger in TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    // When bind or listen fails, listening() reports false, no thread starts and the destructor
    // closes only the wake-pipe descriptors that are not -1.
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    socklen_t len = sizeof a;
    // With port 0 the kernel chooses a free port, and getsockname reads that choice back for
    // port().
    getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    int pipeFds[2];
    // When pipe2 fails, both wake descriptors stay -1. poll then ignores the negative descriptor,
    // and the destructor relies on the 200 ms poll timeout to see stop_.
    if (::pipe2(pipeFds, O_CLOEXEC) == 0) {
        wakeRead_ = pipeFds[0];
        wakeWrite_ = pipeFds[1];
    }
    thread_ = std::thread([this] { serve(); });
}

FakeCloudServer::~FakeCloudServer()
{
    // stop_ is set before the wake byte is written, so the poll that the byte ends is followed by
    // a loop check that sees it.
    stop_ = true;
    if (wakeWrite_ >= 0)
        (void)!::write(wakeWrite_, "x", 1);
    if (thread_.joinable())
        thread_.join();
    // These descriptors are closed only after the join, so none is closed while serve() may still
    // poll or read it.
    for (const Connection &c : open_)
        ::close(c.fd);
    for (int fd : retired_)
        ::close(fd);
    for (int fd : {listener_, wakeRead_, wakeWrite_})
        if (fd >= 0)
            ::close(fd);
}

void FakeCloudServer::serve()
{
    std::vector<uint8_t> buffer(1 << 16);
    while (!stop_) {
        // The poll set is rebuilt each round because open_ changes. Index 0 is the listener, 1 is
        // the wake pipe, and 2 onward are the connections in open_ order at the time of the
        // snapshot.
        std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const Connection &c : open_)
                fds.push_back({c.fd, POLLIN, 0});
        }
        // The 200 ms timeout bounds how long stop_ can go unseen; timeouts and poll errors simply
        // start the next round.
        if (::poll(fds.data(), fds.size(), 200) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                int one = 1;
                // TCP_NODELAY sends each small piece from sendPieces as its own segment instead of
                // letting Nagle merge them.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::lock_guard<std::mutex> lock(mutex_);
                open_.push_back({fd, {}});
                ++accepted_;
                changed_.notify_all();
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            // recv runs before the lock is taken, and the connection is then looked up by
            // descriptor. If closeClient retired it since the snapshot, no entry matches and the
            // bytes read are dropped. A hang-up or error also sets revents, and recv then returns
            // 0 or -1.
            const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = open_.begin(); it != open_.end(); ++it) {
                if (it->fd != fds[i].fd)
                    continue;
                if (n > 0) {
                    it->stream.insert(it->stream.end(), buffer.begin(), buffer.begin() + n);
                    // takeFrames leaves an incomplete frame at the front of the stream for the
                    // next read and adds skipped bytes to garbage_.
                    for (cloudwire::Frame &f : cloudwire::takeFrames(it->stream, &garbage_))
                        frames_.push_back(std::move(f));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    ::close(it->fd);
                    // End of stream, or any error other than EAGAIN or EINTR, drops the connection
                    // and counts it in closedByPeer_.
                    open_.erase(it);
                    ++closedByPeer_;
                }
                // The loop stops at the matching entry, which also keeps it from using the
                // iterator after erase.
                break;
            }
            changed_.notify_all();
        }
    }
}

int FakeCloudServer::connections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

int FakeCloudServer::closedByPeer() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closedByPeer_;
}

bool FakeCloudServer::connected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !open_.empty();
}

std::vector<cloudwire::Frame> FakeCloudServer::frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::vector<cloudwire::Frame> FakeCloudServer::framesNamed(const std::string &name) const
{
    // The match is literal, so "name" must be the first key and have no spaces around its colon;
    // for "login" the prefix is {"name":"login".
    const std::string start = "{\"name\":\"" + name + "\"";
    std::vector<cloudwire::Frame> out;
    for (const cloudwire::Frame &f : frames())
        if (f.body().compare(0, start.size(), start) == 0)
            out.push_back(f);
    return out;
}

std::vector<cloudwire::Frame> FakeCloudServer::answers() const
{
    // Every frame whose body does not start as a login counts, whatever its name.
    const std::string login = "{\"name\":\"login\"";
    std::vector<cloudwire::Frame> out;
    for (const cloudwire::Frame &f : frames())
        if (f.body().compare(0, login.size(), login) != 0)
            out.push_back(f);
    return out;
}

size_t FakeCloudServer::garbage() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return garbage_;
}

bool FakeCloudServer::waitFor(const std::function<bool()> &done, testtime::Limit limit) const
{
    const auto end = limit.deadline();
    // done() is called without mutex_ held, because the callers' conditions take mutex_ themselves
    // and std::mutex cannot be locked twice by one thread. That is also why the lock is released
    // before the final check.
    while (!done()) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait is cut into slices of at most 20 ms, so conditions that changed_ does not
        // signal are still rechecked. Only a timeout at or past the deadline ends the loop.
        if (changed_.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= end) {
            lock.unlock();
            return done();
        }
    }
    return true;
}

int FakeCloudServer::newest() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The newest connection is the last one accepted that is still open.
    return open_.empty() ? -1 : open_.back().fd;
}

bool FakeCloudServer::send(const cloudwire::Bytes &bytes) { return sendPieces(bytes, bytes.size(), 0); }

bool FakeCloudServer::sendPieces(const cloudwire::Bytes &bytes, size_t piece, int gapMs)
{
    const int fd = newest();
    // A piece of 0 is refused because the loop would never advance.
    if (fd < 0 || piece == 0)
        return false;
    // Example: 37 bytes in pieces of 5 gives seven pieces of 5 and one of 2, with seven gaps,
    // since no gap follows the last piece.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t n = std::min(piece, bytes.size() - at);
        size_t sent = 0;
        while (sent < n) {
            // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising
            // SIGPIPE in the test process. Partial writes are retried until the piece is complete.
            const ssize_t w = ::send(fd, bytes.data() + at + sent, n - sent, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            sent += size_t(w);
        }
        if (gapMs > 0 && at + n < bytes.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    return true;
}

void FakeCloudServer::closeClient()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_.empty())
        return;
    ::shutdown(open_.back().fd, SHUT_RDWR);
    retired_.push_back(open_.back().fd);
    open_.pop_back();
    changed_.notify_all();
}
