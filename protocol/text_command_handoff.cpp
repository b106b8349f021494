/*
 * Forwards 4G text command frames to a command set made on first use, returning the answer length
 * the set reports.
 */
#include "protocol/text_command_handoff.h"

#include "protocol/message_deal.h"

TextCommandHandoff::TextCommandHandoff() = default;
TextCommandHandoff::~TextCommandHandoff() = default;

uint32_t TextCommandHandoff::text_command_4g(uint8_t *frame, uint32_t length)
{
    // A set that could not be made is tried again on the next frame.
    if (!textCommands_)
        textCommands_.reset(message_deal::text_command_set());
    return textCommands_ ? textCommands_->message_deal_4G(frame, length) : 0;
}
