// Round-trip time of a receiving-card frame passed through UDP 5008 to a
// port with one card. In the same run, alternating with it: a 16-byte 0x61
// read the program answers itself on the same port, and the same frame
// through a reference of this benchmark's own that does the work a
// pass-through asks of a link, on one thread, over a simulated board of its
// own with one card: the frame unescaped and checked, the receive holds of
// both FPGAs cleared, the port's place put into the frame, the packet written
// to the port's transmit block and triggered, both FPGAs' receive sides
// polled, the answer read from its receive block and acknowledged, its port
// bits cleared, escaped and sent. All on one core (rtt_support.h says why).
// Prints p50 and p99 of each and the ratios; fails when the program's p50
// exceeds twice the reference's.
#include "core/debug_switch.h"
#include "drivers/fpga_pad_lines.h"
#include "fpga/fpga_bus.h"
#include "fpga_bench_setup.h"
#include "k48_process.h"
#include "k48_test_root.h"
#include "reference_link.h"
#include "rtt_support.h"
#include "sim/fpga/fpga_board.h"
#include "sim/scenario.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

using namespace rtt;

constexpr int kWarmup = 200;
constexpr int kSamples = 2000;
constexpr double kLimit = 2.0;

// The pass-through work of a link over the reference's own simulated FPGAs.
class PassThrough {
public:
    // Installs the simulated board (one card on port 0 of FPGA 0) and opens
    // the FPGAs' bus; false when they do not run.
    bool open()
    {
        g_debugSwitch = 0;
        installOneCardBoard();
        return bus_.open() == 0 && clockUp() && sim::FpgaBoard::fpga(0)->running();
    }

    // One good frame from the link (`n` bytes, check byte last): the cards'
    // answer, escaped, in `reply`. Served: routing mode 1 to ports 1-8 of
    // FPGA 0 (the benchmark's frames go to port 1).
    void frame(uint8_t *f, uint32_t n, Bytes &reply)
    {
        const uint16_t destination = uint16_t(f[0] | f[1] << 8), source = uint16_t(f[2] | f[3] << 8);
        if (destination >= 0xF000 || source != 0xF010 || n >= 1024 || f[6] != 1 || f[7] < 1 || f[7] > 8)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint8_t fpga = 0; fpga < 2; ++fpga) {
            bus_.write_to_register(147, 0x0F, 0x00, fpga);
            bus_.write_to_register(131, 0x0F, 0x00, fpga);
        }
        const uint8_t port = uint8_t(f[7] - 1);
        const uint8_t old = f[1];
        f[1] = uint8_t((f[1] & ~0x30) | (port & 3) << 4);
        f[n - 1] ^= uint8_t(old ^ f[1]);
        send(f, uint16_t(n), port, 0);
        for (uint8_t fpga = 0; fpga < 2; ++fpga)
            pollReceive(fpga, reply);
    }

