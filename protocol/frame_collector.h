#pragma once
// Rebuilds control frames from received chunks. Every link owns one per
// peer (TCP: per client socket). A start byte 0xA5 opens a frame (and throws
// away an open one), an end byte 0x5A closes it; every frame inside a chunk is
// returned and a partial frame is kept for the next chunk. A frame that grows
// past the bound is dropped and the collector waits for the next start byte.
//
// Each byte is looked at once: the search for the next start or end byte goes
// eight bytes at a time, and a frame that lies whole inside one chunk is
// handed on where it lies; only a frame that spans chunks is copied.
#include "protocol/byte_scan.h"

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
    // Takes bytes up to the end of the first frame they complete and hands
    // that frame to `onFrame`; returns how many bytes it took (all `len`
    // when no frame completes). A caller that must look at each frame before
    // the next is taken feeds the rest again.
    template <class OnFrame> size_t next(const uint8_t *data, size_t len, OnFrame &&onFrame);
    void reset();

    bool inFrame() const { return inFrame_; }
    size_t pendingBytes() const { return buffer_.size(); }
    // Frames dropped because they passed the bound.
    size_t overlongDropped() const { return overlong_; }

private:
    static constexpr uint8_t kStart = 0xA5;
    static constexpr uint8_t kEnd = 0x5A;

    // Drops the open frame, which passed the bound.
    void dropOverlong();

    size_t maxFrame_;
    bool inFrame_ = false;
    // The open frame's bytes from earlier chunks, start byte first.
    std::vector<uint8_t> buffer_;
    size_t overlong_ = 0;
};

template <class OnFrame> size_t FrameCollector::feed(const uint8_t *data, size_t len, OnFrame &&onFrame)
{
    size_t found = 0, at = 0;
    const auto counted = [&found, &onFrame](const uint8_t *wire, size_t n) {
        ++found;
        onFrame(wire, n);
    };
    while (at < len)
        at += next(data + at, len - at, counted);
    return found;
}

template <class OnFrame> size_t FrameCollector::next(const uint8_t *data, size_t len, OnFrame &&onFrame)
{
    // Where the open frame starts in `data`; none while its start came in an
    // earlier chunk (its bytes so far are in buffer_).
    const uint8_t *start = nullptr;
    size_t i = 0;
    for (;;) {
        if (!inFrame_) {
            const void *s = i < len ? std::memchr(data + i, kStart, len - i) : nullptr;
            if (!s)
                return len;
            start = static_cast<const uint8_t *>(s);
            inFrame_ = true;
            buffer_.clear();
            i = size_t(start - data) + 1;
            continue;
        }
        const size_t j = i + ByteScan::findEither(data + i, len - i, kStart, kEnd);
        // The frame's bytes so far, without the one at j.
        const size_t length = start ? size_t(data + j - start) : buffer_.size() + (j - i);
        if (length > maxFrame_ - 1) {
            dropOverlong();
            start = nullptr;
            i = j;
            continue;
        }
        if (j == len) {
            if (start)
                buffer_.assign(start, data + len);
            else
                buffer_.insert(buffer_.end(), data + i, data + len);
            return len;
        }
        if (data[j] == kStart) {
            // A new start discards what was collected.
            start = data + j;
            buffer_.clear();
            i = j + 1;
            continue;
        }
        inFrame_ = false;
        if (start) {
            onFrame(start, size_t(data + j - start) + 1);
        } else {
            buffer_.insert(buffer_.end(), data + i, data + j + 1);
            onFrame(static_cast<const uint8_t *>(buffer_.data()), buffer_.size());
            buffer_.clear();
        }
        return j + 1;
    }
}
