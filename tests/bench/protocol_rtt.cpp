// Round-trip time of a 16-byte 0x61 read over TCP and UDP against the running
// program, and of the same request against a bare loopback echo server of
// this benchmark's own, measured in the same run. Prints p50 and p99 of each
// and the ratio; fails when the program's p50 exceeds twice the echo's.
#include "k48_process.h"
#include "rtt_support.h"

#include <chrono>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace rtt;

constexpr int kWarmup = 200;
constexpr int kSamples = 3000;

Bytes readRequest() { return wire(0x61, {0x00, 0x00, 0x60, 0x00, 16, 0, 0, 0}); }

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

// One request / reply exchange on an open socket; false when none came.
bool tcpOnce(int fd, const Bytes &req)
{
    return ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size()) && readUntilEnd(fd);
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
                        paired([&] { return tcpOnce(te, req); }, [&] { return tcpOnce(tp, req); }, kWarmup, kSamples,
                               echoTcp, progTcp) &&
                        paired([&] { return udpOnce(ue, echo.udpPort, req); },
                               [&] { return udpOnce(up, k48.port(10005), req); }, kWarmup, kSamples, echoUdp, progUdp);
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
