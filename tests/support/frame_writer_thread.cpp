/*
 * Runs one BoundedThread that passes the frames to send in order. The thread stops at the first
 * failure, then records the time taken and, last of all, done_. stream() and numbered() build the
 * data the test compares against.
 */
#include "frame_writer_thread.h"

#include "slow_reader.h"

#include <chrono>

FrameWriterThread::FrameWriterThread(std::vector<Frame> frames, Send send) : frames_(std::move(frames))
{
    thread_.reset(new BoundedThread([this, send = std::move(send)] {
        const auto begin = std::chrono::steady_clock::now();
        // firstFailed_ is checked on each round, so no frame is sent after a failure.
        for (size_t i = 0; i < frames_.size() && firstFailed_.load() < 0; ++i)
            if (!send(frames_[i]))
                firstFailed_ = int(i);
        const auto spent = std::chrono::steady_clock::now() - begin;
        spentMs_ = int(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
        // done_ is stored after spentMs_, so a caller that sees done() also sees the time.
        done_ = true;
    }));
    tid_ = thread_->tid();
}

// Resetting the pointer destroys the BoundedThread, which waits for the thread to end.
void FrameWriterThread::join() { thread_.reset(); }

std::vector<uint8_t> FrameWriterThread::stream() const
{
    std::vector<uint8_t> all;
    for (const Frame &f : frames_)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

std::vector<FrameWriterThread::Frame> FrameWriterThread::numbered(size_t count, size_t size)
{
    std::vector<Frame> frames(count, Frame(size));
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < size; ++k)
            frames[i][k] = uint8_t(k < 2 ? i >> (8 * k) : i * 31 + k);
    return frames;
}

std::vector<uint8_t> FrameWriterThread::readSlowly(int fd, size_t total) const
{
    // The first predicate stops reading once total bytes arrived, and the second lets the read end
    // once the writer is done.
    return SlowReader::read(
        fd, [total](const std::vector<uint8_t> &got) { return got.size() >= total; }, [this] { return done(); }, 60000);
}
