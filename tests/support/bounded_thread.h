#pragma once
// A thread for code under test that may never come back (a wait that does not
// end, a loop that takes nothing): the test waits for it against a limit and
// fails at that limit instead of hanging its program until the program's own
// limit ends it.
//
// The work runs at once. endsWithin() waits for it up to a (scaled) limit.
// The object joins the thread when it goes: it waits up to ten seconds
// (scaled) for a work nobody waited for, not at all for one whose last wait
// ran to its limit. A work still running then may still touch the test's
// objects, so the program cannot go on safely: it says which test left the
// thread behind and ends at once with exit status 1. A test that finds the
// work running at its limit lets it go where it can (closes the peer it waits
// for, feeds the line it reads) and waits again, so that the rest of the
// program still runs.
#include "test_time.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>

class BoundedThread {
public:
    explicit BoundedThread(std::function<void()> work);
    ~BoundedThread();
    BoundedThread(const BoundedThread &) = delete;
    BoundedThread &operator=(const BoundedThread &) = delete;

    // True once the work has ended (the thread is joined then); false when
    // it still runs at the limit.
    bool endsWithin(testtime::Limit limit);
    bool ended() const;
    // The thread's id (for a SignalStorm), known once the object is made.
    pid_t tid() const { return tid_.load(); }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    bool ranOut_ = false;
    std::atomic<pid_t> tid_{-1};
    std::thread thread_;
};
