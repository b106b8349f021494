// The waits of the source thread on the steady clock.
#include "input/source_delay.h"

#include <gtest/gtest.h>
#include <chrono>
#include <sys/resource.h>

namespace {

long voluntarySwitches()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

double elapsedUs(SourceDelay &d, uint32_t us)
{
    const auto t0 = std::chrono::steady_clock::now();
    d.us(us);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

TEST(SourceDelay, SettlingPausesLastTheirTimeWithoutGivingUpTheCore)
{
    SourceDelay d;
    for (uint32_t us : {1u, 2u, 10u, 49u})
        EXPECT_GE(elapsedUs(d, us), double(us)) << us << " us";
    // A thread that sleeps gives up the core and counts a voluntary switch.
    // On a loaded machine the kernel may still switch away now and then, so
    // one of three rounds without any switch shows the pauses do not sleep.
    bool kept = false;
    for (int round = 0; round < 3 && !kept; ++round) {
        const long before = voluntarySwitches();
        for (uint32_t us : {1u, 2u, 10u, 49u})
            elapsedUs(d, us);
        kept = voluntarySwitches() == before;
    }
    EXPECT_TRUE(kept);
}

TEST(SourceDelay, LongerWaitsSleep)
{
    SourceDelay d;
    const long before = voluntarySwitches();
    EXPECT_GE(elapsedUs(d, 2000), 2000.0);
    EXPECT_GT(voluntarySwitches(), before);
}

TEST(SourceDelay, InjectedWaitRecordsAndMovesItsClock)
{
    SourceDelay d;
    std::vector<uint32_t> seen;
    d.set([&seen](uint32_t us) { seen.push_back(us); });
    const uint64_t t0 = d.nowUs();
    d.us(1);
    d.ms(10);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 10000}));
    EXPECT_EQ(d.nowUs() - t0, 10001u);
}
