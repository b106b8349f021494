#include "protocol/command_table.h"

#include <cassert>
#include <cstddef>

CommandTable::CommandTable(uint32_t codeByte, std::initializer_list<Entry> entries)
    : codeByte_(codeByte), entries_(entries)
{
    index_.fill(-1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry &e = entries_[i];
        assert(index_[e.code] < 0 && "one entry per code");
        assert(e.minimum > codeByte && "the minimum covers the code byte");
        assert(e.handler != nullptr);
        index_[e.code] = int16_t(i);
    }
}

const CommandTable::Entry *CommandTable::find(uint8_t code) const
{
    const int16_t i = index_[code];
    return i < 0 ? nullptr : &entries_[std::size_t(i)];
}

uint32_t CommandTable::dispatch(message_deal &deal, uint8_t *frame, uint32_t length) const
{
    if (!frame || length <= codeByte_)
        return 0;
    const Entry *entry = find(frame[codeByte_]);
    if (!entry)
        return 0;
    if (length < entry->minimum)
        return refuse(entry->shortAnswer, entry->code, frame);
    return (deal.*entry->handler)(frame, length);
}

uint32_t CommandTable::refuse(ShortAnswer answer, uint8_t code, uint8_t *frame)
{
    // The answer buffer holds the frame capacity: bytes 10 and 11 are there
    // even when the request ended before them.
    switch (answer) {
    case ShortAnswer::Status1:
        frame[10] = 1;
        return 1;
    case ShortAnswer::Status1NoData:
        frame[10] = 1;
        frame[11] = 0;
        return 2;
    case ShortAnswer::Malformed:
        frame[10] = 5;
        frame[11] = code;
        return 2;
    case ShortAnswer::Status1Echo:
        frame[10] = 1;
        frame[11] = code;
        return 2;
    case ShortAnswer::None:
        break;
    }
    return 0;
}
