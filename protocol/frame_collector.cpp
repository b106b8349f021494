/*
 * Out-of-line members of the collector: the bounded constructor, the state reset, the overlong
 * drop and a feed that copies each completed frame into a vector.
 */
#include "protocol/frame_collector.h"

#include <algorithm>

// At least 2, so that a start and an end byte fit and maxFrame_ - 1 in next() cannot wrap. A
// request of 0 gives 2.
FrameCollector::FrameCollector(size_t maxFrame) : maxFrame_(std::max<size_t>(maxFrame, 2)) {}

void FrameCollector::reset()
{
    inFrame_ = false;
    buffer_.clear();
}

void FrameCollector::dropOverlong()
{
    ++overlong_;
    reset();
}

size_t FrameCollector::feed(const uint8_t *data, size_t len, std::vector<std::vector<uint8_t>> &frames)
{
    return feed(data, len, [&frames](const uint8_t *wire, size_t n) { frames.emplace_back(wire, wire + n); });
}
