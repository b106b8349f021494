// Register access to the c331 scaler chip over its driver.
#include "scaler/c331_regs.h"

#include "drivers/c331_drv.h"

#include <chrono>
#include <thread>

namespace {
// Reads made back to back before a poll starts pausing between reads.
constexpr uint32_t kBusyReads = 200;
// Once kBusyReads reads have gone without a match, poll() sleeps this long before each further
// read, so a long wait gives up the CPU instead of spinning.
constexpr auto kPollPause = std::chrono::microseconds(50);
// Timing-control bytes 0x22-0x28 of the register-update hold by mode (0-3),
// then the row of any other mode.
const uint8_t kRtct[5][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x99, 0x99, 0x21, 0x43, 0x55, 0x77, 0x99},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x21, 0x43, 0x55, 0x77, 0xFF},
    {0x99, 0x99, 0xFF, 0xFF, 0xFF, 0xFF, 0x99},
};
} // namespace

// Every print-enable byte starts at 0 except the OSD group, which starts with its top bit set, so
// OSD settings messages are on from construction.
c331_regs::c331_regs() : p_c331_drv(std::make_unique<c331_drv>())
{
    for (auto &b : prnEn)
        b = 0;
    prnEn[kPrnOsd] = 0x80;
}

c331_regs::~c331_regs() = default;

int c331_regs::open()
{
    const int fd = p_c331_drv->initialize();
    // Stored even when it is -1, so fd() reports a failed open and the flash sequences that check
    // it refuse to run.
    c331_fd = fd;
    return fd;
}

void c331_regs::wr(uint32_t code, uint32_t value, int bank_add)
{
    p_c331_drv->write_C331(c331_fd.load(), code, value, bank_add);
}

uint32_t c331_regs::rd(uint32_t code, int bank_add)
{
    return p_c331_drv->read_C331(c331_fd.load(), code, bank_add);
}

void c331_regs::wrMask(uint32_t code, uint32_t value, uint32_t mask, int bank_add)
{
    p_c331_drv->write_c331_mask(c331_fd.load(), code, value, mask, bank_add);
}

void c331_regs::set_rtct(int chip, int mode)
{
    (void)chip;
    // Any mode outside 0..3, negatives included, selects row 4.
    const uint8_t *row = kRtct[(mode >= 0 && mode <= 3) ? mode : 4];
    // The hold bit is set before the seven timing bytes and cleared after them. Each byte goes to
    // bank 0 as a one-byte code; for example, i = 6 gives 0x000001 | 0x28 << 8 = 0x002801.
    wrMask(0x002901, 1, 1);
    for (int i = 0; i < 7; ++i)
        wr(0x000001 | (0x22 + i) << 8, row[i]);
    wrMask(0x002901, 0, 1);
}

c331_regs::Poll c331_regs::poll(uint32_t code, uint32_t mask, bool set, int limitMs,
                                const std::function<void(const Poll &)> &each)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
    Poll p{false, 0, 0};
    for (;;) {
        p.last = rd(code);
        ++p.reads;
        if (each)
            each(p);
        // With set true, any masked bit being 1 ends the poll; with set false, every masked bit
        // must be 0.
        if (((p.last & mask) != 0) == set) {
            p.done = true;
            return p;
        }
        // The clock is not checked during the first kBusyReads reads, so a poll that never matches
        // makes at least 200 reads, even when limitMs is 0.
        if (p.reads >= kBusyReads) {
            if (Clock::now() >= end)
                return p;
            std::this_thread::sleep_for(kPollPause);
        }
    }
}
