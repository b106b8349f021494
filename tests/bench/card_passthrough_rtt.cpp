// Round-trip time of a receiving-card frame passed through UDP 5008 to a
// port with one card, against a 16-byte 0x61 read the program answers itself
// on the same port, in the same run (alternating). Prints p50 and p99 of
// each and the ratio; fails when the pass-through p50 exceeds four times the
// read's.
#include "k48_process.h"
#include "rtt_support.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace rtt;

constexpr int kWarmup = 200;
constexpr int kSamples = 2000;

} // namespace

int main()
{
    K48Process k48;
    k48.writeFile("/sim/board.json", "{\"cards\": [[1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]}\n");
    if (!k48.startAndWaitRunning()) {
        fprintf(stderr, "zuvK48N did not start:\n%s\n", k48.output().c_str());
        return 1;
    }
    // A local read, and a frame for card 0 of FPGA 0 port 0 (port byte 1).
    const Bytes read = wire({0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0x61, 0x00, 0x00, 0x60, 0x00, 16, 0, 0, 0});
    const Bytes card = wire({0x00, 0x00, 0x10, 0xF0, 0x10, 0x55, 0x01, 0x01, 0x00, 0x42, 0x00});
    // The FPGAs must run before the cards can answer.
    const int fd = udpSocket();
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!udpOnce(fd, k48.port(5008), card)) {
        if (Clock::now() > until) {
            fprintf(stderr, "no answer from the cards\n%s\n", k48.output().c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        Stats local, passThrough;
        if (!paired([&] { return udpOnce(fd, k48.port(5008), read); }, [&] { return udpOnce(fd, k48.port(5008), card); },
                    kWarmup, kSamples, local, passThrough)) {
            fprintf(stderr, "a round trip did not complete\n");
            return 1;
        }
        printf("round %d: UDP 5008, %d round trips each (after %d warm-up), alternating\n", round, kSamples, kWarmup);
        print("16-byte 0x61 read", local);
        print("pass-through to a one-card port", passThrough);
        const double ratio = passThrough.p50 / local.p50;
        printf("p50 ratio pass-through/read: %.2f (limit 4.00)\n", ratio);
        passed = ratio <= 4.0;
    }
    ::close(fd);
    return passed ? 0 : 2;
}
