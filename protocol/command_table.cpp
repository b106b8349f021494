/*
 * Implements what every dispatch table shares: the code index and the short answers.
 */
#include "protocol/command_table.h"

CommandTableBase::CommandTableBase(uint32_t codeByte) : codeByte_(codeByte)
{
    // -1 marks a code without an entry.
    index_.fill(-1);
}

void CommandTableBase::index(uint8_t code, uint32_t minimum, std::size_t i)
{
    // A second entry for a code would replace the first silently without this check.
    assert(index_[code] < 0 && "one entry per code");
    assert(minimum > codeByte_ && "the minimum covers the code byte");
    (void)minimum;
    index_[code] = int16_t(i);
}

// Writes status in byte 10 and, for most answers, byte 11; returns how many of them form the
// answer.
uint32_t CommandTableBase::refuse(ShortAnswer answer, uint8_t code, uint8_t *frame)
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
