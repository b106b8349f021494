/*
 * Tests Utils' tick difference, command and sleep helpers against a scripted
 * platform::CommandRunner. The fixture sets a per-text exit status and output, records each run's
 * text in a journal, and can hook every command. The cases check getTimeSpace's wrap rule, how
 * system_mutex maps raw status to 0 or 255, and that system_mutex serialises across threads while
 * the bare runner does not. They also check what shell_exec returns, and that the sleep helpers
 * run side by side and last their full time through a storm of signals.
 */
#include "core/global.h"
#include "core/utils.h"
#include "bounded_thread.h"
#include "command_runner_fixture.h"
#include "platform/command_runner.h"
#include "signal_storm.h"
#include "test_time.h"
#include "wait_until.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using platform::Command;
using platform::CommandRunner;

namespace {

using UtilsCommands = CommandRunnerFixture;

// Counts how many commands are inside the runner at once.
struct Overlap {
    std::atomic<int> active{0};
    std::atomic<int> most{0};
    void enter()
    {
        // active is the number of commands inside now, and most is the largest number seen. Each
        // command holds its place for 5 ms, so that an overlap has time to show.
        int now = ++active;
        int seen = most.load();
        // On failure compare_exchange_weak reloads seen. The loop ends once most already holds at
        // least now, or the update has succeeded.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --active;
    }
};

} // namespace

TEST(UtilsTicks, TimeSpaceIsOneShortAfterAWrap)
{
    struct Case {
        uint32_t now;
        uint32_t start;
        // Without a wrap the result is now - start. With a wrap it is one less than the unsigned
        // difference: from start 0xFFFFFFF0 to now 5 the difference is 21, so the result is 20; 0
        // after 0xFFFFFFFF gives 0; 1000 after 1001 gives 0xFFFFFFFE.
        unsigned int expected;
    } cases[] = {
        {1000, 1000, 0},
        {1001, 1000, 1},
        {0, 0, 0},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu},
        {5, 0xFFFFFFF0u, 20},
        {0, 0xFFFFFFFFu, 0},
        {1000, 1001, 0xFFFFFFFEu},
    };
    // G_timeTicks is global, so its value is put back for the tests that follow.
    const uint32_t saved = G_timeTicks.load();
    for (const Case &c : cases) {
        G_timeTicks.store(c.now);
        EXPECT_EQ(Utils::getTimeSpace(c.start), c.expected) << c.now << " " << c.start;
    }
    G_timeTicks.store(saved);
}

TEST_F(UtilsCommands, SystemMutexReturnsZeroOr255AndTheRawStatus)
{
    // Any nonzero raw status turns into 255 while the raw value is passed on. Here that is 256 for
    // "false" and 2 for killall. The piped text and the empty text give 255 with a raw -1.
    CommandRunner::script("false", 256);
    CommandRunner::script("killall wpa_supplicant", 2);
    struct Case {
        const char *text;
        int result;
        int raw;
    } cases[] = {
        {"sync", 0, 0},
        {"false", 255, 256},
        {"killall wpa_supplicant", 255, 2},
        {"echo a | reboot", 255, -1},
        {"", 255, -1},
    };
    for (const Case &c : cases) {
        // Status is preset to a value no case expects, so each check shows that it was written.
        int status = 12345;
        EXPECT_EQ(Utils::system_mutex(QString::fromLatin1(c.text), &status), c.result) << c.text;
        EXPECT_EQ(status, c.raw) << c.text;
    }
    // The status pointer may be left out or set to nullptr.
    EXPECT_EQ(Utils::system_mutex(QStringLiteral("false")), 255);
    EXPECT_EQ(Utils::system_mutex(QStringLiteral("sync"), nullptr), 0);
}

