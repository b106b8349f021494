#pragma once
// A thread that hands frames, one after the other, to a sending function (a
// serial port's or a socket's write) and tells how it went: for tests that
// signal the writer while its peer takes nothing, then drain the line slowly.
// The thread is a BoundedThread: a send that never comes back ends the
// program at join() (ten seconds, scaled) instead of hanging it.
#include "bounded_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

class FrameWriterThread {
public:
    using Frame = std::vector<uint8_t>;
    // True when the whole frame was sent.
    using Send = std::function<bool(const Frame &)>;

    // Starts the thread; returns once it runs (tid() known).
    FrameWriterThread(std::vector<Frame> frames, Send send);
    ~FrameWriterThread() { join(); }
    FrameWriterThread(const FrameWriterThread &) = delete;
    FrameWriterThread &operator=(const FrameWriterThread &) = delete;

    // Waits for the frames to be sent (see above).
    void join();
    // The writing thread's id, for a SignalStorm.
    pid_t tid() const { return tid_.load(); }
    bool done() const { return done_.load(); }
    // The first frame whose send failed (the thread stops there), -1 while none.
    int firstFailed() const { return firstFailed_.load(); }
    // How long the sends took, once done.
    int spentMs() const { return spentMs_.load(); }
    // All frames one after the other, as the peer should see them.
    std::vector<uint8_t> stream() const;

    // `count` frames of `size` bytes (at least 2), each its number and a
    // pattern of its own.
    static std::vector<Frame> numbered(size_t count, size_t size);
    // Reads `fd` (the peer's end) slowly (SlowReader) until `total` bytes
    // came, or the writer is done and nothing is left; returns what came.
    std::vector<uint8_t> readSlowly(int fd, size_t total) const;

private:
    const std::vector<Frame> frames_;
    std::atomic<pid_t> tid_{-1};
    std::atomic<int> firstFailed_{-1};
    std::atomic<int> spentMs_{-1};
    std::atomic<bool> done_{false};
    std::unique_ptr<BoundedThread> thread_;
};
