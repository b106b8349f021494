#pragma once
// poll(2) that a signal does not cut short: a wait that a signal handler
// interrupted goes on for the time that is left of it (steady clock), so a
// process that takes signals often (the state dump) still waits as long as
// asked, and an interruption never reads as a failure or a time-out.
#include <poll.h>

namespace platform {

class PollWait {
public:
    // As poll(2): the number of descriptors with events, 0 once `timeoutMs`
    // has passed without any, -1 on an error other than an interruption
    // (errno tells). A negative `timeoutMs` waits without a limit.
    static int poll(pollfd *fds, nfds_t count, int timeoutMs);
};

} // namespace platform
