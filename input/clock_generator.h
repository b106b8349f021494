#pragma once
// The two output clock generators on the input board (63 registers at I2C
// 0xD0, reached through multiplexer 0xE0 with code 0x80 for generator 0 and
// 0x40 for generator 1). Once a generator is programmed, the reset line of
// the FPGA it clocks is released and its state (BringUp::g_clk_state)
// becomes 2; the FPGA engine brings that FPGA up only then.
#include <cstdint>

class Drv_I2C0;

class clock_generator {
public:
    static constexpr uint8_t kMux = 0xE0;
    static constexpr uint8_t kAddress = 0xD0;
    static constexpr int kRegisters = 63;
    static const uint8_t kValues[kRegisters];

    // One clock step of the source thread's pass, generator 0 then 1.
    void clock_step(Drv_I2C0 &bus, int fd);
    // Programs generator g (s5p210_setup): state 0 -> write the registers
    // (state 1, or back to 0 on a failed write); state 1 -> done, FPGA g
    // released, state 2.
    void s5p210_setup(Drv_I2C0 &bus, int fd, int g);
    bool done(int g) const { return clk_done[g & 1] != 0; }
    bool allDone() const { return done(0) && done(1); }

private:
    uint8_t clk_done[2] = {0, 0};
};
