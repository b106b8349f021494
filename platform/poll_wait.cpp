#include "platform/poll_wait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {

using PollWaitClock = std::chrono::steady_clock;

// Whole milliseconds until `deadline`, rounded up so that a resumed wait never
// ends before it; 0 once it has passed.
int msUntil(PollWaitClock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - PollWaitClock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

} // namespace

int PollWait::poll(pollfd *fds, nfds_t count, int timeoutMs)
{
    const auto deadline = PollWaitClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int waitMs = timeoutMs;
    for (;;) {
        const int ready = ::poll(fds, count, waitMs);
        if (ready >= 0 || errno != EINTR)
            return ready;
        if (timeoutMs >= 0)
            waitMs = msUntil(deadline);
    }
}

} // namespace platform
