#pragma once
// Parameter access: 0x60 writes and 0x61 reads the controller's address map
// (parameter block, user-mode slots, description blocks, register status,
// device page, 4G mirror, screenshot) or, for frames addressed to the FPGAs,
// their RAMs; 0xB0 changes single picture parameters.
#include "protocol/fpga_ram_commands.h"

#include <cstdint>

class CommandContext;

class RamCommands {
public:
    explicit RamCommands(const CommandContext &context) : context_(context) {}

    uint32_t write_ram(uint8_t *frame, uint32_t length);
    uint32_t read_ram(uint8_t *frame, uint32_t length);
    uint32_t vedio_write_single_para(uint8_t *frame, uint32_t length);

private:
    // One byte of the controller's read map (0x61); the device page and the
    // 4G mirror are read by read_ram itself.
    uint8_t read_controller_byte(uint32_t address);
    static uint8_t capability_byte(uint32_t offset);
    static uint8_t capability2_byte(uint32_t offset);
    uint8_t screenshot_header_byte(uint32_t offset) const;

    const CommandContext &context_;
    // The FPGAs' RAMs, for frames not addressed to the controller.
    FpgaRamCommands fpgaRam_;
};
