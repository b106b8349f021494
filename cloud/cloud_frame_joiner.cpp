/*
 * push first gives the chunk alone to the decoder. A result of 2 means the chunk is one whole
 * valid frame: the buffer is dropped and the chunk is delivered directly. Otherwise the chunk is
 * appended in slices that fit CAPACITY. After each slice, extract scans the buffer, hands on every
 * complete frame that decodes to 2, and erases what it consumed.
 */
#include "cloud/cloud_frame_joiner.h"

#include <algorithm>
#include <cstring>

CloudFrameJoiner::CloudFrameJoiner(protocol_phy_cloud_4g &phy) : phy_(phy) { buffer_.reserve(CAPACITY); }

uint32_t CloudFrameJoiner::push(const uint8_t *data, uint32_t length, const FrameHandler &onFrame)
{
    const uint32_t alone = phy_.data_from_cloud_4g(data, length);
    if (alone == 2) {
        buffer_.clear();
        onFrame(data, length);
        return alone;
    }
    // After extract() the buffer always holds less than CAPACITY bytes, so
    // every round takes at least one byte of the chunk.
    uint32_t used = 0;
    while (used < length) {
        // The slice is the smaller of the rest of the chunk and the free room: with 65000 of 65562
        // bytes buffered and a 1000-byte chunk, 562 go in, then 438 after extract.
        const uint32_t take = std::min<uint32_t>(length - used, CAPACITY - uint32_t(buffer_.size()));
        buffer_.insert(buffer_.end(), data + used, data + used + take);
        used += take;
        extract(onFrame);
    }
    return alone;
}

void CloudFrameJoiner::extract(const FrameHandler &onFrame)
{
    const uint32_t header = protocol_phy_cloud_4g::HEADER_SIZE;
    const uint8_t *b = buffer_.data();
    const size_t size = buffer_.size();
    size_t pos = 0;
    while (pos < size) {
        const size_t avail = size - pos;
        // A tail shorter than START is kept only while it matches START's first bytes; otherwise
        // the scan moves on one byte.
        if (avail < sizeof protocol_phy_cloud_4g::START) {
            // Keep a tail that may still grow into a header start.
            if (std::memcmp(b + pos, protocol_phy_cloud_4g::START, avail) != 0) {
                ++pos;
                continue;
            }
            break;
        }
        if (!protocol_phy_cloud_4g::headerStart(b + pos)) {
            // Skips straight to the next 'J', START's first byte, instead of testing every
            // position.
            const void *next = std::memchr(b + pos + 1, 'J', size - pos - 1);
            pos = next ? size_t(static_cast<const uint8_t *>(next) - b) : size;
            continue;
        }
        if (avail < header)
            break;
        if (!protocol_phy_cloud_4g::headerCheckOk(b + pos)) {
            ++pos;
            continue;
        }
        const uint32_t frame = header + protocol_phy_cloud_4g::bodyLength(b + pos);
        if (avail < frame)
            break;
        // A frame whose decoder result is not 2 is still consumed whole, so one bad body costs
        // exactly its frame.
        if (phy_.data_from_cloud_4g(b + pos, frame) == 2)
            onFrame(b + pos, frame);
        pos += frame;
    }
    // Everything before pos was consumed or dropped; what stays begins at a possible header.
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(pos));
}
