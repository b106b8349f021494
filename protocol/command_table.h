#pragma once
// A dispatch table of the control frame protocol: for each code, the handler
// and the number of frame bytes the command's fixed fields take (bytes 0
// through its last fixed field). The table checks the length before it calls
// a handler, so a handler reads any field up to its minimum without a check
// of its own; only fields whose position depends on the request's content
// (data of an announced length) are checked by the handler.
//
// One table serves the commands (code in byte 9, on the dispatcher, whose
// entries reach the handler of a command group's object) and one table each
// group's sub-commands (code in byte 10, on the group's object). Adding a
// command group: a class of its own for its handlers, a member of the
// dispatcher holding it, and one entry in the table that names it.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// What every table shares whatever it dispatches to: the code byte, the
// index of codes and the refusals of frames too short for their command.
class CommandTableBase {
public:
    // The answer to a frame too short for its command's fields. The status
    // and the data a command answers on a refused request: most commands
    // answer status 1 alone; reads answer status 1 and one empty data byte;
    // the identity group's sub-commands answer status 5 (malformed) with the
    // sub-command echoed in byte 11; the file transfer's sub-commands answer
    // status 1 with the sub-command echoed in byte 11; a group without its
    // sub-command answers nothing.
    enum class ShortAnswer : uint8_t { Status1, Status1NoData, Malformed, Status1Echo, None };

    uint32_t codeByte() const { return codeByte_; }

protected:
    explicit CommandTableBase(uint32_t codeByte);

    // Records entry `i` for `code` (one entry per code).
    void index(uint8_t code, uint32_t minimum, std::size_t i);
    // The entry index of `code`, or -1.
    int lookup(uint8_t code) const { return index_[code]; }
    // The short answer written into `frame`; returns N.
    static uint32_t refuse(ShortAnswer answer, uint8_t code, uint8_t *frame);

private:
    uint32_t codeByte_;
    std::array<int16_t, 256> index_;
};

template <class Target>
class CommandTable : public CommandTableBase {
public:
    // A handler reached through the table: it runs on `target`, the object
    // the table dispatches for.
    using Handler = uint32_t (*)(Target &target, uint8_t *frame, uint32_t length);

    struct Entry {
        uint8_t code;
        uint32_t minimum;
        Handler handler;
        ShortAnswer shortAnswer = ShortAnswer::Status1;
    };

    // `codeByte`: the frame byte holding the code (9 commands, 10 a group's
    // sub-commands). Every entry's minimum covers the code byte.
    CommandTable(uint32_t codeByte, std::initializer_list<Entry> entries)
        : CommandTableBase(codeByte), entries_(entries)
    {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            assert(entries_[i].handler != nullptr);
            index(entries_[i].code, entries_[i].minimum, i);
        }
    }

    // The entry of `code`, or null when the table has none.
    const Entry *find(uint8_t code) const
    {
        const int i = lookup(code);
        return i < 0 ? nullptr : &entries_[std::size_t(i)];
    }

    // Runs the frame's entry (the frame holds at least codeByte + 1 bytes):
    // a frame shorter than the entry's minimum gets the short answer and
    // reaches no handler. Returns the answer length N from byte 10; 0 for a
    // code without an entry, the buffer then left as it was.
    uint32_t dispatch(Target &target, uint8_t *frame, uint32_t length) const
    {
        if (!frame || length <= codeByte())
            return 0;
        const Entry *entry = find(frame[codeByte()]);
        if (!entry)
            return 0;
        if (length < entry->minimum)
            return refuse(entry->shortAnswer, entry->code, frame);
        return entry->handler(target, frame, length);
    }

    const std::vector<Entry> &entries() const { return entries_; }

    // The handler that is the target's own member function `Method`.
    template <uint32_t (Target::*Method)(uint8_t *, uint32_t)>
    static uint32_t method(Target &target, uint8_t *frame, uint32_t length)
    {
        return (target.*Method)(frame, length);
    }

    // The handler `Method` of the command group the target holds in its
    // member `Group`.
    template <auto Group, auto Method>
    static uint32_t group(Target &target, uint8_t *frame, uint32_t length)
    {
        return ((target.*Group).*Method)(frame, length);
    }

private:
    std::vector<Entry> entries_;
};
