#pragma once
// Flash and device commands: erase (0x70), program (0x71) and read (0x72) of
// the serial flashes, the FPGA parameter save (0x81), version blocks (0x82),
// the flash's unique identifier (0x83) and the FPGA reload (0x84).
#include <cstdint>

class CommandContext;

class FlashCommands {
public:
    explicit FlashCommands(const CommandContext &context) : context_(context) {}

    uint32_t cmd_erase_flash(uint8_t *frame, uint32_t length);
    uint32_t cmd_write_flash(uint8_t *frame, uint32_t length);
    uint32_t cmd_read_flash(uint8_t *frame, uint32_t length);
    uint32_t param_save(uint8_t *frame, uint32_t length);
    uint32_t get_card_version(uint8_t *frame, uint32_t length);
    uint32_t get_card_uid(uint8_t *frame, uint32_t length);
    uint32_t start_update(uint8_t *frame, uint32_t length);

private:
    const CommandContext &context_;
};
