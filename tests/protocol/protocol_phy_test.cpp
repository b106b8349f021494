/*
 * Tests the frame codec: decoding wire bytes against fixed vectors and a byte-by-byte reference,
 * encoding reserved bytes, round trips of random frames, the header swap, building replies,
 * XOR-checked decoding and the pass-through test on addresses. Each test makes its own
 * protocol_phy, so no state carries between them. The vectors fix the rules: 0xA5 starts or
 * restarts a frame, 0x5A ends it, and 0xA6/0x5B followed by 0x01 or 0x02 stand for a reserved
 * byte.
 */
#include "protocol/protocol_phy.h"

#include "core/utils.h"
#include "frame_rules.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One decoding vector: `plain` is what the bytes of `wire` must decode to, and `done` is the flag
// expected (1 once an end byte was met, 0 otherwise).
struct UnescapeCase {
    const char *name;
    Bytes wire;
    Bytes plain;
    uint8_t done;
};

class UnescapeTest : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeTest, DecodesWireBytes)
{
    const UnescapeCase &c = GetParam();
    protocol_phy phy;
    // One byte more than the input, filled with 0xEE, so a write past the returned count would
    // show up in `out` only if resized longer.
    Bytes out(c.wire.size() + 1, 0xEE);
    // Preset to neither 0 nor 1, so the decoder must write the flag on every path.
    uint8_t done = 7;
    const uint32_t n = phy.data_transf_meaning(c.wire.data(), out.data(), uint32_t(c.wire.size()), &done);
    out.resize(n);
    EXPECT_EQ(out, c.plain);
    EXPECT_EQ(done, c.done);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, UnescapeTest,
    ::testing::Values(
        UnescapeCase{"second_start_discards", {0xA5, 0x11, 0xA5, 0x22, 0x33, 0x5A}, {0x22, 0x33}, 1},
        UnescapeCase{"double_escape_keeps_second", {0xA5, 0xA6, 0xA6, 0x01, 0x5A}, {0xA6}, 1},
        UnescapeCase{"escape_then_other_byte", {0xA5, 0xA6, 0x33, 0x5A}, {0x33}, 1},
        UnescapeCase{"all_four_pairs", {0xA5, 0xA6, 0x02, 0xA6, 0x01, 0x5B, 0x02, 0x5B, 0x01, 0x5A}, {0xA5, 0xA6, 0x5A, 0x5B}, 1},
        UnescapeCase{"plain_01_02", {0xA5, 0x01, 0x02, 0x5A}, {0x01, 0x02}, 1},
        UnescapeCase{"bytes_after_end_ignored", {0xA5, 0x10, 0x5A, 0xA5, 0x20, 0x5A}, {0x10}, 1},
        UnescapeCase{"no_end_byte", {0xA5, 0x10, 0x20}, {0x10, 0x20}, 0},
        UnescapeCase{"end_byte_before_start_skipped", {0x01, 0x02, 0x5A, 0xA5, 0x44, 0x5A}, {0x44}, 1},
        UnescapeCase{"empty_frame", {0xA5, 0x5A}, {}, 1},
        UnescapeCase{"escape_last_byte_dropped", {0xA5, 0x10, 0xA6}, {0x10}, 0},
        UnescapeCase{"escape_then_start", {0xA5, 0x10, 0x5B, 0xA5, 0x11, 0x5A}, {0x11}, 1},
        UnescapeCase{"escape_then_end", {0xA5, 0x10, 0xA6, 0x5A, 0x20}, {0x10}, 1},
        UnescapeCase{"end_escape_then_other_byte", {0xA5, 0x5B, 0x03, 0x04, 0x5A}, {0x03, 0x04}, 1},
        UnescapeCase{"pair_across_a_word", {0xA5, 1, 2, 3, 4, 5, 6, 0xA6, 0x02, 7, 0x5A}, {1, 2, 3, 4, 5, 6, 0xA5, 7}, 1},
        UnescapeCase{"no_start_byte", {0x10, 0x20, 0x5A}, {}, 0}),
    [](const ::testing::TestParamInfo<UnescapeCase> &info) { return std::string(info.param.name); });

