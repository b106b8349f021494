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

// Random streams cut into random chunks: the same frames, in the same order,
// and the same count of dropped frames as the rules read byte by byte. Each
// row draws its bounds, stream lengths, spacing of start and end bytes and
// chunk lengths from its own ranges: small ones thick with start and end
// bytes, and long frames up to the network links' bound cut into chunks of
// up to 64 KiB, whose last pieces (after a TCP read of an upload block) are
// many kilobytes long.
struct ChunkingCase {
    const char *name;
    int rounds;
    size_t minBound, maxBound;
    size_t maxStream;
    unsigned minSpacing, maxSpacing;
    size_t maxChunk;
};

const ChunkingCase kChunkingCases[] = {
    {"small frames, tiny chunks", 200, 2, 61, 2000, 2, 61, 9},
    {"small frames, chunks to 300 bytes", 200, 2, 61, 2000, 2, 61, 300},
    {"long frames, chunks to 64 KiB", 24, FrameCollector::MAX_WIRE_FRAME - 8, FrameCollector::MAX_WIRE_FRAME,
     640 * 1024, 4 * 1024, 96 * 1024, 64 * 1024},
    {"long frames, chunks to 8 KiB", 24, 16 * 1024, FrameCollector::MAX_WIRE_FRAME, 320 * 1024, 2 * 1024,
     48 * 1024, 8 * 1024},
    {"frames around the bound, one chunk or two", 24, FrameCollector::MAX_WIRE_FRAME,
     FrameCollector::MAX_WIRE_FRAME, 400 * 1024, 100 * 1024, 160 * 1024, 200 * 1024},
};

// A stream whose start and end bytes lie about `spacing` bytes apart.
Bytes randomStream(std::mt19937 &rng, size_t length, unsigned spacing)
{
    Bytes stream(length);
    for (auto &b : stream) {
        b = uint8_t(rng());
        if (b == 0xA5 || b == 0x5A)
            b = 0x33;
        if (rng() % spacing == 0)
            b = rng() % 2 ? 0xA5 : 0x5A;
    }
    return stream;
}

TEST(FrameCollector, MatchesTheRulesReadByteByByteUnderAnyChunking)
{
    std::mt19937 rng(11);
    const auto within = [&rng](size_t low, size_t high) { return low + rng() % (high - low + 1); };
    for (const ChunkingCase &row : kChunkingCases) {
        size_t longestPiece = 0;
        for (int round = 0; round < row.rounds; ++round) {
            const size_t bound = within(row.minBound, row.maxBound);
            const Bytes stream =
                randomStream(rng, within(0, row.maxStream), unsigned(within(row.minSpacing, row.maxSpacing)));
            frame_rules::Collector rules(bound);
            Frames expected;
            rules.feed(stream.data(), stream.size(), expected);
            FrameCollector c(bound);
            Frames got;
            for (size_t i = 0; i < stream.size();) {
                const size_t n = std::min(stream.size() - i, within(1, row.maxChunk));
                c.feed(stream.data() + i, n, got);
                i += n;
                longestPiece = std::max(longestPiece, n);
            }
            ASSERT_EQ(got.size(), expected.size()) << row.name << ", round " << round;
            for (size_t f = 0; f < got.size(); ++f)
                ASSERT_TRUE(got[f] == expected[f]) << row.name << ", round " << round << ", frame " << f << " of "
                                                   << expected[f].size() << " bytes";
            ASSERT_EQ(c.overlongDropped(), rules.overlong) << row.name << ", round " << round;
        }
        // The row reached the chunk sizes it is there for.
        EXPECT_GT(longestPiece, row.maxChunk / 2) << row.name;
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
