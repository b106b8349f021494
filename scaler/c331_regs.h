#pragma once
// Register access to the c331 scaler chip: its driver and the descriptor the
// set-up opened. The scaler manager owns one; its caption, flash and dump
// parts reach the chip through the same object.
//
// Register codes as the driver takes them: bank << 16 | first register << 8 |
// byte count, values least significant byte first; `bank_add` is added to the
// bank (0x10 * c for output or input channel c).
#include <cstdint>
#include <memory>

class c331_drv;

class c331_regs {
public:
    c331_regs();
    ~c331_regs();
    c331_regs(const c331_regs &) = delete;
    c331_regs &operator=(const c331_regs &) = delete;

    // Opens the scaler's SPI node; the descriptor, or -1.
    int open();
    // The descriptor of the last open (-1 before it or when it failed).
    int fd() const { return c331_fd; }
    c331_drv &drv() { return *p_c331_drv; }

    void wr(uint32_t code, uint32_t value, int bank_add = 0);
    uint32_t rd(uint32_t code, int bank_add = 0);
    // new = old ^ ((value ^ old) & mask)
    void wrMask(uint32_t code, uint32_t value, uint32_t mask, int bank_add = 0);

private:
    std::unique_ptr<c331_drv> p_c331_drv;
    int c331_fd = -1;
};
