#pragma once
// Round-trip measurement shared by the benchmarks that time the program
// against a bare loopback echo server of their own: percentiles, paired runs
// (echo and program alternating, so both see the same machine load) and the
// echo server (one thread each for TCP and UDP, waiting in poll).
#include "loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rtt {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// The wire form of a request: its check byte added, escaped, framed.
inline Bytes wire(Bytes f)
{
    uint8_t x = 0;
    for (uint8_t b : f)
        x ^= b;
    f.push_back(x);
    Bytes w{0xA5};
    for (uint8_t c : f) {
        if (c == 0xA5 || c == 0xA6) { w.push_back(0xA6); w.push_back(c == 0xA5 ? 2 : 1); }
        else if (c == 0x5A || c == 0x5B) { w.push_back(0x5B); w.push_back(c == 0x5A ? 2 : 1); }
        else w.push_back(c);
    }
    w.push_back(0x5A);
    return w;
}

struct Stats {
    double p50 = 0, p99 = 0;
    bool ok = false;
};

// p50 and p99 of `us`; not ok with fewer than `minimum` samples.
inline Stats summarise(std::vector<double> &us, size_t minimum)
{
    Stats s;
    if (us.empty() || us.size() < minimum)
        return s;
    std::sort(us.begin(), us.end());
    s.p50 = us[us.size() / 2];
    s.p99 = us[us.size() * 99 / 100];
    s.ok = true;
    return s;
}

// The wire form of a request to the controller (destination 0xF100, source
// 0xF010, routing bytes 0): the check byte added, escaped, framed.
inline Bytes wire(uint8_t cmd, const Bytes &payload)
{
    Bytes f{0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, cmd};
    f.insert(f.end(), payload.begin(), payload.end());
    uint8_t x = 0;
    for (uint8_t b : f)
        x ^= b;
    f.push_back(x);
    Bytes w{0xA5};
    for (uint8_t c : f) {
        if (c == 0xA5 || c == 0xA6) {
            w.push_back(0xA6);
            w.push_back(c == 0xA5 ? 2 : 1);
        } else if (c == 0x5A || c == 0x5B) {
            w.push_back(0x5B);
            w.push_back(c == 0x5A ? 2 : 1);
        } else {
            w.push_back(c);
        }
    }
    w.push_back(0x5A);
    return w;
}

// One datagram out and one back; false when none came.
inline bool udpOnce(int fd, int port, const Bytes &req)
{
    sockaddr_in to = Loopback::address(port);
    uint8_t buf[4096];
    ::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 2000) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0;
}

// A UDP socket bound to a free loopback port.
inline int udpSocket()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self = Loopback::address(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self);
    return fd;
}

// Alternates one echo and one program round trip, so both see the same
// machine load; returns {echo, program}.
// `warmup` exchanges first, then `samples` timed ones.
inline bool paired(const std::function<bool()> &onceEcho, const std::function<bool()> &onceProgram, int warmup,
                   int samples, Stats &echo, Stats &program)
{
    std::vector<double> e, p;
    for (int i = 0; i < warmup + samples; ++i) {
        auto t0 = Clock::now();
        if (!onceEcho())
            return false;
        auto t1 = Clock::now();
        if (!onceProgram())
            return false;
        auto t2 = Clock::now();
        if (i >= warmup) {
            e.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            p.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
    }
    echo = summarise(e, size_t(samples));
    program = summarise(p, size_t(samples));
    return echo.ok && program.ok;
}

// A bare echo server: one thread each for TCP and UDP, waiting in poll.
class EchoServer {
public:
    EchoServer()
    {
        tcp_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(tcp_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Loopback::address(0);
        ::bind(tcp_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(tcp_, 4);
        socklen_t len = sizeof a;
        getsockname(tcp_, reinterpret_cast<sockaddr *>(&a), &len);
        tcpPort = ntohs(a.sin_port);
        udp_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in b = Loopback::address(0);
        ::bind(udp_, reinterpret_cast<sockaddr *>(&b), sizeof b);
        len = sizeof b;
        getsockname(udp_, reinterpret_cast<sockaddr *>(&b), &len);
        udpPort = ntohs(b.sin_port);
        tcpThread_ = std::thread([this] { serveTcp(); });
        udpThread_ = std::thread([this] { serveUdp(); });
    }
    ~EchoServer()
    {
        stop_ = true;
        ::shutdown(tcp_, SHUT_RDWR);
        ::close(tcp_);
        ::shutdown(udp_, SHUT_RDWR);
        tcpThread_.join();
        udpThread_.join();
        ::close(udp_);
    }
    int tcpPort = 0, udpPort = 0;

private:
    void serveTcp()
    {
        while (!stop_) {
            int c = ::accept(tcp_, nullptr, nullptr);
            if (c < 0)
                return;
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            uint8_t buf[4096];
            for (;;) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 200) == 0) {
                    if (stop_)
                        break;
                    continue;
                }
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0 || ::send(c, buf, size_t(n), MSG_NOSIGNAL) != n)
                    break;
            }
            ::close(c);
        }
    }
    void serveUdp()
    {
        uint8_t buf[4096];
        while (!stop_) {
            pollfd p{udp_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
            if (n > 0)
                ::sendto(udp_, buf, size_t(n), 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    }
    int tcp_ = -1, udp_ = -1;
    std::atomic<bool> stop_{false};
    std::thread tcpThread_, udpThread_;
};

inline void print(const char *what, const Stats &s)
{
    printf("%-26s p50 %8.1f us   p99 %8.1f us\n", what, s.p50, s.p99);
}

} // namespace rtt
