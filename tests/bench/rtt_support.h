#pragma once
// Round-trip measurement shared by the benchmarks that time the program
// against servers of their own: one core for the whole measurement,
// percentiles, alternating runs (echo, reference and program by turns, so
// all see the same machine load) and a bare echo server (a responder each
// for TCP and UDP). The limits are set against a reference that
// does the program's work (reference_link.h); the bare echo shows what the
// loopback alone costs.
#include "loopback.h"
#include "responder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rtt {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Appends `n` unescaped bytes escaped (each reserved byte as its pair) and
// the end byte to `out`.
inline void escapeTo(Bytes &out, const uint8_t *plain, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = plain[i];
        if (c == 0xA5 || c == 0xA6)
            out.insert(out.end(), {0xA6, uint8_t(c == 0xA5 ? 2 : 1)});
        else if (c == 0x5A || c == 0x5B)
            out.insert(out.end(), {0x5B, uint8_t(c == 0x5A ? 2 : 1)});
        else
            out.push_back(c);
    }
    out.push_back(0x5A);
}

// The wire form of a request: its check byte added, escaped, framed.
inline Bytes wire(Bytes f)
{
    uint8_t x = 0;
    for (uint8_t b : f)
        x ^= b;
    f.push_back(x);
    Bytes w{0xA5};
    escapeTo(w, f.data(), f.size());
    return w;
}

// Runs the calling thread, and every thread and process it starts from now
// on (the servers, the program), on the first core it may use; true when it
// could. Call it first thing in main.
//
// Why: a loopback round trip is two wake-ups and a few microseconds of work.
// A thread woken on another core that sleeps costs that core's wake-up, which
// on a virtual machine is tens of microseconds and comes by chance: on two
// cores a server's median round trip came out at 6 us in one run and 45 us in
// the next, for the program and for this benchmark's own servers alike, but
// not in the same runs, so their ratio went from 0.2 to 1.9 with nothing
// changed. On one core every wake-up is a switch on that core and the round
// trips show the work.
inline bool runOnOneCore()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    }
    return false;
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
    return wire(std::move(f));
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

// One datagram out and the one that comes back (empty when none came).
inline Bytes udpAsk(int fd, int port, const Bytes &req)
{
    sockaddr_in to = Loopback::address(port);
    Bytes buf(65536);
    ::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    const ssize_t n = ::poll(&p, 1, 2000) > 0 ? ::recv(fd, buf.data(), buf.size(), 0) : -1;
    buf.resize(n > 0 ? size_t(n) : 0);
    return buf;
}

// A UDP socket bound to a free loopback port.
inline int udpSocket()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self = Loopback::address(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&self), sizeof self);
    return fd;
}

// Alternates one round trip of each of `once` in turn, so all see the same
// machine load; `out` gets their figures in the same order.
// `warmup` turns first, then `samples` timed ones. Each round trip starts
// after a pause of 100 us: on one core, what a server still does after its
// answer (its own tail, or the line's deferred work: a pseudo-terminal's
// answer reaches the reader through a kernel worker) would otherwise be
// charged to the next server's round trip; on a pseudo-terminal that was
// more than the work of a whole round trip.
inline bool alternating(const std::vector<std::function<bool()>> &once, int warmup, int samples,
                        std::vector<Stats> &out)
{
    std::vector<std::vector<double>> us(once.size());
    for (int i = 0; i < warmup + samples; ++i) {
        for (size_t k = 0; k < once.size(); ++k) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            const auto t0 = Clock::now();
            if (!once[k]())
                return false;
            if (i >= warmup)
                us[k].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    out.clear();
    bool ok = true;
    for (auto &v : us) {
        out.push_back(summarise(v, size_t(samples)));
        ok = ok && out.back().ok;
    }
    return ok;
}

// A bare echo server: a responder each for TCP and UDP that sends back what
// it received, 4 KiB at a time.
class EchoServer {
public:
    EchoServer() : tcpPort(tcp_.port), udpPort(udp_.port) {}

private:
    static void echo(const uint8_t *data, size_t len, Bytes &reply) { reply.assign(data, data + len); }
    Responder tcp_{Responder::Tcp, echo, 4096};
    Responder udp_{Responder::Udp, echo, 4096};

public:
    const int tcpPort, udpPort;
};

inline void print(const char *what, const Stats &s)
{
    printf("%-26s p50 %8.1f us   p99 %8.1f us\n", what, s.p50, s.p99);
}

} // namespace rtt
