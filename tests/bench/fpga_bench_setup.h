#pragma once
// The simulated FPGAs brought to where the source manager leaves them, for
// the benchmarks that drive them in their own process: both clock generators
// programmed, both FPGAs out of reset, clock state 2.
#include "core/bring_up.h"
#include "drivers/drv_i2c.h"
#include "drivers/fpga_pad_lines.h"
#include "sim/fpga/fpga_board.h"
#include "sim/scenario.h"

#include <cstdint>

inline bool clockUp()
{
    Drv_I2C0 bus;
    const int fd = bus.initialize();
    if (fd < 0)
        return false;
    const uint8_t registers[63] = {};
    for (int g = 0; g < 2; ++g) {
        if (bus.i2c_write(fd, 0xE0, g == 0 ? 0x80 : 0x40, nullptr, 0) != 1 ||
            bus.i2c_write(fd, 0xD0, 0, registers, sizeof registers) != 1)
            return false;
        FpgaPadLines::instance()->drive(g == 0 ? FpgaPadLines::FPGA0_RST : FpgaPadLines::FPGA1_RST, true);
        BringUp::g_clk_state[g] = 2;
    }
    return true;
}

// The simulated FPGA board with one card, on port 0 of FPGA 0.
inline void installOneCardBoard()
{
    sim::FpgaBoard::install();
    sim::Scenario::Data scenario = sim::Scenario::defaults();
    scenario.cards = {};
    scenario.cards[0][0] = 1;
    sim::FpgaBoard::apply(scenario);
}
