// Round-trip time of a 16-byte 0x61 read over TCP and UDP against the running
// program; in the same run, alternating with it, the same request against a
// reference link of this benchmark's own that does the work a link port must
// do for it (frame assembly, unescaping, check byte, the read looked up byte
// by byte in the controller's address map, the reply built, escaped and
// sent), and against a bare loopback echo server that does none of it; all
// on one core (rtt_support.h says why). Prints p50 and p99 of each and the
// ratios; fails when the program's p50 exceeds twice the reference's.
#include "k48_process.h"
#include "reference_link.h"
#include "rtt_support.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace rtt;

constexpr int kWarmup = 200;
constexpr int kSamples = 3000;
constexpr double kLimit = 2.0;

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

// The controller's address map as a 0x61 read sees it, one byte at a time:
// the parameter block, the user-mode slots, the fixed description bytes,
// the capability blocks and the register image.
class AddressMap {
public:
    AddressMap()
    {
        const uint8_t description[6] = {6, 3, 9, 9, 8, 8};
        std::copy(description, description + 6, description_.begin());
    }
    uint8_t byteAt(uint32_t a) const
    {
        if (a < 0x1000)
            return block_[a];
        if (a < 0x11000)
            return slots_[(a - 0x1000) / 4096][(a - 0x1000) % 4096];
        if (a >= 0x600000 && a <= 0x600027)
            return description_[a - 0x600000];
        if (a >= 0x600040 && a <= 0x60083F)
            return capabilities_[a - 0x600040];
        if (a >= 0x600880 && a <= 0x600C7F)
            return registers_[a - 0x600880];
        return 0;
    }

private:
    std::array<uint8_t, 4096> block_{};
    std::array<std::array<uint8_t, 4096>, 16> slots_{};
    std::array<uint8_t, 0x28> description_{};
    std::array<uint8_t, 0x800> capabilities_{};
    std::array<uint8_t, 0x400> registers_{};
};

// The reference's command handling: a 0x61 read addressed to the controller
// answers status 0 and the L bytes; anything else gets the header reply.
void handleRead(const AddressMap &map, uint8_t *f, uint32_t, Bytes &reply)
{
    uint32_t answer = 0;
    const uint16_t destination = uint16_t(f[0] | f[1] << 8);
    if (f[9] == 0x61 && (destination == 0xF100 || destination == 0xF101)) {
        const uint32_t a = uint32_t(f[10] | f[11] << 8 | f[12] << 16 | uint32_t(f[13]) << 24);
        const uint32_t length = uint32_t(f[14] | f[15] << 8);
        for (uint32_t i = 0; i < length; ++i)
            f[11 + i] = map.byteAt(a + i);
        f[10] = 0;
        answer = length + 1;
    }
    buildReply(f, answer, reply);
}

struct Round {
    Stats echoTcp, refTcp, progTcp, echoUdp, refUdp, progUdp;
};

bool measure(K48Process &k48, EchoServer &echo, ReferenceLink &reference, const Bytes &req, Round &r)
{
    const int te = Loopback::connectTcp(echo.tcpPort, true), tr = Loopback::connectTcp(reference.tcpPort(), true),
              tp = Loopback::connectTcp(k48.port(5005), true);
    const int ue = udpSocket(), ur = udpSocket(), up = udpSocket();
    std::vector<Stats> tcp, udp;
    const bool ok = te >= 0 && tr >= 0 && tp >= 0 &&
                    alternating({[&] { return tcpOnce(te, req); }, [&] { return tcpOnce(tr, req); },
                                 [&] { return tcpOnce(tp, req); }},
                                kWarmup, kSamples, tcp) &&
                    alternating({[&] { return udpOnce(ue, echo.udpPort, req); },
                                 [&] { return udpOnce(ur, reference.udpPort(), req); },
                                 [&] { return udpOnce(up, k48.port(10005), req); }},
                                kWarmup, kSamples, udp);
    for (int fd : {te, tr, tp, ue, ur, up})
        if (fd >= 0)
            ::close(fd);
    if (ok)
        r = {tcp[0], tcp[1], tcp[2], udp[0], udp[1], udp[2]};
    return ok;
}

} // namespace

int main()
{
    if (!runOnOneCore()) {
        fprintf(stderr, "cannot choose a core\n");
        return 1;
    }
    const Bytes req = readRequest();
    K48Process k48;
    if (!k48.startAndWaitRunning()) {
        fprintf(stderr, "zuvK48N did not start:\n%s\n", k48.output().c_str());
        return 1;
    }
    // The program finishes its chip set-up just after it reports running.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EchoServer echo;
    const AddressMap map;
    ReferenceLink reference([&map](uint8_t *f, uint32_t n, Bytes &reply) { handleRead(map, f, n, reply); });
    const int probe = udpSocket();
    const Bytes expected = udpAsk(probe, k48.port(10005), req), got = udpAsk(probe, reference.udpPort(), req);
    ::close(probe);
    if (expected.empty() || got != expected) {
        fprintf(stderr, "the reference does not answer as the program does\n");
        return 1;
    }
    // Up to three rounds: a round on a machine busy with other work can lose
    // the program's thread for a time slice; the best round is judged.
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        Round r;
        if (!measure(k48, echo, reference, req, r)) {
            fprintf(stderr, "a round trip did not complete\n");
            return 1;
        }
        printf("round %d: 16-byte 0x61 read, %d round trips each (after %d warm-up), echo, reference and program "
               "alternating\n",
               round, kSamples, kWarmup);
        print("TCP echo server", r.echoTcp);
        print("TCP reference link", r.refTcp);
        print("TCP zuvK48N port 5005", r.progTcp);
        print("UDP echo server", r.echoUdp);
        print("UDP reference link", r.refUdp);
        print("UDP zuvK48N port 10005", r.progUdp);
        printf("p50 ratio program/echo: TCP %.2f  UDP %.2f\n", r.progTcp.p50 / r.echoTcp.p50,
               r.progUdp.p50 / r.echoUdp.p50);
        const double rTcp = r.progTcp.p50 / r.refTcp.p50, rUdp = r.progUdp.p50 / r.refUdp.p50;
        printf("p50 ratio program/reference: TCP %.2f  UDP %.2f (limit %.2f)\n", rTcp, rUdp, kLimit);
        passed = rTcp <= kLimit && rUdp <= kLimit;
    }
    return passed ? 0 : 2;
}
