// Load: many hosts at once on every control link, with frames passed through
// to the simulated receiving cards and an RS-485 peer asking all the while.
// No reply may be lost or reach the wrong host, and the program's open
// descriptors and resident memory stay flat: the same load is run twice,
// and after the second run both are compared with their values after the
// first (the warm-up, which lets the program reach its working size).
//
// Sizes: by default a short run for the test stages: 20 clients on each TCP
// port and 10 UDP senders over both UDP ports, 300 requests each.
// K48_LOAD_FULL=1 gives the full size, 50 clients on each TCP port and 20 UDP
// senders, 1000 requests each (best from an optimised build):
//     K48_LOAD_FULL=1 build-bench/tests/test_soak --gtest_filter='LoadE2E.*'
// Flat means: after the second run the descriptors come back to their count
// after the first within a few seconds, and resident memory is at most
// kRssToleranceKb (4 MiB) above it: at the full size a leak of 40 bytes per
// request shows, in the short run one of 300 bytes.
#include "tests/soak/all_links.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;

struct Size {
    int tcpClients;   // on each TCP port
    int udpSenders;   // over both UDP ports
    int requests;     // per client
};

Size loadSize()
{
    const char *full = std::getenv("K48_LOAD_FULL");
    if (full && std::atoi(full) == 1)
        return {50, 20, 1000};
    return {20, 10, 300};
}

constexpr long kRssToleranceKb = 4096;

// One run of the load; the tallies of each link kind, and the time it took.
struct LoadRun {
    Tally tcp5005{"TCP 5005"}, tcp10002{"TCP 10002"}, udp5008{"UDP 5008"}, udp10005{"UDP 10005"}, rs485{"RS-485"};
    double seconds = 0;

    uint64_t answered() const
    {
        return tcp5005.answeredCount() + tcp10002.answeredCount() + udp5008.answeredCount() +
               udp10005.answeredCount() + rs485.answeredCount();
    }
    std::vector<const Tally *> tallies() const { return {&tcp5005, &tcp10002, &udp5008, &udp10005, &rs485}; }
};

// `n` requests, then no more.
std::function<bool()> count(int n)
{
    return [left = n]() mutable { return left-- > 0; };
}

void runLoad(AllLinks &links, const Size &size, LoadRun &run)
{
    const auto start = Clock::now();
    std::vector<std::thread> hosts;
    int client = 0;
    for (int i = 0; i < size.tcpClients; ++i) {
        hosts.emplace_back(driveTcp, std::ref(run.tcp5005), links.k48.port(5005), client++, true, count(size.requests), 0);
        hosts.emplace_back(driveTcp, std::ref(run.tcp10002), links.k48.port(10002), client++, false,
                           count(size.requests), 0);
    }
    for (int i = 0; i < size.udpSenders; ++i) {
        const bool cards = i % 2 == 0;
        hosts.emplace_back(driveUdp, cards ? std::ref(run.udp5008) : std::ref(run.udp10005),
                           links.k48.port(cards ? 5008 : 10005), client++, cards, count(size.requests));
    }
    // The RS-485 peer asks until the hosts are through.
    std::atomic<bool> hostsDone{false};
    std::thread line(driveLine, std::ref(run.rs485), std::ref(links.rs485), client++,
                     [&hostsDone] { return !hostsDone.load(); });
    for (std::thread &h : hosts)
        h.join();
    hostsDone = true;
    line.join();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

void expectAllAnswered(const LoadRun &run, const char *which)
{
    for (const Tally *t : run.tallies()) {
        EXPECT_GT(t->answeredCount(), 0u) << which << " " << t->name();
        EXPECT_EQ(t->lostCount(), 0u) << which << " " << t->name() << ": " << t->firstFailure();
        EXPECT_EQ(t->wrongCount(), 0u) << which << " " << t->name() << ": " << t->firstFailure();
    }
}

// The descriptor count once the hosts' connections are all closed: two
// readings a little apart agree.
int settledDescriptors(const AllLinks &links)
{
    int last = -2, now = -1;
    waitUntil([&] {
        last = now;
        now = links.openDescriptors();
        return now == last;
    }, 5000, 300);
    return now;
}

TEST(LoadE2E, ManyHostsOnEveryLinkNoLostRepliesAndFlatResources)
{
    AllLinks links;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back from reuse for a while (up to
    // 256 MiB by default), so the resident size of its build grows under any
    // load; without that hold the comparison means what it says.
    const char *asan = std::getenv("ASAN_OPTIONS");
    links.k48.setEnv("ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0");
#endif
    ASSERT_TRUE(links.start()) << links.why();
    const Size size = loadSize();
    const int fdStart = links.openDescriptors();
    const long rssStart = links.residentKb();

    LoadRun warmUp;
    runLoad(links, size, warmUp);
    expectAllAnswered(warmUp, "warm-up");
    const int fdWarm = settledDescriptors(links);
    const long rssWarm = links.residentKb();

    LoadRun measured;
    runLoad(links, size, measured);
    expectAllAnswered(measured, "measured");
    // Every connection of the run closed again: the count comes back.
    int fdAfter = -1;
    EXPECT_TRUE(waitUntil([&] { return (fdAfter = links.openDescriptors()) <= fdWarm; }, 5000, 100))
        << "descriptors after the warm-up " << fdWarm << ", after the second run " << fdAfter;
    const long rssAfter = links.residentKb();
    EXPECT_LE(rssAfter, rssWarm + kRssToleranceKb) << "resident memory grew from " << rssWarm << " kB to " << rssAfter
                                                   << " kB over the second run";

    std::printf("load: %d TCP clients on each TCP port, %d UDP senders, %d requests each\n", size.tcpClients,
                size.udpSenders, size.requests);
    for (const LoadRun *r : {&warmUp, &measured}) {
        std::printf(" %s: %llu answered in %.1f s, %.0f per second\n", r == &warmUp ? "warm-up" : "measured",
                    static_cast<unsigned long long>(r->answered()), r->seconds, r->answered() / r->seconds);
        for (const Tally *t : r->tallies())
            std::printf("   %s\n", t->line().c_str());
    }
    std::printf(" descriptors %d at the start, %d after the warm-up, %d after the second run\n", fdStart, fdWarm,
                fdAfter);
    std::printf(" VmRSS %ld kB at the start, %ld kB after the warm-up, %ld kB after the second run\n", rssStart,
                rssWarm, rssAfter);

    // Still answering afterwards.
    e2e::TcpClient after(links.k48.port(5005));
    const Exchange x{e2e::ram(0x61, 0x600000, 6), Bytes{0, 0x06, 0x03, 0x09, 0x09, 0x08, 0x08}};
    EXPECT_TRUE(answers(x, after.transact(x.plain, kReplyMs)));
}

} // namespace
} // namespace soak
