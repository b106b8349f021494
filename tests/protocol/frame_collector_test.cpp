#include "protocol/frame_collector.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

Frames feedAll(FrameCollector &c, const Bytes &chunk)
{
    Frames out;
    c.feed(chunk.data(), chunk.size(), out);
    return out;
}

const Bytes kFrameA{0xA5, 0x01, 0x02, 0x03, 0x5A};
const Bytes kFrameB{0xA5, 0x11, 0xA6, 0x01, 0x5A};

TEST(FrameCollector, FindsEveryFrameInOneChunk)
{
    FrameCollector c;
    Bytes chunk{0x00, 0x5A};
    chunk.insert(chunk.end(), kFrameA.begin(), kFrameA.end());
    chunk.push_back(0x77);
    chunk.insert(chunk.end(), kFrameB.begin(), kFrameB.end());
    chunk.insert(chunk.end(), kFrameA.begin(), kFrameA.end());
    EXPECT_EQ(feedAll(c, chunk), (Frames{kFrameA, kFrameB, kFrameA}));
    EXPECT_FALSE(c.inFrame());
}

TEST(FrameCollector, KeepsPartialFrameAcrossChunksAtEveryBoundary)
{
    Bytes stream = kFrameA;
    stream.insert(stream.end(), kFrameB.begin(), kFrameB.end());
    for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
        for (size_t cut2 = cut1; cut2 <= stream.size(); ++cut2) {
            FrameCollector c;
            Frames got;
            c.feed(stream.data(), cut1, got);
            c.feed(stream.data() + cut1, cut2 - cut1, got);
            c.feed(stream.data() + cut2, stream.size() - cut2, got);
            ASSERT_EQ(got, (Frames{kFrameA, kFrameB})) << cut1 << "," << cut2;
        }
    }
}

TEST(FrameCollector, ByteByByteDelivery)
{
    FrameCollector c;
    Frames got;
    for (uint8_t b : kFrameB)
        c.feed(&b, 1, got);
    EXPECT_EQ(got, Frames{kFrameB});
}

TEST(FrameCollector, NewStartDiscardsOpenFrame)
{
    FrameCollector c;
    EXPECT_TRUE(feedAll(c, {0xA5, 0x09, 0x09}).empty());
    EXPECT_TRUE(c.inFrame());
    EXPECT_EQ(feedAll(c, kFrameA), Frames{kFrameA});
}

TEST(FrameCollector, StrayEndOutsideFrameIsIgnored)
{
    FrameCollector c;
    EXPECT_TRUE(feedAll(c, {0x5A, 0x01, 0x5A}).empty());
    EXPECT_FALSE(c.inFrame());
    EXPECT_EQ(c.pendingBytes(), 0u);
}

TEST(FrameCollector, OverlongFrameIsDroppedAndCollectorRecovers)
{
    FrameCollector c(16);
    Bytes big{0xA5};
    big.insert(big.end(), 40, 0x33);
    EXPECT_TRUE(feedAll(c, big).empty());
    EXPECT_EQ(c.overlongDropped(), 1u);
    EXPECT_LE(c.pendingBytes(), 16u);
    // The tail of the dropped frame ends with an end byte: no frame from it.
    EXPECT_TRUE(feedAll(c, {0x33, 0x33, 0x5A}).empty());
    EXPECT_EQ(feedAll(c, kFrameA), Frames{kFrameA});
}

TEST(FrameCollector, FrameExactlyAtTheBoundIsKept)
{
    FrameCollector c(8);
    const Bytes f{0xA5, 1, 2, 3, 4, 5, 6, 0x5A};
    EXPECT_EQ(feedAll(c, f), Frames{f});
    const Bytes g{0xA5, 1, 2, 3, 4, 5, 6, 7, 0x5A};
    EXPECT_TRUE(feedAll(c, g).empty());
    EXPECT_EQ(c.overlongDropped(), 1u);
}

TEST(FrameCollector, RandomChunkingGivesSameFramesAsOneChunk)
{
    std::mt19937 rng(7);
    Bytes stream;
    for (int i = 0; i < 300; ++i)
        stream.push_back(uint8_t(rng() % 3 == 0 ? (rng() % 2 ? 0xA5 : 0x5A) : rng()));
    FrameCollector whole;
    const Frames expected = feedAll(whole, stream);
    for (int round = 0; round < 50; ++round) {
        FrameCollector c;
        Frames got;
        size_t i = 0;
        while (i < stream.size()) {
            const size_t n = std::min(stream.size() - i, size_t(1 + rng() % 9));
            c.feed(stream.data() + i, n, got);
            i += n;
        }
        ASSERT_EQ(got, expected);
    }
}

} // namespace