TEST_F(UtilsCommands, SystemMutexJournalsTheTextAsLatin1)
{
    // The journal keeps the text as Latin-1 bytes: é is stored as the single byte 0xE9, and shell
    // symbols stay as written.
    Utils::system_mutex(QStringLiteral("ifconfig eth0 &>/dev/null"));
    Utils::system_mutex(QStringLiteral("hostname caf\u00e9"));
    EXPECT_EQ(CommandRunner::journal(),
              (std::vector<std::string>{"ifconfig eth0 &>/dev/null", std::string("hostname caf\xe9")}));
}

TEST_F(UtilsCommands, SystemMutexWithArgvRunsTheGivenVector)
{
    std::vector<std::string> seen;
    // The hook sees the argv that is run. The given vector is run exactly, while the journal still
    // records the display text; an empty vector gives 255 and a raw -1.
    CommandRunner::setHook([&](const Command &c) { seen = c.argv; });
    CommandRunner::script("date -s", 0);
    int status = -7;
    EXPECT_EQ(Utils::system_mutex(QStringLiteral("date -s \"2024-01-02 03:04:05\""),
                                  {"date", "-s", "2024-01-02 03:04:05"}, &status),
              0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"date", "-s", "2024-01-02 03:04:05"}));
    EXPECT_EQ(CommandRunner::journal(), std::vector<std::string>{"date -s \"2024-01-02 03:04:05\""});
    EXPECT_EQ(Utils::system_mutex(QStringLiteral("nothing"), std::vector<std::string>{}, &status), 255);
    EXPECT_EQ(status, -1);
}

