#pragma once
// A dispatch table of the control frame protocol: for each code, the handler
// and the number of frame bytes the command's fixed fields take (bytes 0
// through its last fixed field). The table checks the length before it calls
// a handler, so a handler reads any field up to its minimum without a check
// of its own; only fields whose position depends on the request's content
// (data of an announced length) are checked by the handler.
//
// One table serves the commands (code in byte 9) and one table each group's
// sub-commands (code in byte 10). Adding a command group: its handlers in a
// file of their own and one entry in the table that names them.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

class message_deal;

class CommandTable {
public:
    using Handler = uint32_t (message_deal::*)(uint8_t *frame, uint32_t length);

    // The answer to a frame too short for its command's fields. The status
    // and the data a command answers on a refused request: most commands
    // answer status 1 alone; reads answer status 1 and one empty data byte;
    // the identity group's sub-commands answer status 5 (malformed) with the
    // sub-command echoed in byte 11; the file transfer's sub-commands answer
    // status 1 with the sub-command echoed in byte 11; a group without its
    // sub-command answers nothing.
    enum class ShortAnswer : uint8_t { Status1, Status1NoData, Malformed, Status1Echo, None };

    struct Entry {
        uint8_t code;
        uint32_t minimum;
        Handler handler;
        ShortAnswer shortAnswer = ShortAnswer::Status1;
    };

    // `codeByte`: the frame byte holding the code (9 commands, 10 a group's
    // sub-commands). Every entry's minimum covers the code byte.
    CommandTable(uint32_t codeByte, std::initializer_list<Entry> entries);

    // The entry of `code`, or null when the table has none.
    const Entry *find(uint8_t code) const;
    // Runs the frame's entry (the frame holds at least codeByte + 1 bytes):
    // a frame shorter than the entry's minimum gets the short answer and
    // reaches no handler. Returns the answer length N from byte 10; 0 for a
    // code without an entry, the buffer then left as it was.
    uint32_t dispatch(message_deal &deal, uint8_t *frame, uint32_t length) const;

    uint32_t codeByte() const { return codeByte_; }
    const std::vector<Entry> &entries() const { return entries_; }

private:
    static uint32_t refuse(ShortAnswer answer, uint8_t code, uint8_t *frame);

    uint32_t codeByte_;
    std::vector<Entry> entries_;
    std::array<int16_t, 256> index_;
};
