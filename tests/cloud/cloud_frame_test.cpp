// The "JXOC" frame: the decoder's results, the two builders, and the joining
// of a received byte stream into whole frames.
#include "cloud/cloud_frame_joiner.h"
#include "cloud/message_deal_cloud_4g.h"
#include "cloud/protocol_phy_cloud_4g.h"
#include "bounded_thread.h"
#include "cloud_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const cloudwire::Id kId{0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xA7, 0xB8, 0xC9, 0xD0, 0xE1};

uint32_t decode(const Bytes &b)
{
    protocol_phy_cloud_4g phy;
    return phy.data_from_cloud_4g(b.data(), uint32_t(b.size()));
}

TEST(CloudDecoder, ResultsFromAFreshDecoder)
{
    const Bytes empty = cloudwire::frame(0x0005, "", kId);
    const Bytes withBody = cloudwire::frame(0x0003, "{\"name\":\"reboot\"}\n", kId, 0x6655);
    Bytes extra = withBody;
    extra.push_back('x');
    Bytes badCrc = withBody;
    badCrc.back() ^= 0x01;
    Bytes longer = withBody;
    longer[20] = uint8_t(longer[20] + 1);
    longer[26] = cloudwire::xorOf(longer.data(), 26); // header check fixed, length wrong
    Bytes shorter = withBody;
    shorter[20] = uint8_t(shorter[20] - 1);
    shorter[26] = cloudwire::xorOf(shorter.data(), 26);

    struct Case {
        const char *what;
        Bytes chunk;
        uint32_t result;
    } cases[] = {
        {"header alone, body length 0 (CRC of nothing is 0)", empty, 2},
        {"26 bytes", Bytes(empty.begin(), empty.begin() + 26), 0},
        {"nothing", Bytes{}, 0},
        {"frame with body", withBody, 2},
        {"frame and one more byte", extra, 1},
        {"body changed", badCrc, 1},
        {"body length one too big", longer, 1},
        {"body length one too small", shorter, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(c.chunk), c.result) << c.what;

    // Any header byte from 6 to 25 changed without a new check byte: 1;
    // any of bytes 0..5 changed: 0.
    for (size_t i = 0; i < 26; ++i) {
        Bytes b = withBody;
        b[i] ^= 0x40;
        EXPECT_EQ(decode(b), i < 6 ? 0u : 1u) << "byte " << i;
    }
}

TEST(CloudDecoder, KeepsTheHeaderFieldsAndState)
{
    protocol_phy_cloud_4g phy;
    EXPECT_EQ(phy.state, 0);
    EXPECT_EQ(phy.body_length, 0);
    const std::string body = "{\"name\":\"queryProperty\"}\n";
    Bytes f = cloudwire::frame(0x0007, body);
    Bytes cut(f.begin(), f.end() - 3);
    // A header accepted, body not whole: state 1, the header's fields kept.
    EXPECT_EQ(phy.data_from_cloud_4g(cut.data(), uint32_t(cut.size())), 1u);
    EXPECT_EQ(phy.state, 1);
    EXPECT_EQ(phy.body_length, body.size());
    EXPECT_EQ(phy.body_crc, cloudwire::crc16Arc(reinterpret_cast<const uint8_t *>(body.data()), body.size()));
    // A frame whole in one chunk decodes to 2 whatever came before.
    EXPECT_EQ(phy.data_from_cloud_4g(f.data(), uint32_t(f.size())), 2u);
    EXPECT_EQ(phy.state, 0);
}

class CloudBuilders : public CloudFixture {};

TEST_F(CloudBuilders, OriginatedFrameCarriesTheDeviceIdentity)
{
    g_4G_property.write(25, kId.data(), kId.size());
    uint8_t out[64];
    std::fill(std::begin(out), std::end(out), 0xEE);
    EXPECT_EQ(handler.Cloud_MSG_ACK(out, "{}\n", 0x8001), 30);
    const Bytes expected{0x4A, 0x58, 0x4F, 0x43, 0x1B, 0x01, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xA7, 0xB8,
                         0xC9, 0xD0, 0xE1, 0x00, 0x00, 0x03, 0x00, 0x01, 0x80, 0xD1, 0x4E, 0xE9, 0x7B, 0x7D, 0x0A};
    EXPECT_EQ(Bytes(out, out + 30), expected);
    EXPECT_EQ(Bytes(out, out + 30), cloudwire::frame(0x8001, "{}\n", kId));
}

TEST_F(CloudBuilders, ReplyKeepsTheRequestHeaderAndFlipsBit15)
{
    const cloudwire::Id id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string replyBody = "{\"name\":\"x\",\"output\":\"\"}\n";
    for (uint16_t command : {uint16_t(0x0003), uint16_t(0x8005)}) {
        Bytes frame = cloudwire::frame(command, "{\"name\":\"something longer than the reply\"}\n", id, 0x6655);
        frame.resize(64, 0);
        std::copy(replyBody.begin(), replyBody.end(), frame.begin() + 27);
        const uint16_t n = handler.msg_to_cloud(frame.data(), uint16_t(replyBody.size()));
        ASSERT_EQ(n, replyBody.size() + 27);
        const cloudwire::Frame reply{Bytes(frame.begin(), frame.begin() + n)};
        EXPECT_EQ(reply.command(), uint16_t(command ^ 0x8000));
        EXPECT_EQ(reply.id(), id);
        EXPECT_EQ(reply.reserved(), 0x6655);
        EXPECT_EQ(reply.bodyLength(), replyBody.size());
        EXPECT_TRUE(reply.headerOk());
        EXPECT_TRUE(reply.crcOk());
        EXPECT_EQ(reply.body(), replyBody);
    }
}

// --- joining a stream -----------------------------------------------------

struct Joined {
    std::vector<std::string> bodies;
    uint32_t lastResult = 0;
};

Joined joinChunks(const std::vector<Bytes> &chunks, CloudFrameJoiner *keep = nullptr)
{
    protocol_phy_cloud_4g phy;
    CloudFrameJoiner own(phy);
    CloudFrameJoiner &joiner = keep ? *keep : own;
    Joined out;
    for (const Bytes &c : chunks) {
        out.lastResult = joiner.push(c.data(), uint32_t(c.size()), [&](const uint8_t *f, uint32_t n) {
            out.bodies.push_back(cloudwire::Frame{Bytes(f, f + n)}.body());
        });
        EXPECT_LT(joiner.buffered(), CloudFrameJoiner::CAPACITY);
    }
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<Bytes> pieces(const Bytes &b, size_t size)
{
    std::vector<Bytes> out;
    for (size_t i = 0; i < b.size(); i += size)
        out.emplace_back(b.begin() + long(i), b.begin() + long(std::min(b.size(), i + size)));
    return out;
}

const Bytes kA = cloudwire::frame(1, "{\"name\":\"a\"}\n");
const Bytes kB = cloudwire::frame(2, "{\"name\":\"bb\"}\n");
const Bytes kC = cloudwire::frame(3, "");
const std::vector<std::string> kABC{"{\"name\":\"a\"}\n", "{\"name\":\"bb\"}\n", ""};

TEST(CloudFrameJoiner, EveryFrameOnceInOrderHoweverTheStreamIsCut)
{
    const Bytes stream = cat({kA, kB, kC});
    EXPECT_EQ(joinChunks({kA, kB, kC}).bodies, kABC);
    EXPECT_EQ(joinChunks({stream}).bodies, kABC);
    EXPECT_EQ(joinChunks(pieces(stream, 1)).bodies, kABC);
    EXPECT_EQ(joinChunks(pieces(stream, 7)).bodies, kABC);
    // Two chunks, cut at every place.
    for (size_t cut = 1; cut < stream.size(); ++cut)
        EXPECT_EQ(joinChunks({Bytes(stream.begin(), stream.begin() + long(cut)),
                              Bytes(stream.begin() + long(cut), stream.end())})
                      .bodies,
                  kABC)
            << "cut at " << cut;
}

TEST(CloudFrameJoiner, BadBytesAreSkippedAndTheNextFrameFound)
{
    Bytes badCheck = kB;
    badCheck[26] ^= 0xFF;
    Bytes badCrc = kB;
    badCrc.back() ^= 0x01;
    const std::string text = "JXO garbage JX\x1b\x01 JXOC";
    const Bytes noise(text.begin(), text.end());
    struct Case {
        const char *what;
        Bytes stream;
        std::vector<std::string> bodies;
    } cases[] = {
        {"noise before and between", cat({noise, kA, noise, kC}), {kABC[0], kABC[2]}},
        {"bad check byte: one byte dropped, the search goes on", cat({badCheck, kA}), {kABC[0]}},
        {"a bad header right before a good one", cat({Bytes(badCheck.begin(), badCheck.begin() + 27), kA}), {kABC[0]}},
        {"bad body CRC drops that frame only", cat({badCrc, kA, kC}), {kABC[0], kABC[2]}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(joinChunks({c.stream}).bodies, c.bodies) << c.what;
        EXPECT_EQ(joinChunks(pieces(c.stream, 1)).bodies, c.bodies) << c.what << " (byte by byte)";
    }
}

TEST(CloudFrameJoiner, ResultOfEachChunkAlone)
{
    EXPECT_EQ(joinChunks({kA}).lastResult, 2u);
    EXPECT_EQ(joinChunks({cat({kA, kB})}).lastResult, 1u); // two frames: not one frame alone
    EXPECT_EQ(joinChunks({Bytes(kA.begin(), kA.begin() + 10)}).lastResult, 0u);
}

TEST(CloudFrameJoiner, AHeaderWhoseBodyNeverComesDoesNotHoldUpLaterFrames)
{
    // A header announcing 65535 body bytes, then a few of them.
    Bytes header = cloudwire::frame(9, "");
    header[20] = 0xFF;
    header[21] = 0xFF;
    header[26] = cloudwire::xorOf(header.data(), 26);
    header.insert(header.end(), 100, 'z');
    protocol_phy_cloud_4g phy;
    CloudFrameJoiner joiner(phy);
    EXPECT_TRUE(joinChunks({header}, &joiner).bodies.empty());
    EXPECT_EQ(joiner.buffered(), header.size());
    // The next frame, whole in its own chunk, is handled; the waiting header is dropped.
    EXPECT_EQ(joinChunks({kA}, &joiner).bodies, std::vector<std::string>{kABC[0]});
    EXPECT_EQ(joiner.buffered(), 0u);
}

TEST(CloudFrameJoiner, StaysBoundedUnderEndlessBytes)
{
    // 64 KiB of bytes that never form a frame, in pieces as TCP hands them over.
    Bytes noise(65536);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 131 + 7);
    // A header announcing the largest body, and more than that many bytes
    // after it.
    Bytes header = cloudwire::frame(9, "");
    header[20] = 0xFF;
    header[21] = 0xFF;
    header[26] = cloudwire::xorOf(header.data(), 26);
    // A joiner that kept what it cannot use would have no room left and take
    // nothing more for good: the joining runs against a limit.
    Joined fromNoise, fromOverlong, fromSplit;
    BoundedThread joining([&] {
        protocol_phy_cloud_4g phy;
        CloudFrameJoiner joiner(phy);
        fromNoise = joinChunks(pieces(noise, 1400), &joiner);
        fromOverlong = joinChunks({cat({header, Bytes(70000, 'q')})}, &joiner);
        fromSplit = joinChunks({Bytes(kB.begin(), kB.begin() + 20), Bytes(kB.begin() + 20, kB.end())}, &joiner);
    });
    ASSERT_TRUE(joining.endsWithin(5000)) << "the joiner took no more bytes";
    EXPECT_TRUE(fromNoise.bodies.empty());
    // The overlong frame is cut off at its announced length and dropped (its
    // CRC fails); a frame split over the next two chunks is whole again.
    EXPECT_TRUE(fromOverlong.bodies.empty());
    EXPECT_EQ(fromSplit.bodies, std::vector<std::string>{kABC[1]});
}

} // namespace
