#pragma once
// The 4G text commands carried in command 0xC4 (sub-command in byte 10, the
// request text from byte 11 to the end of the frame). The cloud links
// implement them; each dispatcher owns one set, made through
// message_deal::text_command_set the first time a 0xC4 frame arrives, and
// uses it on its own link's thread only.
#include <cstdint>

class TextCommandSet {
public:
    virtual ~TextCommandSet() = default;

    // `frame`: the unescaped request without its check byte, `length` bytes,
    // in a buffer of message_deal::FRAME_CAPACITY. Writes the answer from byte
    // 10 and returns its length (0: no answer).
    virtual uint32_t message_deal_4G(uint8_t *frame, uint32_t length) = 0;
};
