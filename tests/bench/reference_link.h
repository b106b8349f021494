#pragma once
// The reference a round-trip benchmark sets the program against: a control
// link that does, plainly, the work every link port must do with a frame,
// and nothing more: one thread per port waiting in poll; chunks gathered
// into a frame (a chunk of 9 bytes or fewer is dropped, one that starts with
// 0xA5 opens a frame, one that ends with 0x5A closes it), the frame
// unescaped and its check byte tested, the command handled, the reply built
// (addresses swapped, the answer from byte 10 on, the check byte) and
// escaped behind its three start bytes, and sent back to the sender.
//
// Its round trip holds the same work as the program's, so a faster or slower
// machine moves both alike; a bare echo, which does none of it, would not.
#include "responder.h"
#include "rtt_support.h"

#include <array>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace rtt {

// Unescapes one frame from its start byte to its end byte into `frame`
// (which has room for `len` bytes); `n` is the count. True when an end byte
// came, at least one byte is there and the last byte is the XOR of the
// others. The bytes between reserved ones are copied a run at a time.
inline bool unescapeFrame(const uint8_t *wire, size_t len, uint8_t *frame, uint32_t &n)
{
    static const std::array<bool, 256> reserved = [] {
        std::array<bool, 256> r{};
        r[0xA5] = r[0xA6] = r[0x5A] = r[0x5B] = true;
        return r;
    }();
    n = 0;
    bool done = false;
    const void *start = std::memchr(wire, 0xA5, len);
    for (size_t i = start ? size_t(static_cast<const uint8_t *>(start) - wire) + 1 : len; i < len;) {
        size_t j = i;
        while (j < len && !reserved[wire[j]])
            ++j;
        std::memcpy(frame + n, wire + i, j - i);
        n += uint32_t(j - i);
        if (j == len)
            break;
        const uint8_t c = wire[j];
        i = j + 1;
        if (c == 0xA5) {
            n = 0;
        } else if (c == 0x5A) {
            done = true;
            break;
        } else if (i < len && (wire[i] == 0x01 || wire[i] == 0x02)) {
            // An escape byte before anything else is dropped.
            frame[n++] = c == 0xA6 ? (wire[i] == 0x01 ? 0xA6 : 0xA5) : (wire[i] == 0x01 ? 0x5B : 0x5A);
            ++i;
        }
    }
    uint8_t x = 0;
    for (uint32_t i = 0; i + 1 < n; ++i)
        x ^= frame[i];
    return done && n > 0 && frame[n - 1] == x;
}

// The wire form of `n` unescaped bytes as the controller sends it: three
// start bytes, the bytes escaped, the end byte.
inline void escapeReply(const uint8_t *frame, size_t n, Bytes &out)
{
    out.assign({0xA5, 0xA5, 0xA5});
    escapeTo(out, frame, n);
}

// The reply to a request whose handler left `answer` bytes from byte 10 on
// in `frame` (status first): addresses swapped, check byte after the
// answer, escaped into `out`.
inline void buildReply(uint8_t *frame, uint32_t answer, Bytes &out)
{
    std::swap(frame[0], frame[2]);
    std::swap(frame[1], frame[3]);
    uint8_t x = 0;
    for (uint32_t i = 0; i < 10 + answer; ++i)
        x ^= frame[i];
    frame[10 + answer] = x;
    escapeReply(frame, 11 + answer, out);
}

// A control link port's frame work: chunks gathered into a frame, the frame
// unescaped and checked, handled, and the reply built.
class FrameGatherer {
public:
    // The room of the frame buffer: the largest chunk and a reply of 64 KiB.
    static constexpr size_t kFrameRoom = 131072 + 65536 + 16;
    // What the link does with a good frame (`n` bytes unescaped in `frame`,
    // its check byte last; the buffer has kFrameRoom bytes): the wire bytes
    // to send back in `reply`, or nothing.
    using Handler = std::function<void(uint8_t *frame, uint32_t n, Bytes &reply)>;

    explicit FrameGatherer(Handler handler) : handler_(std::move(handler)) {}

    // One chunk; a frame it closes is handled and its reply left in `reply`.
    void take(const uint8_t *data, size_t n, Bytes &reply)
    {
        if (n <= 9)
            return;
        if (data[0] == 0xA5) {
            gathered_.clear();
            open_ = true;
        } else if (!open_) {
            return;
        }
        gathered_.insert(gathered_.end(), data, data + n);
        if (data[n - 1] != 0x5A)
            return;
        open_ = false;
        uint32_t length = 0;
        const bool good =
            gathered_.size() <= 131072 && unescapeFrame(gathered_.data(), gathered_.size(), frame_.data(), length);
        gathered_.clear();
        if (good)
            handler_(frame_.data(), length, reply);
    }

private:
    Handler handler_;
    Bytes gathered_;
    Bytes frame_ = Bytes(kFrameRoom); // allocated once
    bool open_ = false;
};

// The reference link: a TCP port and a UDP port on loopback, each with its
// own thread and frame work.
class ReferenceLink {
public:
    using Handler = FrameGatherer::Handler;

    explicit ReferenceLink(const Handler &handler)
        : tcpFrames_(handler), udpFrames_(handler),
          tcp_(Responder::Tcp, [this](const uint8_t *d, size_t n, Bytes &reply) { tcpFrames_.take(d, n, reply); }),
          udp_(Responder::Udp, [this](const uint8_t *d, size_t n, Bytes &reply) { udpFrames_.take(d, n, reply); })
    {
    }

    int tcpPort() const { return tcp_.port; }
    int udpPort() const { return udp_.port; }

private:
    FrameGatherer tcpFrames_, udpFrames_;
    Responder tcp_, udp_;
};

} // namespace rtt
