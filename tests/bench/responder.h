#pragma once
// Loopback servers for the benchmarks' references: one thread each, waiting
// in poll (and on an event descriptor that ends it). What arrives goes to the
// responder's function, whose reply, when not empty, goes back at once: on
// the TCP connection it came on, or to the sender of the datagram.
#include "loopback.h"

#include <arpa/inet.h>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rtt {

// What a responder does with the bytes of one receive (a TCP chunk or a
// datagram): the bytes to send back in `reply` (empty: nothing).
using Answer = std::function<void(const uint8_t *data, size_t len, std::vector<uint8_t> &reply)>;

class Responder {
public:
    enum Kind { Tcp, Udp };

    // Each receive takes up to `receiveSize` bytes.
    Responder(Kind kind, Answer answer, size_t receiveSize = 131071)
        : kind_(kind), answer_(std::move(answer)), buf_(receiveSize)
    {
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        fd_ = ::socket(AF_INET, (kind == Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Loopback::address(0);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        if (kind == Tcp)
            ::listen(fd_, 4);
        thread_ = std::thread([this] { kind_ == Tcp ? serveTcp() : serveUdp(); });
    }
    ~Responder()
    {
        const uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(fd_);
        ::close(stop_);
    }
    Responder(const Responder &) = delete;
    Responder &operator=(const Responder &) = delete;

    int port = 0;

private:
    void serveTcp()
    {
        std::vector<pollfd> fds{{stop_, POLLIN, 0}, {fd_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) <= 0 || fds[0].revents)
                break;
            if (fds[1].revents) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                int one = 1;
                setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                fds.push_back({c, POLLIN, 0});
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                const ssize_t n = ::recv(fds[i].fd, buf_.data(), buf_.size(), 0);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds.erase(fds.begin() + long(i--));
                    continue;
                }
                reply_.clear();
                answer_(buf_.data(), size_t(n), reply_);
                if (!reply_.empty())
                    Loopback::sendAll(fds[i].fd, reply_.data(), reply_.size());
            }
        }
        for (size_t i = 2; i < fds.size(); ++i)
            ::close(fds[i].fd);
    }

    void serveUdp()
    {
        pollfd fds[2] = {{stop_, POLLIN, 0}, {fd_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) <= 0 || fds[0].revents)
                break;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buf_.data(), buf_.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
            if (n <= 0)
                continue;
            reply_.clear();
            answer_(buf_.data(), size_t(n), reply_);
            if (!reply_.empty())
                ::sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    }

    const Kind kind_;
    Answer answer_;
    int fd_ = -1, stop_ = -1;
    std::vector<uint8_t> buf_;
    std::vector<uint8_t> reply_;
    std::thread thread_;
};

} // namespace rtt
