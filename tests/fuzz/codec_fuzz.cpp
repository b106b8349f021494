// Fuzz target of the frame codec and the frame collectors: the stream is
// unescaped by the codec and by the frame format's rules read one byte at a
// time (tests/support/frame_rules.h), and cut into chunks for a collector and
// for the rules' own collector; any difference is a failure, as is escaping
// the stream and unescaping it to anything but the stream.
//
// Input layout: byte 0 the collectors' bound (the network links' bound when
// 0, else 2 + 4 times its value); byte 1 seeds the chunk lengths (the whole
// stream at once when 0); the rest is the stream. Below 0x80, byte 1 cuts
// the stream as it is into chunks of 1 to 64 bytes. From 0x80 on, the stream
// is stretched (each byte other than the four reserved ones becomes a run of
// up to 32 KiB of itself) and cut into chunks of up to 64 KiB, so that a few
// input bytes make frames up to the network links' bound and beyond, and
// chunks whose pieces of a frame are many kilobytes long.
#include "fuzz_support.h"

#include "protocol/frame_collector.h"
#include "protocol/protocol_phy.h"
#include "tests/support/frame_rules.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void unescapesAsTheRules(protocol_phy &phy, const uint8_t *wire, size_t len)
{
    Bytes got(len), expected(len);
    uint8_t done = 9, expectedDone = 9;
    const uint32_t n = phy.data_transf_meaning(wire, got.data(), uint32_t(len), &done);
    const uint32_t m = frame_rules::unescape(wire, expected.data(), uint32_t(len), &expectedDone);
    if (n != m || done != expectedDone || !std::equal(got.begin(), got.begin() + n, expected.begin()))
        std::abort();
}

// The longest stream a stretched input makes: room for two frames at the
// network links' bound and more.
constexpr size_t kStretchedMax = 320 * 1024;

// Each byte other than a start, end or escape byte as a run of itself
// (1 + 128 times its value long), up to kStretchedMax bytes in all.
Bytes stretched(const uint8_t *stream, size_t len)
{
    Bytes out;
    for (size_t i = 0; i < len && out.size() < kStretchedMax; ++i) {
        const uint8_t b = stream[i];
        const bool reserved = b == 0xA5 || b == 0x5A || b == 0xA6 || b == 0x5B;
        const size_t run = reserved ? 1 : 1 + 128 * size_t(b);
        out.insert(out.end(), std::min(run, kStretchedMax - out.size()), b);
    }
    return out;
}

void collectsAsTheRules(const uint8_t *stream, size_t len, size_t bound, uint8_t seed, size_t maxChunk)
{
    FrameCollector collector(bound);
    frame_rules::Collector rules(bound);
    std::vector<Bytes> got, expected;
    rules.feed(stream, len, expected);
    uint32_t lengths = seed * 2654435761u;
    for (size_t at = 0; at < len;) {
        lengths = lengths * 1103515245u + 12345u;
        const size_t n = seed == 0 ? len : std::min(len - at, size_t(1 + (lengths >> 16) % maxChunk));
        collector.feed(stream + at, n, got);
        at += n;
    }
    if (got != expected || collector.overlongDropped() != rules.overlong)
        std::abort();
}

void escapesBackToItself(protocol_phy &phy, const uint8_t *data, size_t len)
{
    Bytes wire(2 * len + 4), back(wire.size());
    uint8_t flag = 1, done = 0;
    wire.resize(phy.data_re_transf_meaning(wire.data(), data, uint32_t(len), &flag));
    back.resize(phy.data_transf_meaning(wire.data(), back.data(), uint32_t(wire.size()), &done));
    if (flag != 0 || done != 1 || back != Bytes(data, data + len))
        std::abort();
}

int fuzzOne(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static protocol_phy phy;
    const size_t bound = data[0] == 0 ? FrameCollector::MAX_WIRE_FRAME : 2 + 4 * size_t(data[0]);
    Bytes stream(data + 2, data + size);
    size_t maxChunk = 64;
    if (data[1] >= 0x80) {
        stream = stretched(stream.data(), stream.size());
        maxChunk = 64 * 1024;
    }
    unescapesAsTheRules(phy, stream.data(), stream.size());
    collectsAsTheRules(stream.data(), stream.size(), bound, data[1], maxChunk);
    escapesBackToItself(phy, stream.data(), stream.size());
    return 0;
}

} // namespace

extern const fuzz::Target codecTarget{"codec_fuzz", [] { fuzz::processRoot("codec_fuzz"); }, &fuzzOne};
