#pragma once
// Codec of the control frame: escaping between 0xA5 ... 0x5A, the XOR check
// byte, the reply header and the routing test every link makes on a frame.
//
// Wire form: 0xA5, the escaped frame, 0x5A. Inside, 0xA5 -> A6 02,
// 0xA6 -> A6 01, 0x5A -> 5B 02, 0x5B -> 5B 01. Replies start with three 0xA5.
// Unescaped frame: 0-1 destination, 2-3 source (u16 LE), 4-8 routing bytes,
// 9 command, 10 sub-command / status, data, then the XOR of all bytes before it.
#include <cstdint>
#include <vector>

class protocol_phy {
public:
    // Smallest unescaped frame a link hands on: the ten header bytes and the check byte.
    static constexpr uint32_t MIN_FRAME = 11;

    protocol_phy();
    ~protocol_phy();

    // Unescapes `len` wire bytes into `out` (room for `len` bytes is enough) and
    // returns the count written. *done := 1 when an end byte was met. A start
    // byte restarts the output; bytes after the first end byte are ignored.
    uint32_t data_transf_meaning(const uint8_t *in, uint8_t *out, uint32_t len, uint8_t *done);
    // Escapes `len` bytes from `in` into `out` (room for 2 * len + 4 bytes)
    // with the lead-in A5 A5 A5 and the end byte; returns the wire length.
    uint32_t data_re_transf_meaning(uint8_t *out, const uint8_t *in, uint32_t len, uint8_t *flag);
    // Exchanges the destination (bytes 0-1) and the source (bytes 2-3).
    static void swap_phy_head(uint8_t *frame);

    // A collected wire frame unescaped into `out` (resized); true when it is
    // good: end byte met, at least one byte, last byte the XOR of the others.
    bool unescape_frame(const uint8_t *wire, uint32_t len, std::vector<uint8_t> &out);
    // Destination below 0xF000 and source exactly 0xF010: for the receiving cards.
    static bool is_pass_through(const uint8_t *frame, uint32_t n);
    // Turns a handled request (answer of `answer_len` bytes from byte 10) into
    // the escaped reply: addresses swapped, bytes 4-9 kept, XOR at 10 + N.
    std::vector<uint8_t> build_reply(uint8_t *frame, uint32_t answer_len);
    // The same into `wire` (its room is reused).
    void build_reply(uint8_t *frame, uint32_t answer_len, std::vector<uint8_t> &wire);

private:
    uint8_t unescape_state_ = 0;
    uint8_t escape_state_ = 0;
};
