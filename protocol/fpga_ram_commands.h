#pragma once
// 0x60 / 0x61 for frames addressed to the FPGAs: the parameter, port and
// zoom RAMs of the chips through the FPGA engine's mirrors, its command
// mailbox and the extended status RAM. The parameter access commands hand
// such frames here once they have checked the request's length.
#include <cstdint>

class FpgaRamCommands {
public:
    // A write of `len` bytes of `data` at `address` (type in bits 24-27,
    // block in bits 12-15); a read of `len` bytes into the answer.
    uint32_t write_fpga_map(uint8_t *frame, uint32_t address, uint16_t len, const uint8_t *data);
    uint32_t read_fpga_map(uint8_t *frame, uint32_t address, uint16_t len);

private:
    // Refresh the extended status RAM before a read (time, FPGA status, the
    // operating-time record).
    void FPGA_Ex_ram_update();
    void Time_to_RAM();
};
