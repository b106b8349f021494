/*
 * Programs the two clock generators behind the input board's I2C multiplexer and releases each
 * FPGA once its generator is set. clock_step selects each generator in turn and calls s5p210_setup
 * until that generator is marked done. Setup is a two-call state machine: one step writes all
 * registers, the next releases the FPGA, so a generator needs two successful steps.
 */
#include "input/clock_generator.h"

#include "core/bring_up.h"
#include "core/zuvrampara.h"
#include "drivers/drv_i2c.h"
#include "drivers/fpga_pad_lines.h"

#include <chrono>
#include <thread>

const uint8_t clock_generator::kValues[kRegisters] = {
    0x00, 0x00, 0x11, 0x32, 0x7B, 0x53, 0xEC, 0x01, 0x19, 0x52, 0xF2, 0x06, 0x63, 0x24, 0xC7, 0x13,
    0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x24, 0x03, 0x11, 0x33, 0x38, 0x80, 0x04,
    0x00, 0x00, 0x74, 0x74, 0x90, 0x7D, 0x69, 0xE1, 0xA0, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xF3, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC3, 0xC2, 0x00, 0x00, 0x00, 0x00, 0x05,
};

namespace {

// Does nothing when no register model exists.
void setRegBit(size_t byte, uint8_t bit, bool on)
{
    if (ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config)
        model->ram_reg_bits(byte, bit, on);
}

} // namespace

void clock_generator::clock_step(Drv_I2C0 &bus, int fd)
{
    for (int g = 0; g < 2; ++g) {
        const uint8_t code = g == 0 ? 0x80 : 0x40;
        // The multiplexer takes its control byte as the "register" byte.
        const bool selected = bus.i2c_write(fd, kMux, code, nullptr, 0) == 1;
        // Bit 0x20 of byte 38 is rewritten on every pass, so after a step it holds the outcome of
        // generator 1's selection.
        setRegBit(38, 0x20, selected);
        if (selected && !clk_done[g]) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            s5p210_setup(bus, fd, g);
        }
    }
}

void clock_generator::s5p210_setup(Drv_I2C0 &bus, int fd, int g)
{
    g &= 1;
    std::atomic<uint8_t> &state = BringUp::g_clk_state[g];
    if (state.load() == 0) {
        state = 1;
        for (int r = 0; r < kRegisters; ++r) {
            // A failed write drops the state back to 0, so the next step rewrites all registers
            // from register 0.
            if (bus.i2c_write(fd, kAddress, static_cast<uint8_t>(r), &kValues[r], 1) != 1) {
                state = 0;
                return;
            }
        }
        return;
    }
    if (state.load() == 1) {
        clk_done[g] = 1;
        if (g == 0)
            setRegBit(38, 0x80, true);
        else
            setRegBit(39, 0x01, true);
        FpgaPadLines::instance()->drive(g == 0 ? FpgaPadLines::FPGA0_RST : FpgaPadLines::FPGA1_RST, true);
        state = 2;
    }
}
