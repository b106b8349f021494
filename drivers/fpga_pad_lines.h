#pragma once
// The SoC pad lines (GPIO) around the FPGAs, their configuration flashes and
// the input board: one 16-bit pad word per line in the SoC register window.
// Output lines take 16 (high) or 0 (low); input lines are read in bit 0.
// One object for the process; the FPGA engine maps it at start-up, the flash
// driver and the source manager drive lines through it.
#include "platform/soc_window.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class FpgaPadLines {
public:
    enum Line {
        FPGA0_SEL,
        FPGA1_SEL,
        FPGA0_CMD,
        FPGA1_CMD_A,
        FPGA1_CMD_B,
        FPGA0_FLASH_SEL,
        FPGA1_FLASH_SEL_A,
        FPGA1_FLASH_SEL_B,
        FPGA0_RST,
        FPGA1_RST,
        FPGA0_IRQ,
        FPGA1_IRQ,
        SRC_LINE_0,
        SRC_LINE_1,
        SRC_LINE_2,
        SRC_LINE_3,
        BOARD_LINE_A,
        LINE_COUNT,
        // The input board's lines by their use.
        RX_6602_RST = SRC_LINE_0,
        RX_6805_RST = SRC_LINE_1,
        EDID_WP = SRC_LINE_2,
        SDI_ENABLE = SRC_LINE_3,
        SDI_RX_RST = BOARD_LINE_A,  // takes 1 (released) and 0 (held)
    };

    // Length of the register window that holds every pad word.
    static constexpr size_t kWindowLength = 0x208000;

    static FpgaPadLines *instance();
    static size_t offset(Line line);

    // Maps the window once and drives the start levels; 0, or 255 when the
    // window cannot be mapped (every later drive is then ignored).
    int map();
    bool mapped() const { return mapped_.load(); }

    void drive(Line line, bool high);
    // Writes a pad word as it is (lines that take 1 and 0 rather than 16).
    void write(Line line, uint16_t word);
    // Input line level (bit 0); false when unmapped.
    bool read(Line line);
    // Current pad word of an output line (what was last driven).
    uint16_t word(Line line);

    // Forget the window (tests map a fresh board per case).
    void unmap();

private:
    FpgaPadLines() = default;
    std::mutex mutex_;
    std::unique_ptr<platform::SocWindow> window_;
    std::atomic<bool> mapped_{false};
};
