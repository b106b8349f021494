#include "protocol/frame_collector.h"

#include "frame_rules.h"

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

// Streams thick with start and end bytes, cut into random chunks, through a
// small bound: the same frames, in the same order, and the same count of
// dropped frames as the rules read byte by byte.
TEST(FrameCollector, MatchesTheRulesReadByteByByteUnderAnyChunking)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        const size_t bound = 2 + rng() % 60;
        Bytes stream(rng() % 2000);
        const unsigned density = 2 + rng() % 60;
        for (auto &b : stream)
            b = rng() % density == 0 ? (rng() % 2 ? 0xA5 : 0x5A) : uint8_t(rng());
        frame_rules::Collector rules(bound);
        Frames expected;
        rules.feed(stream.data(), stream.size(), expected);
        FrameCollector c(bound);
        Frames got;
        for (size_t i = 0; i < stream.size();) {
            const size_t n = std::min(stream.size() - i, size_t(1 + rng() % (round % 2 ? 9 : 300)));
            c.feed(stream.data() + i, n, got);
            i += n;
        }
        ASSERT_EQ(got, expected) << "round " << round;
        ASSERT_EQ(c.overlongDropped(), rules.overlong) << "round " << round;
    }
}

// next() takes bytes through the end of the first frame they complete, so a
// caller can look at each frame before the next is taken.
TEST(FrameCollector, NextTakesOneFrameAtATime)
{
    FrameCollector c;
    Bytes stream{0x00, 0x5A};
    stream.insert(stream.end(), kFrameA.begin(), kFrameA.end());
    stream.insert(stream.end(), kFrameB.begin(), kFrameB.end());
    stream.insert(stream.end(), {0x77, 0xA5, 0x01});
    Frames got;
    const auto keep = [&got](const uint8_t *wire, size_t n) { got.emplace_back(wire, wire + n); };
    EXPECT_EQ(c.next(stream.data(), stream.size(), keep), 2 + kFrameA.size());
    EXPECT_EQ(got, Frames{kFrameA});
    const size_t at = 2 + kFrameA.size();
    EXPECT_EQ(c.next(stream.data() + at, stream.size() - at, keep), kFrameB.size());
    EXPECT_EQ(got, (Frames{kFrameA, kFrameB}));
    const size_t rest = at + kFrameB.size();
    EXPECT_EQ(c.next(stream.data() + rest, stream.size() - rest, keep), stream.size() - rest);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(c.inFrame());
    EXPECT_EQ(c.pendingBytes(), 2u);
}

// A frame that lies whole inside a chunk is handed on where it lies; one that
// spans chunks comes from the collector's own copy.
TEST(FrameCollector, AFrameInsideOneChunkIsHandedOnWithoutACopy)
{
    Bytes chunk{0x11, 0xA5, 0x22};
    chunk.insert(chunk.end(), kFrameB.begin(), kFrameB.end());
    FrameCollector c;
    std::vector<const uint8_t *> where;
    c.feed(chunk.data(), chunk.size(), [&where](const uint8_t *wire, size_t) { where.push_back(wire); });
    ASSERT_EQ(where.size(), 1u);
    EXPECT_EQ(where[0], chunk.data() + 3);
    where.clear();
    c.feed(kFrameA.data(), 2, [&where](const uint8_t *wire, size_t) { where.push_back(wire); });
    c.feed(kFrameA.data() + 2, kFrameA.size() - 2, [&where](const uint8_t *wire, size_t) { where.push_back(wire); });
    ASSERT_EQ(where.size(), 1u);
    EXPECT_TRUE(where[0] < kFrameA.data() || where[0] >= kFrameA.data() + kFrameA.size());
}

} // namespace
