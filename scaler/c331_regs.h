#pragma once
// Register access to the c331 scaler chip: its driver, the descriptor the
// set-up opened and the register-update hold every stage brackets its
// changes with. The scaler manager owns one; its stages and its caption,
// flash and dump parts reach the chip through the same object, and share the
// engine's print-enable table through it.
//
// Register codes as the driver takes them: bank << 16 | first register << 8 |
// byte count, values least significant byte first; `bank_add` is added to the
// bank (0x10 * c for output or input channel c).
#include <atomic>
#include <cstdint>
#include <functional>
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
    int fd() const { return c331_fd.load(); }
    c331_drv &drv() { return *p_c331_drv; }

    void wr(uint32_t code, uint32_t value, int bank_add = 0);
    uint32_t rd(uint32_t code, int bank_add = 0);
    // new = old ^ ((value ^ old) & mask)
    void wrMask(uint32_t code, uint32_t value, uint32_t mask, int bank_add = 0);

    // The register-update hold of the chip's channels: bit 0 of 00:29 set
    // around the timing-control bytes 00:22-28. Mode 2 is taken before a group
    // of changes and mode 1 after it, so the chip takes them together; 0 and
    // 3 are the other rows of the table, any other mode its closing row.
    void set_rtct(int chip, int mode);

    // A bounded poll: reads `code` until (value & mask) != 0 equals `set`, at
    // most `limitMs` milliseconds (after the first reads it pauses between
    // reads, so a long wait does not spin). `each` sees every read.
    struct Poll {
        bool done;     // the bits came as asked
        uint32_t reads; // reads made
        uint32_t last;  // the last value read
    };
    Poll poll(uint32_t code, uint32_t mask, bool set, int limitMs,
              const std::function<void(const Poll &)> &each = nullptr);

    // The print-enable table: a byte with its top bit set enables one group of
    // debug messages (8 the OSD settings, on at start; 6 the serial flash).
    static constexpr int kPrnOsd = 8;
    static constexpr int kPrnFlash = 6;
    bool prn(int group) const { return group >= 0 && group < 400 && (prnEn[group].load() & 0x80); }
    void setPrn(int group, bool on)
    {
        if (group >= 0 && group < 400)
            prnEn[group] = on ? 0x80 : 0;
    }

private:
    std::unique_ptr<c331_drv> p_c331_drv;
    std::atomic<int> c331_fd{-1};
    std::atomic<uint8_t> prnEn[400];
};