TEST(ProtocolPhy, EscapeOfEmptyInputIsLeadInAndEnd)
{
    protocol_phy phy;
    uint8_t out[8];
    uint8_t flag = 9;
    // The four bytes are the three start bytes and the end byte; with no input, the input pointer
    // is never read.
    ASSERT_EQ(phy.data_re_transf_meaning(out, nullptr, 0, &flag), 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xA5, 0xA5, 0xA5, 0x5A}));
    EXPECT_EQ(flag, 0);
}

TEST(ProtocolPhy, EscapeReplacesReservedBytes)
{
    protocol_phy phy;
    const Bytes in{0x00, 0xA5, 0xA6, 0x5A, 0x5B, 0x01};
    // Each input byte becomes at most two wire bytes, plus three start bytes and one end byte, so
    // 2n+4 always suffices.
    Bytes out(2 * in.size() + 4);
    uint8_t flag = 0;
    out.resize(phy.data_re_transf_meaning(out.data(), in.data(), uint32_t(in.size()), &flag));
    // 0xA5 -> A6 02, 0xA6 -> A6 01, 0x5A -> 5B 02, 0x5B -> 5B 01; 0x00 and 0x01 pass unchanged.
    EXPECT_EQ(out, (Bytes{0xA5, 0xA5, 0xA5, 0x00, 0xA6, 0x02, 0xA6, 0x01, 0x5B, 0x02, 0x5B, 0x01, 0x01, 0x5A}));
}

TEST(ProtocolPhy, EscapeAndUnescapeRoundTripRandomFrames)
{
    std::mt19937 rng(42);
    protocol_phy phy;
    for (int round = 0; round < 200; ++round) {
        Bytes in(rng() % 300);
        for (auto &b : in)
            b = uint8_t(rng() % 4 == 0 ? (0xA5 + rng() % 2) : rng());
        Bytes wire(2 * in.size() + 4);
        uint8_t flag = 0;
        wire.resize(phy.data_re_transf_meaning(wire.data(), in.data(), uint32_t(in.size()), &flag));
        Bytes back(wire.size());
        uint8_t done = 0;
        back.resize(phy.data_transf_meaning(wire.data(), back.data(), uint32_t(wire.size()), &done));
        // The three leading start bytes each restart decoding, so only the last one opens the
        // frame.
        ASSERT_EQ(done, 1);
        ASSERT_EQ(back, in);
    }
}

// Streams thick with reserved bytes, of every short length and some long
// ones, at every alignment: the codec gives what the rules read byte by byte
// give, and writes no byte past the count it returns.
TEST(ProtocolPhy, UnescapeMatchesTheRulesReadByteByByte)
{
    std::mt19937 rng(5);
    const uint8_t reserved[] = {0xA5, 0xA6, 0x5A, 0x5B, 0x01, 0x02};
    protocol_phy phy;
    for (int round = 0; round < 4000; ++round) {
        const size_t len = round < 2000 ? size_t(round % 70) : size_t(rng() % 3000);
        const unsigned density = 1 + rng() % 40; // one byte in `density` is reserved or a code
        // Starting the wire up to seven bytes into the buffer tests unaligned reads.
        const size_t shift = rng() % 8;
        Bytes buffer(shift + len);
        for (size_t i = shift; i < buffer.size(); ++i)
            buffer[i] = rng() % density == 0 ? reserved[rng() % 6] : uint8_t(rng());
        // Half the streams begin with a start byte, so many decode real frames instead of skipping
        // to the first 0xA5.
        if (len > 0 && rng() % 2)
            buffer[shift] = 0xA5;
        const uint8_t *wire = buffer.data() + shift;
        Bytes expected(len), got(len + 16, 0xEE);
        uint8_t expectedDone = 9, done = 9;
        expected.resize(frame_rules::unescape(wire, expected.data(), uint32_t(len), &expectedDone));
        const uint32_t n = phy.data_transf_meaning(wire, got.data(), uint32_t(len), &done);
        ASSERT_EQ(Bytes(got.begin(), got.begin() + n), expected) << "round " << round;
        ASSERT_EQ(done, expectedDone) << "round " << round;
        ASSERT_EQ(got[len], 0xEE) << "wrote past the input's length, round " << round;
    }
}

