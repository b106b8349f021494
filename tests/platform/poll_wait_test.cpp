// A poll that signals do not cut short: it waits its whole limit, or without
// a limit until something happens, however often a signal interrupts it, and
// still answers at once when a descriptor is ready.
#include "platform/poll_wait.h"
#include "bounded_thread.h"
#include "signal_storm.h"
#include "test_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

using PollWaitTestClock = std::chrono::steady_clock;

struct PollWaitOutcome {
    int result = -2;
    int spentMs = -1;
    // The poll ended no earlier than the byte was written (its thread may
    // start polling after the writer began to count).
    bool endedAfterWrite = false;
    // The poll ended within its limit (plus a margin) while the signals came.
    bool endedInTime = false;
    uint64_t interruptions = 0;
};

// Polls the read end of a pipe for `timeoutMs` on a thread of its own while
// signals storm that thread; the pipe gets a byte after `writeAfterMs` (-1:
// never).
PollWaitOutcome pollWhileSignalled(int timeoutMs, int writeAfterMs)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    PollWaitOutcome out;
    PollWaitTestClock::time_point endedAt;
    PollWaitTestClock::time_point writtenAt = PollWaitTestClock::time_point::max();
    {
        BoundedThread poller([&] {
            pollfd p{fds[0], POLLIN, 0};
            const auto begin = PollWaitTestClock::now();
            out.result = platform::PollWait::poll(&p, 1, timeoutMs);
            endedAt = PollWaitTestClock::now();
            out.spentMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - begin).count());
        });
        {
            SignalStorm storm(::getpid(), poller.tid());
            if (writeAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(writeAfterMs));
                EXPECT_FALSE(poller.ended()) << "the poll ended before anything happened";
                writtenAt = PollWaitTestClock::now();
                EXPECT_EQ(::write(fds[1], "x", 1), 1);
            }
            out.endedInTime = poller.endsWithin(testtime::window(testtime::scaledMs(10000) + std::max(timeoutMs, 0)));
            out.endedAfterWrite = out.endedInTime && endedAt >= writtenAt;
            storm.stop();
            out.interruptions = storm.taken();
        }
        if (!out.endedInTime) {
            EXPECT_EQ(::write(fds[1], "x", 1), 1); // lets a poll without end go
            poller.endsWithin(10000);
        }
    }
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
        const PollWaitOutcome out = pollWhileSignalled(c.timeoutMs, c.writeAfterMs);
        EXPECT_TRUE(out.endedInTime) << "the poll did not end while " << out.interruptions << " signals came";
        EXPECT_EQ(out.result, c.result);
        if (c.result == 0)
            EXPECT_GE(out.spentMs, c.timeoutMs);
        else
            EXPECT_TRUE(out.endedAfterWrite) << "the poll ended after " << out.spentMs << " ms, before the byte came";
        EXPECT_GT(out.interruptions, 0u);
    }
}

TEST(PollWait, AQuietWaitEndsAtItsLimit)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    for (const int timeoutMs : {0, 300}) {
        SCOPED_TRACE(timeoutMs);
        int result = -2;
        BoundedThread poller([&] {
            pollfd p{fds[0], POLLIN, 0};
            result = platform::PollWait::poll(&p, 1, timeoutMs);
        });
        const bool ended = poller.endsWithin(testtime::window(testtime::scaledMs(10000) + timeoutMs));
        if (!ended) {
            EXPECT_EQ(::write(fds[1], "x", 1), 1); // lets a poll without end go
            poller.endsWithin(10000);
        }
        ASSERT_TRUE(ended) << "the poll did not end at its limit";
        EXPECT_EQ(result, 0);
    }
    ::close(fds[0]);
    ::close(fds[1]);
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
