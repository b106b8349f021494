#pragma once
// Rebuilds control frames from received chunks. Every link owns one per
// peer (TCP: per client socket). A start byte 0xA5 opens a frame (and throws
// away an open one), an end byte 0x5A closes it; every frame inside a chunk is
// returned and a partial frame is kept for the next chunk. A frame that grows
// past the bound is dropped and the collector waits for the next start byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class FrameCollector {
public:
    // The largest frame a network link carries, start and end byte included.
    static constexpr size_t MAX_WIRE_FRAME = 131072;

    explicit FrameCollector(size_t maxFrame = MAX_WIRE_FRAME);

    // Appends each frame completed by this chunk (wire bytes from 0xA5 to 0x5A)
    // to `frames`; returns how many were appended.
    size_t feed(const uint8_t *data, size_t len, std::vector<std::vector<uint8_t>> &frames);
    // The same, handing each frame to `onFrame(const uint8_t *wire, size_t len)`
    // as it completes (valid only during the call).
    template <class OnFrame> size_t feed(const uint8_t *data, size_t len, OnFrame &&onFrame);
    void reset();

    bool inFrame() const { return inFrame_; }
    size_t pendingBytes() const { return buffer_.size(); }
    // Frames dropped because they passed the bound.
    size_t overlongDropped() const { return overlong_; }

private:
    // Scans from `i`; returns the index after a completed frame (then *done),
    // or len when the chunk is used up.
    size_t scan(const uint8_t *data, size_t len, size_t i, bool *done);

    size_t maxFrame_;
    bool inFrame_ = false;
    std::vector<uint8_t> buffer_;
    size_t overlong_ = 0;
};

template <class OnFrame> size_t FrameCollector::feed(const uint8_t *data, size_t len, OnFrame &&onFrame)
{
    size_t found = 0;
    size_t i = 0;
    while (i < len) {
        // Fast path: a whole frame inside the chunk goes out without a copy.
        if (!inFrame_) {
            const uint8_t *start = static_cast<const uint8_t *>(std::memchr(data + i, 0xA5, len - i));
            if (!start)
                break;
            const uint8_t *p = start + 1, *end = data + len;
            while (p < end && *p != 0xA5 && *p != 0x5A)
                ++p;
            if (p < end && *p == 0x5A && size_t(p - start) + 1 <= maxFrame_) {
                onFrame(start, size_t(p - start) + 1);
                ++found;
                i = size_t(p - data) + 1;
                continue;
            }
        }
        bool done = false;
        i = scan(data, len, i, &done);
        if (done) {
            onFrame(static_cast<const uint8_t *>(buffer_.data()), buffer_.size());
            buffer_.clear();
            ++found;
        }
    }
    return found;
}
