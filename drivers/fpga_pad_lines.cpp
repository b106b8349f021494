/*
 * Maps the SoC register window once and reads or writes one 16-bit pad word per line, at the
 * offset that line's kOffsets entry gives. map requests the pad window and checks it is at least
 * kWindowLength long. It then opens the window, marks the object mapped and drives the start
 * levels. Every access takes mutex_ and does nothing, or reads false or 0, while no window is
 * open; lines at or past LINE_COUNT are ignored. unmap drops the window and clears the mapped
 * flag.
 */
#include "drivers/fpga_pad_lines.h"

#include "platform/line_log.h"

#include <cstdio>

namespace {

// Indexed by Line value, so entries must stay in the enum's order.
constexpr size_t kOffsets[FpgaPadLines::LINE_COUNT] = {
    0x207810, // FPGA0_SEL
    0x207900, // FPGA1_SEL
    0x207838, // FPGA0_CMD
    0x20794C, // FPGA1_CMD_A
    0x207954, // FPGA1_CMD_B
    0x207860, // FPGA0_FLASH_SEL
    0x20790C, // FPGA1_FLASH_SEL_A
    0x207950, // FPGA1_FLASH_SEL_B
    0x207858, // FPGA0_RST
    0x207864, // FPGA1_RST
    0x207908, // FPGA0_IRQ
    0x207910, // FPGA1_IRQ
    0x207940, // SRC_LINE_0
    0x207944, // SRC_LINE_1
    0x207948, // SRC_LINE_2
    0x002848, // SRC_LINE_3
    0x001F1C, // BOARD_LINE_A
};

// Output pad word that drives a line high; 0 drives it low.
constexpr uint16_t kHigh = 16;

} // namespace

FpgaPadLines *FpgaPadLines::instance()
{
    static FpgaPadLines lines;
    return &lines;
}

size_t FpgaPadLines::offset(Line line)
{
    // Lines out of range fall back to FPGA0_SEL's offset.
    return line < LINE_COUNT ? kOffsets[line] : kOffsets[0];
}

int FpgaPadLines::map()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A window kept from an earlier call is reused; only the first call requests one. A
        // repeated map still drives the start levels again.
        if (!window_) {
            uint32_t base = 0;
            size_t length = 0;
            const platform::SocWindow::PadWindowResult r = platform::SocWindow::requestPadWindow(base, length);
            if (r == platform::SocWindow::PadWindowNoDevice) {
                platform::LineLog::print("\n can't open /dev/msys");
                return 255;
            }
            if (r != platform::SocWindow::PadWindowOk) {
                platform::LineLog::print("\n DMEM request failed!!");
                return 255;
            }
            if (length < kWindowLength) {
                platform::LineLog::print("\n NULL pointer!");
                return 255;
            }
            window_ = platform::SocWindow::open(base, length);
        }
        if (!window_) {
            platform::LineLog::print("\ncan't open /dev/mem");
            return 255;
        }
        mapped_ = true;
    }
    // Start levels: the pass-through command and flash-select lines of FPGA 1
    // high, the source lines as the input board expects them, the board line.
    drive(FPGA1_CMD_B, true);
    drive(FPGA1_FLASH_SEL_B, true);
    drive(SRC_LINE_0, false);
    drive(SRC_LINE_1, false);
    drive(SRC_LINE_2, true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This line takes 1 rather than 16 (SDI_RX_RST, released), so the word is written as it
        // is.
        window_->write16(kOffsets[BOARD_LINE_A], 1);
    }
    return 0;
}

void FpgaPadLines::drive(Line line, bool high)
{
    if (line >= LINE_COUNT)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (window_)
        window_->write16(kOffsets[line], high ? kHigh : 0);
}

void FpgaPadLines::write(Line line, uint16_t value)
{
    if (line >= LINE_COUNT)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (window_)
        window_->write16(kOffsets[line], value);
}

bool FpgaPadLines::read(Line line)
{
    if (line >= LINE_COUNT)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return window_ ? (window_->read16(kOffsets[line]) & 1) != 0 : false;
}

uint16_t FpgaPadLines::word(Line line)
{
    if (line >= LINE_COUNT)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return window_ ? window_->read16(kOffsets[line]) : 0;
}

void FpgaPadLines::unmap()
{
    std::lock_guard<std::mutex> lock(mutex_);
    window_.reset();
    mapped_ = false;
}
