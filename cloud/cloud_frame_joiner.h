#pragma once
// Joins the cloud link's received chunks into whole "JXOC" frames. TCP hands
// over a byte stream: a frame may arrive split over several chunks, and one
// chunk may carry several frames. The joiner keeps what it has not used yet
// in a buffer bounded by the largest frame (27 + 65535 bytes) and hands every
// whole, valid frame on in arrival order:
// - it looks for a header start ("JXOC", 27, 1); bytes before one are dropped;
// - a header whose check byte is wrong drops one byte, and the search goes on;
// - once header and body are in, a body whose CRC is wrong drops the frame;
// - a chunk that by itself is exactly one valid frame is handed on as it is,
//   and what was waiting for more bytes before it is dropped (a header whose
//   body never comes cannot hold up later frames).
#include "cloud/protocol_phy_cloud_4g.h"

#include <cstdint>
#include <functional>
#include <vector>

class CloudFrameJoiner {
public:
    static constexpr uint32_t CAPACITY = protocol_phy_cloud_4g::MAX_FRAME;
    using FrameHandler = std::function<void(const uint8_t *frame, uint32_t length)>;

    // `phy` checks the frames; it is the link's decoder.
    explicit CloudFrameJoiner(protocol_phy_cloud_4g &phy);

    // Adds one received chunk and calls `onFrame` for each frame it completes.
    // Returns the decoder's result for the chunk taken alone (0, 1 or 2).
    uint32_t push(const uint8_t *data, uint32_t length, const FrameHandler &onFrame);

    // Bytes kept for a frame still incomplete (never more than CAPACITY - 1).
    uint32_t buffered() const { return uint32_t(buffer_.size()); }
    void clear() { buffer_.clear(); }

private:
    void extract(const FrameHandler &onFrame);

    protocol_phy_cloud_4g &phy_;
    std::vector<uint8_t> buffer_;
};
