// A poll that signals do not cut short: it waits its whole limit, or without
// a limit until something happens, however often a signal interrupts it, and
// still answers at once when a descriptor is ready.
#include "platform/poll_wait.h"
#include "signal_storm.h"
#include "test_time.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

using PollWaitTestClock = std::chrono::steady_clock;

struct PollWaitOutcome {
    int result = -2;
    int spentMs = -1;
};

// Polls the read end of a pipe for `timeoutMs` on a thread of its own while
// signals storm that thread; the pipe gets a byte after `writeAfterMs` (-1:
// never).
PollWaitOutcome pollWhileSignalled(int timeoutMs, int writeAfterMs, uint64_t &interruptions)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    std::atomic<pid_t> tid{-1};
    std::atomic<bool> done{false};
    PollWaitOutcome out;
    std::thread poller([&] {
        tid = SignalStorm::currentThread();
        pollfd p{fds[0], POLLIN, 0};
        const auto begin = PollWaitTestClock::now();
        out.result = platform::PollWait::poll(&p, 1, timeoutMs);
        out.spentMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(PollWaitTestClock::now() - begin).count());
        done = true;
    });
    waitUntil([&] { return tid.load() > 0; }, 5000, 1);
    {
        SignalStorm storm(::getpid(), tid.load());
        if (writeAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(writeAfterMs));
            EXPECT_FALSE(done.load()) << "the poll ended before anything happened";
            EXPECT_EQ(::write(fds[1], "x", 1), 1);
        }
        waitUntil([&] { return done.load(); }, 10000 + std::max(timeoutMs, 0));
        storm.stop();
        interruptions = storm.taken();
    }
    if (!done.load()) {
        EXPECT_EQ(::write(fds[1], "x", 1), 1); // lets a poll without end go
    }
    poller.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return out;
}

TEST(PollWait, SignalsNeitherEndNorLengthenTheWait)
{
    const struct {
        const char *name;
        int timeoutMs;
        int writeAfterMs;
        int result;
    } cases[] = {
        {"limit, nothing happens: its whole limit, then 0", 300, -1, 0},
        {"no limit: until the byte comes", -1, 300, 1},
        {"limit, the byte comes first", 60000, 300, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t interruptions = 0;
        const PollWaitOutcome out = pollWhileSignalled(c.timeoutMs, c.writeAfterMs, interruptions);
        EXPECT_EQ(out.result, c.result);
        EXPECT_GE(out.spentMs, c.result == 0 ? c.timeoutMs : c.writeAfterMs);
        EXPECT_GT(interruptions, 0u);
    }
}

TEST(PollWait, AnswersAtOnceWhatIsReadyAndReportsErrors)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pollfd p{fds[1], POLLOUT, 0};
    EXPECT_EQ(platform::PollWait::poll(&p, 1, -1), 1);
    EXPECT_TRUE(p.revents & POLLOUT);
    ::close(fds[0]);
    ::close(fds[1]);
    // A bad array is an error, not a wait.
    errno = 0;
    EXPECT_EQ(platform::PollWait::poll(nullptr, 1, 1000), -1);
    EXPECT_EQ(errno, EFAULT);
}

} // namespace