TEST(ProtocolPhy, SwapHeadExchangesAddresses)
{
    uint8_t f[4] = {0x00, 0xF1, 0x10, 0xF0};
    protocol_phy::swap_phy_head(f);
    EXPECT_EQ(Bytes(f, f + 4), (Bytes{0x10, 0xF0, 0x00, 0xF1}));
}

TEST(ProtocolPhy, ReplyWhoseCheckByteIs5AIsEscaped)
{
    // Reply 10 F0 00 F1 ... with a data byte chosen so the XOR becomes 0x5A.
    Bytes frame(64, 0);
    const Bytes head{0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0x61};
    std::copy(head.begin(), head.end(), frame.begin());
    frame[10] = 0;
    uint8_t x = 0;
    for (int i = 0; i < 10; ++i)
        x ^= frame[i];
    frame[11] = uint8_t(x ^ 0x5A);
    protocol_phy phy;
    const Bytes wire = phy.build_reply(frame.data(), 2);
    ASSERT_GE(wire.size(), 4u);
    // The check byte 0x5A must leave as 5B 02, before the single end byte.
    EXPECT_EQ(Bytes(wire.end() - 3, wire.end()), (Bytes{0x5B, 0x02, 0x5A}));
    // Three start bytes, then the header with its destination and source swapped.
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 7), (Bytes{0xA5, 0xA5, 0xA5, 0x10, 0xF0, 0x00, 0xF1}));
}

TEST(ProtocolPhy, UnescapeFrameChecksXor)
{
    protocol_phy phy;
    Bytes plain{0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0x65};
    plain.push_back(Utils::BCC(plain.data(), uint32_t(plain.size())));
    Bytes wire(2 * plain.size() + 4);
    uint8_t flag = 0;
    wire.resize(phy.data_re_transf_meaning(wire.data(), plain.data(), uint32_t(plain.size()), &flag));
    Bytes out;
    EXPECT_TRUE(phy.unescape_frame(wire.data(), uint32_t(wire.size()), out));
    EXPECT_EQ(out, plain);
    // The byte before the end byte is flipped, so decoding succeeds but the XOR no longer matches.
    wire[wire.size() - 2] ^= 0x01; // corrupt the check byte
    EXPECT_FALSE(phy.unescape_frame(wire.data(), uint32_t(wire.size()), out));
    const Bytes empty{0xA5, 0x5A};
    EXPECT_FALSE(phy.unescape_frame(empty.data(), 2, out));
    const Bytes open{0xA5, 0x00, 0x00};
    EXPECT_FALSE(phy.unescape_frame(open.data(), 3, out));
}

struct RouteCase {
    uint16_t dst, src;
    bool pass;
};

TEST(ProtocolPhy, PassThroughOnlyForCardDestinationFromCardHost)
{
    // Only destinations 0xEFFF and 0x0001 with source 0xF010 pass; 0xF000, 0xF100 as destination
    // and 0xF011, 0xF000 as source do not.
    const RouteCase cases[] = {
        {0xEFFF, 0xF010, true}, {0x0001, 0xF010, true}, {0xF000, 0xF010, false},
        {0x0001, 0xF011, false}, {0xF100, 0xF010, false}, {0xEFFF, 0xF000, false},
    };
    for (const auto &c : cases) {
        // Addresses are laid out low byte first: destination in bytes 0-1, source in bytes 2-3.
        const uint8_t f[4] = {uint8_t(c.dst), uint8_t(c.dst >> 8), uint8_t(c.src), uint8_t(c.src >> 8)};
        EXPECT_EQ(protocol_phy::is_pass_through(f, 11), c.pass) << std::hex << c.dst << " " << c.src;
    }
}

} // namespace
