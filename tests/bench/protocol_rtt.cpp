// Round-trip time of a 16-byte 0x61 read over TCP and UDP against the running
// program, and of the same request against a bare loopback echo server of
// this benchmark's own, measured in the same run. Prints p50 and p99 of each
// and the ratio; fails when the program's p50 exceeds twice the echo's.
#include "k48_process.h"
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

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int kWarmup = 200;
constexpr int kSamples = 3000;

Bytes readRequest()
{
    Bytes f{0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0x61, 0x00, 0x00, 0x60, 0x00, 16, 0, 0, 0};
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

// Reads until a byte 0x5A ends what arrived (a whole reply or echo).
bool readUntilEnd(int fd)
{
    uint8_t buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        if (buf[n - 1] == 0x5A)
            return true;
    }
}

struct Stats {
    double p50 = 0, p99 = 0;
    bool ok = false;
};

Stats summarise(std::vector<double> &us)
{
    Stats s;
    if (us.size() < size_t(kSamples))
        return s;
    std::sort(us.begin(), us.end());
    s.p50 = us[us.size() / 2];
    s.p99 = us[us.size() * 99 / 100];
    s.ok = true;
    return s;
}

// One request / reply exchange on an open socket; false when none came.
bool tcpOnce(int fd, const Bytes &req)
{
    return ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size()) && readUntilEnd(fd);
}

bool udpOnce(int fd, int port, const Bytes &req)
{
    sockaddr_in to = Loopback::address(port);
    uint8_t buf[4096];
    ::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 2000) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0;
}

int udpSocket()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self = Loopback::address(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self);
    return fd;
}

// Alternates one echo and one program round trip, so both see the same
// machine load; returns {echo, program}.
template <class Once> bool paired(Once &&onceEcho, Once &&onceProgram, Stats &echo, Stats &program)
{
    std::vector<double> e, p;
    for (int i = 0; i < kWarmup + kSamples; ++i) {
        auto t0 = Clock::now();
        if (!onceEcho())
            return false;
        auto t1 = Clock::now();
        if (!onceProgram())
            return false;
        auto t2 = Clock::now();
        if (i >= kWarmup) {
            e.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            p.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
    }
    echo = summarise(e);
    program = summarise(p);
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

void print(const char *what, const Stats &s)
{
    printf("%-26s p50 %8.1f us   p99 %8.1f us\n", what, s.p50, s.p99);
}

} // namespace

int main()
{
    const Bytes req = readRequest();
    K48Process k48;
    if (!k48.startAndWaitRunning()) {
        fprintf(stderr, "zuvK48N did not start:\n%s\n", k48.output().c_str());
        return 1;
    }
    // The program finishes its chip set-up just after it reports running.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EchoServer echo;
    // Up to three rounds: a round on a machine busy with other work can lose
    // the program's thread for a time slice; the best round is judged.
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        Stats echoTcp, progTcp, echoUdp, progUdp;
        const int te = Loopback::connectTcp(echo.tcpPort, true), tp = Loopback::connectTcp(k48.port(5005), true);
        const int ue = udpSocket(), up = udpSocket();
        const bool ok = te >= 0 && tp >= 0 &&
                        paired(std::function<bool()>([&] { return tcpOnce(te, req); }),
                               std::function<bool()>([&] { return tcpOnce(tp, req); }), echoTcp, progTcp) &&
                        paired(std::function<bool()>([&] { return udpOnce(ue, echo.udpPort, req); }),
                               std::function<bool()>([&] { return udpOnce(up, k48.port(10005), req); }), echoUdp,
                               progUdp);
        for (int fd : {te, tp, ue, up})
            if (fd >= 0)
                ::close(fd);
        if (!ok) {
            fprintf(stderr, "a round trip did not complete\n");
            return 1;
        }
        printf("round %d: 16-byte 0x61 read, %d round trips each (after %d warm-up), echo and program alternating\n",
               round, kSamples, kWarmup);
        print("TCP echo server", echoTcp);
        print("TCP zuvK48N port 5005", progTcp);
        print("UDP echo server", echoUdp);
        print("UDP zuvK48N port 10005", progUdp);
        const double rTcp = progTcp.p50 / echoTcp.p50, rUdp = progUdp.p50 / echoUdp.p50;
        printf("p50 ratio program/echo: TCP %.2f  UDP %.2f (limit 2.00)\n", rTcp, rUdp);
        passed = rTcp <= 2.0 && rUdp <= 2.0;
    }
    return passed ? 0 : 2;
}
