/*
 * Byte framing of the control protocol. A frame starts with A5 and ends with 5A, and any A5, A6,
 * 5A or 5B inside it is sent as a two-byte escape pair. unescape_frame strips the framing and
 * checks the last byte against the BCC of the bytes before it. build_reply swaps the two addresses
 * at the head, appends the BCC and escapes the result into a wire buffer.
 */
#include "protocol/protocol_phy.h"

#include "core/utils.h"
#include "protocol/byte_scan.h"

#include <cstring>

namespace {
constexpr uint8_t kStart = 0xA5;
constexpr uint8_t kEnd = 0x5A;
constexpr uint8_t kEscStart = 0xA6;
constexpr uint8_t kEscEnd = 0x5B;

// Outside means before a start byte or after an end byte, and Inside means within a frame. AfterA6
// and After5B mean an escape byte is waiting for its code.
enum : uint8_t { Outside = 0, Inside = 1, AfterA6 = 2, After5B = 4 };

// The byte an escape pair stands for: A6 01 -> A6, A6 02 -> A5, 5B 01 -> 5B, 5B 02 -> 5A.
uint8_t unescaped(uint8_t escape, uint8_t code)
{
    if (escape == kEscStart)
        return code == 0x01 ? kEscStart : kStart;
    return code == 0x01 ? kEscEnd : kEnd;
}
} // namespace

protocol_phy::protocol_phy() = default;
protocol_phy::~protocol_phy() = default;

uint32_t protocol_phy::data_transf_meaning(const uint8_t *in, uint8_t *out, uint32_t len, uint8_t *done)
{
    // The bytes between the reserved ones are copied a run at a time; what
    // each reserved byte does is the rule of the frame format: a start
    // restarts the output, an end stops, an escape byte turns a following
    // 0x01 or 0x02 back into the byte it stands for and is dropped otherwise.
    uint32_t count = 0;
    uint8_t finished = 0;
    unescape_state_ = Outside;
    const void *first = len ? std::memchr(in, kStart, len) : nullptr;
    // Everything before the first A5 is skipped. With no A5 at all, i starts at len, nothing is
    // copied and done stays 0.
    uint32_t i = first ? uint32_t(static_cast<const uint8_t *>(first) - in) + 1 : len;
    if (first)
        unescape_state_ = Inside;
    while (i < len) {
        const uint32_t j = i + uint32_t(ByteScan::findAny(in + i, len - i, kStart, kEnd, kEscStart, kEscEnd));
        if (j > i) {
            std::memcpy(out + count, in + i, j - i);
            count += j - i;
            unescape_state_ = Inside;
        }
        if (j == len)
            break;
        const uint8_t b = in[j];
        i = j + 1;
        if (b == kStart) {
            unescape_state_ = Inside;
            // A further start byte discards what was gathered: A5 11 A5 22 5A yields only 22.
            count = 0;
        } else if (b == kEnd) {
            unescape_state_ = Outside;
            finished = 1;
            break;
        } else {
            unescape_state_ = b == kEscStart ? AfterA6 : After5B;
            // An escape byte that ends the input or is followed by any other byte is dropped
            // alone; that next byte is scanned as ordinary input.
            if (i < len && (in[i] == 0x01 || in[i] == 0x02)) {
                out[count++] = unescaped(b, in[i]);
                unescape_state_ = Inside;
                ++i;
            }
        }
    }
    if (done)
        *done = finished;
    return count;
}

uint32_t protocol_phy::data_re_transf_meaning(uint8_t *out, const uint8_t *in, uint32_t len, uint8_t *flag)
{
    // Three A5 bytes, each input byte as one or two bytes, and one 5A: out needs room for 2*len +
    // 4 bytes.
    escape_state_ = 2;
    uint32_t n = 0;
    out[n++] = kStart;
    out[n++] = kStart;
    out[n++] = kStart;
    escape_state_ = 1;
    for (uint32_t i = 0; i < len; ++i) {
        const uint8_t b = in[i];
        switch (b) {
        case kStart: out[n++] = kEscStart; out[n++] = 0x02; break;
        case kEscStart: out[n++] = kEscStart; out[n++] = 0x01; break;
        case kEnd: out[n++] = kEscEnd; out[n++] = 0x02; break;
        case kEscEnd: out[n++] = kEscEnd; out[n++] = 0x01; break;
        default: out[n++] = b; break;
        }
    }
    out[n++] = kEnd;
    if (flag)
        *flag = 0;
    return n;
}

void protocol_phy::swap_phy_head(uint8_t *frame)
{
    uint8_t d0 = frame[0], d1 = frame[1];
    frame[0] = frame[2];
    frame[1] = frame[3];
    frame[2] = d0;
    frame[3] = d1;
}

bool protocol_phy::unescape_frame(const uint8_t *wire, uint32_t len, std::vector<uint8_t> &out)
{
    out.resize(len);
    uint8_t done = 0;
    const uint32_t n = len ? data_transf_meaning(wire, out.data(), len, &done) : 0;
    out.resize(n);
    // The unescape fails without an end byte or with no content at all.
    if (!done || n < 1)
        return false;
    return out[n - 1] == Utils::BCC(out.data(), n - 1);
}

bool protocol_phy::is_pass_through(const uint8_t *frame, uint32_t n)
{
    if (n < 4)
        return false;
    const uint16_t dst = static_cast<uint16_t>(frame[0] | frame[1] << 8);
    const uint16_t src = static_cast<uint16_t>(frame[2] | frame[3] << 8);
    // Destination and source are little-endian in bytes 0-1 and 2-3.
    return dst < 0xF000 && src == 0xF010;
}

std::vector<uint8_t> protocol_phy::build_reply(uint8_t *frame, uint32_t answer_len)
{
    std::vector<uint8_t> wire;
    build_reply(frame, answer_len, wire);
    return wire;
}

void protocol_phy::build_reply(uint8_t *frame, uint32_t answer_len, std::vector<uint8_t> &wire)
{
    // Swapping makes the request's source the reply's destination.
    swap_phy_head(frame);
    // Answer bytes count from byte 10: answer_len 2 gives plain 12, the check byte at 12, and at
    // most 2*13+4 = 30 wire bytes.
    const uint32_t plain = 10 + answer_len;
    frame[plain] = Utils::BCC(frame, plain);
    wire.resize(2 * (plain + 1) + 4);
    uint8_t flag = 0;
    wire.resize(data_re_transf_meaning(wire.data(), frame, plain + 1, &flag));
}
