#pragma once
// The 4G text commands (0xC4) hand-off: the frame goes to the text command
// set this dispatcher owns, made through message_deal::text_command_set the
// first time a 0xC4 frame arrives (none made: no answer).
#include "protocol/text_command_set.h"

#include <cstdint>
#include <memory>

class TextCommandHandoff {
public:
    TextCommandHandoff();
    ~TextCommandHandoff();
    TextCommandHandoff(const TextCommandHandoff &) = delete;
    TextCommandHandoff &operator=(const TextCommandHandoff &) = delete;

    uint32_t text_command_4g(uint8_t *frame, uint32_t length);

private:
    std::unique_ptr<TextCommandSet> textCommands_;
};
