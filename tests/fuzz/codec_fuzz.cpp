// Fuzz target of the frame codec and the frame collectors: the stream is
// unescaped by the codec and by the frame format's rules read one byte at a
// time (tests/support/frame_rules.h), and cut into chunks for a collector and
// for the rules' own collector; any difference is a failure, as is escaping
// the stream and unescaping it to anything but the stream.
//
// Input layout: byte 0 the collectors' bound (the network links' bound when
// 0, else 2 + 4 times its value); byte 1 seeds the chunk lengths (1 to 64,
// or the whole stream at once when 0); the rest is the stream.
#include "fuzz_support.h"

#include "protocol/frame_collector.h"
#include "protocol/protocol_phy.h"
#include "tests/support/frame_rules.h"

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

void collectsAsTheRules(const uint8_t *stream, size_t len, size_t bound, uint8_t seed)
{
    FrameCollector collector(bound);
    frame_rules::Collector rules(bound);
    std::vector<Bytes> got, expected;
    rules.feed(stream, len, expected);
    uint32_t lengths = seed * 2654435761u;
    for (size_t at = 0; at < len;) {
        lengths = lengths * 1103515245u + 12345u;
        const size_t n = seed == 0 ? len : std::min(len - at, size_t(1 + (lengths >> 16) % 64));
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
    const uint8_t *stream = data + 2;
    const size_t len = size - 2;
    unescapesAsTheRules(phy, stream, len);
    collectsAsTheRules(stream, len, bound, data[1]);
    escapesBackToItself(phy, stream, len);
    return 0;
}

} // namespace

extern const fuzz::Target codecTarget{"codec_fuzz", [] { fuzz::processRoot("codec_fuzz"); }, &fuzzOne};