private:
    // The packet into the transmit block of the port's pair, its length, the
    // port chosen and the pair triggered (ports 0-7).
    void send(const uint8_t *packet, uint16_t length, uint8_t port, uint8_t fpga)
    {
        const uint8_t pair = port / 2;
        const uint8_t busy = uint8_t(1u << (2 * pair + 1));
        for (int i = 0; i < 1000; ++i) {
            bus_.read_from_register(129, fpga);
            if (!(bus_.reg(fpga, 129) & busy))
                break;
        }
        bus_.write_fpga_register(132, uint8_t(1u << port), fpga, 0xFF);
        bus_.write_fpga_ram(packet, 0, length, uint8_t(3 + 2 * pair), fpga);
        bus_.write_fpga_register(kTxLength[pair], uint8_t((length - 1) & 0xFF), fpga, 0xFF);
        bus_.write_to_register(27, uint8_t(0x03 << 2 * pair), uint8_t(((length - 1) >> 8) << 2 * pair), fpga);
        bus_.write_to_register(130, 0xF0, uint8_t(0x10 << pair), fpga);
    }

    // One poll of an FPGA's receive side: an answer waiting in pair 0's
    // block is taken; then the link registers are read again.
    void pollReceive(uint8_t fpga, Bytes &reply)
    {
        if (!FpgaPadLines::instance()->read(fpga ? FpgaPadLines::FPGA1_IRQ : FpgaPadLines::FPGA0_IRQ))
            return;
        bus_.write_to_register(22, 0x20, 0x00, fpga);
        bus_.read_from_register(22, fpga);
        bus_.read_from_register(129, fpga);
        bus_.read_from_register(145, fpga);
        if ((bus_.reg(fpga, 129) | bus_.reg(fpga, 145)) & 0x55)
            take(fpga, reply);
        bus_.read_from_register(128, fpga);
        bus_.read_from_register(144, fpga);
    }

    // The answer in pair 0's receive block: read, checked, acknowledged and
    // forwarded with the port bits of its source address cleared.
    void take(uint8_t fpga, Bytes &reply)
    {
        for (uint8_t reg : {129, 25, 145, 153})
            bus_.read_from_register(reg, fpga);
        if (!(bus_.reg(fpga, 129) & 0x01))
            return;
        bus_.read_from_register(24, fpga);
        const uint32_t length = uint32_t(bus_.reg(fpga, 24) | (bus_.reg(fpga, 25) & 0x03) << 8) + 1;
        bus_.read_fpga_ram(answer_, 0, length, 2, fpga);
        uint8_t x = 0;
        for (uint32_t i = 0; i + 1 < length; ++i)
            x ^= answer_[i];
        bus_.write_to_register(130, 0x01, 0x01, fpga);
        bus_.write_to_register(131, 0x01, 0x00, fpga);
        if (x != answer_[length - 1] || length < 11)
            return;
        const uint8_t old = answer_[3];
        answer_[3] = uint8_t(answer_[3] & ~0x30);
        answer_[length - 1] ^= uint8_t(old ^ answer_[3]);
        escapeReply(answer_, length, reply);
    }

    static constexpr uint8_t kTxLength[4] = {26, 134, 136, 138};
    fpga_bus bus_;
    std::mutex mutex_; // the pass-through lock
    uint8_t answer_[1024] = {};
};

} // namespace

int main()
{
    if (!runOnOneCore()) {
        fprintf(stderr, "cannot choose a core\n");
        return 1;
    }
    K48TestRoot root;
    PassThrough cards;
    if (!cards.open()) {
        fprintf(stderr, "the reference's simulated FPGAs do not run\n");
        return 1;
    }
    ReferenceLink reference([&cards](uint8_t *f, uint32_t n, Bytes &reply) { cards.frame(f, n, reply); });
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
    const int fd = udpSocket(), rd = udpSocket();
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!udpOnce(fd, k48.port(5008), card)) {
        if (Clock::now() > until) {
            fprintf(stderr, "no answer from the cards\n%s\n", k48.output().c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const Bytes expected = udpAsk(fd, k48.port(5008), card);
    if (expected.empty() || udpAsk(rd, reference.udpPort(), card) != expected) {
        fprintf(stderr, "the reference does not answer as the program does\n");
        return 1;
    }
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        std::vector<Stats> s;
        if (!alternating({[&] { return udpOnce(fd, k48.port(5008), read); },
                          [&] { return udpOnce(rd, reference.udpPort(), card); },
                          [&] { return udpOnce(fd, k48.port(5008), card); }},
                         kWarmup, kSamples, s)) {
            fprintf(stderr, "a round trip did not complete\n");
            return 1;
        }
        printf("round %d: UDP 5008, %d round trips each (after %d warm-up), alternating\n", round, kSamples, kWarmup);
        print("16-byte 0x61 read", s[0]);
        print("reference pass-through", s[1]);
        print("pass-through to a one-card port", s[2]);
        printf("p50 ratio pass-through/read: %.2f\n", s[2].p50 / s[0].p50);
        const double ratio = s[2].p50 / s[1].p50;
        printf("p50 ratio pass-through/reference: %.2f (limit %.2f)\n", ratio, kLimit);
        passed = ratio <= kLimit;
    }
    ::close(fd);
    ::close(rd);
    return passed ? 0 : 2;
}
