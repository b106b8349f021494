/*
 * Runs a test's work on its own thread so the test can bound its wait for it. The thread stores
 * its kernel id, runs the work, then sets ended_, each change made under mutex_ and signalled on
 * changed_. ranOut_ carries a timed-out endsWithin over to the destructor, which then barely waits
 * and ends the program if the work still runs.
 */
#include "bounded_thread.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

BoundedThread::BoundedThread(std::function<void()> work)
{
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = std::thread([this, work = std::move(work)] {
        {
            std::lock_guard<std::mutex> started(mutex_);
            tid_ = pid_t(::syscall(SYS_gettid));
        }
        changed_.notify_all();
        work();
        std::lock_guard<std::mutex> done(mutex_);
        ended_ = true;
        changed_.notify_all();
    });
    // Returns once the thread has stored its id, so tid() is valid when the constructor returns.
    changed_.wait(lock, [this] { return tid_.load() > 0; });
}

BoundedThread::~BoundedThread()
{
    if (!endsWithin(ranOut_ ? testtime::window(0) : testtime::Limit(10000))) {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr,
                     "\n[  FAILED  ] %s.%s left a thread running code under test past its limit: the program "
                     "ends here\n",
                     test ? test->test_suite_name() : "?", test ? test->name() : "?");
        std::fflush(stderr);
        std::fflush(stdout);
        // _Exit runs no destructors, so nothing is torn down under a still-running thread; both
        // streams are flushed first.
        std::_Exit(EXIT_FAILURE);
    }
}

bool BoundedThread::endsWithin(testtime::Limit limit)
{
    // Already joined by an earlier successful call, so repeated calls return true.
    if (!thread_.joinable())
        return true;
    std::unique_lock<std::mutex> lock(mutex_);
    ranOut_ = !changed_.wait_until(lock, limit.deadline(), [this] { return ended_; });
    if (ranOut_)
        return false;
    lock.unlock();
    thread_.join();
    return true;
}

bool BoundedThread::ended() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}
