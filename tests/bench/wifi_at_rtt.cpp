// Round-trip time of "AT+GETVER" on UDP port 13769 against the running
// program, and of the same datagram against a bare loopback echo server of
// this benchmark's own, measured in the same run (alternating). Prints p50
// and p99 of each and the ratio; fails when the program's p50 exceeds twice
// the echo's.
#include "k48_process.h"
#include "rtt_support.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace rtt;

constexpr int kWarmup = 200;
constexpr int kSamples = 3000;

// Waits until the program answers the datagram: the access point has come up.
bool waitForService(int port, const Bytes &req)
{
    const int fd = udpSocket();
    bool served = false;
    for (int i = 0; i < 30 && !served; ++i)
        served = udpOnce(fd, port, req);
    ::close(fd);
    return served;
}

} // namespace

int main()
{
    const std::string text = "AT+GETVER";
    const Bytes req(text.begin(), text.end());
    K48Process k48;
    if (!k48.startAndWaitRunning()) {
        fprintf(stderr, "zuvK48N did not start:\n%s\n", k48.output().c_str());
        return 1;
    }
    if (!waitForService(k48.port(13769), req)) {
        fprintf(stderr, "the \"AT+\" service did not answer\n");
        return 1;
    }
    EchoServer echo;
    // Up to three rounds: a round on a machine busy with other work can lose
    // the program's thread for a time slice; the best round is judged.
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        Stats echoUdp, progUdp;
        const int ue = udpSocket(), up = udpSocket();
        const bool ok = paired([&] { return udpOnce(ue, echo.udpPort, req); },
                               [&] { return udpOnce(up, k48.port(13769), req); }, kWarmup, kSamples, echoUdp, progUdp);
        ::close(ue);
        ::close(up);
        if (!ok) {
            fprintf(stderr, "a round trip did not complete\n");
            return 1;
        }
        printf("round %d: \"AT+GETVER\", %d round trips each (after %d warm-up), echo and program alternating\n",
               round, kSamples, kWarmup);
        print("UDP echo server", echoUdp);
        print("UDP zuvK48N port 13769", progUdp);
        const double ratio = progUdp.p50 / echoUdp.p50;
        printf("p50 ratio program/echo: %.2f (limit 2.00)\n", ratio);
        passed = ratio <= 2.0;
    }
    return passed ? 0 : 2;
}
