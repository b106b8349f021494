#pragma once
// Rebuilds control frames from received chunks. Every link owns one per
// peer (TCP: per client socket). A start byte 0xA5 opens a frame (and throws
// away an open one), an end byte 0x5A closes it; every frame inside a chunk is
// returned and a partial frame is kept for the next chunk. A frame that grows
// past the bound is dropped and the collector waits for the next start byte.
#include <cstddef>
#include <cstdint>
#include <vector>

class FrameCollector {
public:
    // The largest frame a network link carries, start and end byte included.
    static constexpr size_t MAX_WIRE_FRAME = 131072;

    explicit FrameCollector(size_t maxFrame = MAX_WIRE_FRAME);

    // Appends each frame completed by this chunk (wire bytes from 0xA5 to 0x5A)
    // to `frames`; returns how many were appended.
    size_t feed(const uint8_t *data, size_t len, std::vector<std::vector<uint8_t>> &frames);
    void reset();

    bool inFrame() const { return inFrame_; }
    size_t pendingBytes() const { return buffer_.size(); }
    // Frames dropped because they passed the bound.
    size_t overlongDropped() const { return overlong_; }

private:
    size_t maxFrame_;
    bool inFrame_ = false;
    std::vector<uint8_t> buffer_;
    size_t overlong_ = 0;
};