TEST_F(UtilsCommands, TwoThreadsNeverOverlap)
{
    Overlap overlap;
    CommandRunner::setHook([&](const Command &) { overlap.enter(); });
    auto worker = [] {
        for (int i = 0; i < 20; ++i)
            Utils::system_mutex(QStringLiteral("sync"));
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    // Two threads each ran 20 commands, making 40 runs, and at most one was ever inside the runner
    // at a time.
    EXPECT_EQ(overlap.most.load(), 1);
    EXPECT_EQ(CommandRunner::journal().size(), 40u);
}

// The same fixture without the mutex shows overlap, so the test above can fail.
TEST_F(UtilsCommands, OverlapFixtureSeesUnserialisedCommands)
{
    Overlap overlap;
    CommandRunner::setHook([&](const Command &) { overlap.enter(); });
    auto worker = [] {
        for (int i = 0; i < 20; ++i)
            CommandRunner::run(Command::fromText("sync"));
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    // Called directly, the runner lets both threads in at once. That proves Overlap can detect
    // what system_mutex prevents.
    EXPECT_EQ(overlap.most.load(), 2);
}

TEST_F(UtilsCommands, ShellExecReturnsTheWholeOutput)
{
    const std::string longLine(250, 'x');
    CommandRunner::script("cat /sim/long", 0, longLine);
    CommandRunner::script("cat /sim/lines", 0, "one\ntwo\n");
    CommandRunner::script("cat /sim/fails", 256, "partial");
    // The 250-character output comes back whole even though 100 is passed, and output is returned
    // even on a failing status.
    EXPECT_EQ(Utils::shell_exec("cat /sim/long", 100), longLine);
    EXPECT_EQ(Utils::shell_exec("cat /sim/lines", 100), "one\ntwo\n");
    EXPECT_EQ(Utils::shell_exec("cat /sim/fails", 100), "partial");
    EXPECT_EQ(Utils::shell_exec("cat /sim/empty", 100), "");
    // Unscripted text and the piped text both give "", yet they still count in the journal: all 7
    // calls are recorded.
    EXPECT_EQ(Utils::shell_exec("cat /sim/long | head", 100), "");
    CommandRunner::script("cat /sys/class/net/eth0/address", 0, "00:11:22:33:44:55\n");
    // With argv, output comes back only when the text matches the command; "ifconfig eth0" paired
    // with a cat vector gives "".
    EXPECT_EQ(Utils::shell_exec("ifconfig eth0", {"cat", "/sys/class/net/eth0/address"}, 100), "");
    EXPECT_EQ(Utils::shell_exec("cat /sys/class/net/eth0/address", {"cat", "/sys/class/net/eth0/address"}, 100),
              "00:11:22:33:44:55\n");
    EXPECT_EQ(CommandRunner::journal().size(), 7u);
}

TEST(UtilsSleep, SleepsCompleteAndDoNotWaitForEachOther)
{
    // Zero-length and short sleeps return 0.
    EXPECT_EQ(Utils::usleep_mutex(0), 0);
    EXPECT_EQ(Utils::usleep_mutex(1000), 0);
    EXPECT_EQ(Utils::msleep_mutex(1), 0);
    // A short sleep that begins while a long one is under way ends before
    // it: were the sleeps taken one at a time (one process-wide lock), the
    // short one would wait for the long one to end. Told by the order in
    // which they end, not by how long either took, so a loaded machine
    // cannot fail it; the long sleep is a limit, scaled like every other.
    const auto msSince = [](std::chrono::steady_clock::time_point begin) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    };
    // The long sleep is scaled like the other time limits, so a slow machine stretches it instead
    // of failing the test.
    const int longMs = testtime::scaledMs(1000);
    const struct {
        const char *name;
        int (*sleep)(unsigned int);
        unsigned int longAmount;
        unsigned int shortAmount;
    } cases[] = {
        {"milliseconds", Utils::msleep_mutex, unsigned(longMs), 50},
        {"microseconds", Utils::usleep_mutex, unsigned(longMs) * 1000u, 50000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> longBegun{false};
        std::atomic<bool> longEnded{false};
        std::atomic<int> longResult{-1};
        std::atomic<long long> longTook{-1};
        std::thread sleeper([&] {
            longBegun = true;
            const auto begin = std::chrono::steady_clock::now();
            longResult = c.sleep(c.longAmount);
            longTook = msSince(begin);
            longEnded = true;
        });
        ASSERT_TRUE(waitUntil([&] { return longBegun.load(); }, 5000, 1));
        // Time for the long sleep to be entered before the short one begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(c.sleep(c.shortAmount), 0);
        const auto shortTook = msSince(begin);
        // This is read as soon as the short sleep returns, before the join; the long sleep must
        // still be running.
        const bool endedFirst = !longEnded.load();
        sleeper.join();
        EXPECT_TRUE(endedFirst) << "the short sleep ended after the long one (" << shortTook << " ms; the long one took "
                                << longTook.load() << " ms)";
        // Each sleep must last at least the time it was given.
        EXPECT_GE(shortTook, 50);
        EXPECT_EQ(longResult.load(), 0);
        EXPECT_GE(longTook.load(), longMs);
    }
}

TEST(UtilsSleep, ASleepThatSignalsInterruptGoesOnForItsWholeTime)
{
    const struct {
        const char *name;
        int (*sleep)(unsigned int);
        unsigned int amount;
    } cases[] = {
        {"milliseconds", Utils::msleep_mutex, 400},
        {"microseconds", Utils::usleep_mutex, 400000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> result{-1};
        std::atomic<long long> sleptMs{-1};
        BoundedThread sleeper([&] {
            const auto begin = std::chrono::steady_clock::now();
            result = c.sleep(c.amount);
            sleptMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        });
        uint64_t taken = 0;
        bool ended = false;
        {
            // The storm sends signals aimed at the sleeper's thread until it is stopped.
            SignalStorm storm(::getpid(), sleeper.tid());
            // It ends while the signals still come.
            ended = sleeper.endsWithin(5000);
            storm.stop();
            taken = storm.taken();
        }
        EXPECT_TRUE(ended) << "the sleep did not end while " << taken << " signals came";
        // The longer second wait guards the thread's end even if the first failed.
        ASSERT_TRUE(sleeper.endsWithin(10000)) << "the sleep never ended";
        // At least one signal must have arrived, or the test would prove nothing.
        EXPECT_GT(taken, 0u);
        EXPECT_EQ(result.load(), 0) << "the sleep ended after " << taken << " signals";
        EXPECT_GE(sleptMs.load(), 400);
    }
}
