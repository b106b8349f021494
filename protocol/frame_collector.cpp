#include "protocol/frame_collector.h"

#include <algorithm>
#include <cstring>

FrameCollector::FrameCollector(size_t maxFrame) : maxFrame_(std::max<size_t>(maxFrame, 2)) {}

void FrameCollector::reset()
{
    inFrame_ = false;
    buffer_.clear();
}

size_t FrameCollector::feed(const uint8_t *data, size_t len, std::vector<std::vector<uint8_t>> &frames)
{
    return feed(data, len, [&frames](const uint8_t *wire, size_t n) { frames.emplace_back(wire, wire + n); });
}

size_t FrameCollector::scan(const uint8_t *data, size_t len, size_t i, bool *done)
{
    *done = false;
    while (i < len) {
        if (!inFrame_) {
            const void *start = std::memchr(data + i, 0xA5, len - i);
            if (!start)
                return len;
            i = static_cast<size_t>(static_cast<const uint8_t *>(start) - data);
            inFrame_ = true;
            buffer_.clear();
            buffer_.push_back(0xA5);
            ++i;
            continue;
        }
        // Inside a frame: copy up to the next start or end byte in one go.
        size_t j = i;
        while (j < len && data[j] != 0xA5 && data[j] != 0x5A)
            ++j;
        if (buffer_.size() + (j - i) > maxFrame_ - 1) {
            ++overlong_;
            reset();
            i = j;
            continue;
        }
        buffer_.insert(buffer_.end(), data + i, data + j);
        i = j;
        if (i >= len)
            return len;
        if (data[i] == 0xA5) {
            // A new start discards what was collected.
            buffer_.clear();
            buffer_.push_back(0xA5);
            ++i;
            continue;
        }
        buffer_.push_back(0x5A);
        inFrame_ = false;
        *done = true;
        return i + 1;
    }
    return len;
}
