// Scaler serial flash and fonts.
#include "scaler/c331_sflash.h"

#include "core/debug_switch.h"
#include "core/zuvrampara.h"
#include "platform/line_log.h"

#include <cstdio>

namespace {
// Flash controller registers (bank 0x04) and the pin set-up (bank 0x05).
constexpr uint32_t kMode = 0x044701, kCmd = 0x044801, kProgOp = 0x044901, kReadOp = 0x044A01;
// Codes follow the bank << 16 | register << 8 | byte count layout; kAddr, for example, is four
// bytes from register 0x4E of bank 4.
constexpr uint32_t kEraseOp = 0x044B01, kWrenOp = 0x044C01, kRdsrOp = 0x044D01, kAddr = 0x044E04;
constexpr uint32_t kData = 0x045201, kDtCtl = 0x045301, kStat = 0x045401, kRdsr = 0x045501;
constexpr uint32_t kDmaLen = 0x045604, kDmaTarget = 0x045A01, kAccess = 0x045F01, kClear = 0x046001;
constexpr uint32_t kEngineCmd = 0x040801, kEngineDst = 0x041104, kLineDst = 0x042702, kPaletteFirst = 0x091F01;

// A poll that succeeded but needed more reads than this still prints its time-out message when
// flash messages are on, as a warning of a slow flash.
constexpr int kMsgReads = 9999;

const char *const kWemptyTimeout =
    "B4_SFLDTCTL WEMPTY Timeout Error!!. Please check the circumestance of Serial Flash.";
const char *const kWbusyTimeout = "B4_SFLSTAT WBUSY Timeout Error!!. Please check the circumestance of Serial Flash.";
const char *const kWipTimeout = "B4_SFLRDSR WIP Timeout Error!!. Please check the circumestance of Serial Flash.";
const char *const kWrdiTimeout = "B4_SFLRDSR WRDI Timeout Error!!. Please check the circumestance of Serial Flash.";
const char *const kEbusyTimeout = "B4_SFLSTAT EBUSY Timeout Error!!. Please check the circumestance of Serial Flash.";
} // namespace

// These out-of-line definitions of the static constexpr arrays give them storage, which indexing
// them odr-uses before C++17.
constexpr uint32_t c331_sflash::PS_CHAR_ADDR[4];
constexpr uint32_t c331_sflash::PS_CHAR_SIZE[4];
constexpr uint32_t c331_sflash::kPresenceBit[4];
constexpr uint8_t c331_sflash::kRegister43Bits[4];

// Works in long long so that address + length cannot overflow int. A zero length is accepted
// anywhere up to and including kFlashSize.
bool c331_sflash::inside(long long address, long long length)
{
    return address >= 0 && length >= 0 && address + length <= static_cast<long long>(kFlashSize);
}

// Called at the start of each sequence, so the pins are set up again however the previous sequence
// ended.
void c331_sflash::pinSetup()
{
    regs_.wr(0x054203, 0x55);
    regs_.wr(0x053C02, 0x300);
    regs_.wr(0x053E02, 0x300);
    regs_.wr(0x054502, 0x3FF);
    if (messages())
        platform::LineLog::print("GIO setting OK.\n");
}

// Like erase_flash, this puts the write-disable code into the erase-opcode register, then waits up
// to kPageMs for bit 1 of the flash status to clear. The command register is returned to 0 whether
// or not the wait succeeded.
bool c331_sflash::clearWel(bool countMessages)
{
    if (countMessages)
        platform::LineLog::print("B4_SFLRDSR WEL is 1, and have to clear WEL bit.\n");
    regs_.wr(kEraseOp, 0x04);
    regs_.wr(kCmd, 5);
    if (countMessages)
        platform::LineLog::print("Serial Flash WRDI command process start.\n");
    const c331_regs::Poll p = regs_.poll(kRdsr, 0x02, false, kPageMs);
    if (!p.done)
        platform::LineLog::print("%s\n", kWrdiTimeout);
    regs_.wr(kCmd, 0);
    return p.done;
}

// Runs three polls in a fixed order: the data FIFO reports empty (bit 5 of DTCTL set), the
// controller is no longer busy (bit 1 of STAT clear), and the flash is out of write-in-progress
// (bit 0 of RDSR clear). The first poll that times out ends the commit with false.
bool c331_sflash::commitPolls()
{
    struct Step {
        uint32_t code, mask;
        bool set;
        const char *timeout;
    } steps[3] = {{kDtCtl, 0x20, true, kWemptyTimeout},
                  {kStat, 0x02, false, kWbusyTimeout},
                  {kRdsr, 0x01, false, kWipTimeout}};
    uint32_t last = 0;
    for (const Step &s : steps) {
        const c331_regs::Poll p = regs_.poll(s.code, s.mask, s.set, kPageMs);
        if (!p.done || (p.reads > kMsgReads && messages()))
            platform::LineLog::print("%s\n", s.timeout);
        if (!p.done)
            return false;
        // After the loop this holds the status from the RDSR poll. When its bit 1 is still set,
        // the write-enable is cleared before the commit counts as done.
        last = p.last;
    }
    if (last & 0x02)
        return clearWel(messages());
    return true;
}

// Refuses to run (returns 1) on a range outside the flash, on a null buffer with a nonzero length,
// or before a successful open. Bytes are sent one register write at a time, and each time the
// address crosses a page boundary the page is committed.
int c331_sflash::writeLocked(int address, int length, const char *data)
{
    if (!inside(address, length) || (length > 0 && !data) || regs_.fd() < 0)
        return 1;
    pinSetup();
    regs_.wr(kMode, 0x80);
    regs_.wr(kCmd, 0);
    regs_.wr(kMode, 0x31);
    regs_.wr(kWrenOp, 0x06);
    regs_.wr(kRdsrOp, 0x05);
    regs_.wr(kProgOp, 0x12);
    regs_.wr(kAccess, 1);
    regs_.wr(kCmd, 0);
    regs_.wr(kClear, 0);
    regs_.wr(kAddr, static_cast<uint32_t>(address));
    regs_.wr(kAddr, static_cast<uint32_t>(address));
    const uint32_t a = static_cast<uint32_t>(address);
    for (int i = 0; i < length; ++i) {
        regs_.wr(kData, static_cast<uint8_t>(data[i]));
        // The address one past the byte just sent. For address 0x1F0 and length 0x20, i = 15 gives
        // next = 0x200, so the first page is committed there, and the loop ends at 0x210.
        const uint32_t next = a + static_cast<uint32_t>(i) + 1;
        if (next % kPageSize == 0) {
            regs_.wr(kAddr, next);
            if (!commitPolls())
                return 1;
        }
        if (messages() && (i + 1) % 8192 == 0)
            platform::LineLog::print("#### %8d byte of %8d byte write finish. ###\n", i + 1, length);
    }
    const uint32_t end = a + static_cast<uint32_t>(length);
    // Commits the partial last page; in the 0x1F0 example this happens at 0x210. When the data
    // ends exactly on a page boundary, the loop has already committed it, so this step is skipped.
    // With length 0 and an unaligned address, it still commits with no data sent.
    if (end % kPageSize != 0) {
        regs_.wr(kAddr, end);
        if (!commitPolls())
            return 1;
    }
    return 0;
}

int c331_sflash::readLocked(int address, int length, char *buffer)
{
    if (!inside(address, length) || (length > 0 && !buffer) || regs_.fd() < 0)
        return 1;
    pinSetup();
    regs_.wr(kCmd, 0);
    regs_.wr(kMode, 0x80);
    regs_.wr(kMode, 0x31);
    regs_.wr(kReadOp, 0x0C);
    regs_.wr(kAccess, 1);
    regs_.wr(kCmd, 0);
    regs_.wr(kClear, 0);
    regs_.wr(kAddr, static_cast<uint32_t>(address));
    // Setting DTCTL to 1 starts the read. The code then waits up to kReadStartMs for bit 7 to
    // clear, and returns DTCTL to 0 whether or not the wait succeeded.
    regs_.wr(kDtCtl, 1);
    const c331_regs::Poll p = regs_.poll(kDtCtl, 0x80, false, kReadStartMs);
    regs_.wr(kDtCtl, 0);
    if (!p.done) {
        platform::LineLog::print(
            "B4_SFLDTCTL read start Timeout Error!!. Please check the circumestance of Serial Flash.\n");
        return 1;
    }
    // Each byte costs one register read of kData. Progress is printed every 1024 bytes and at the
    // last byte, so a 1500-byte read prints at 1024 and at 1500.
    for (int i = 0; i < length; ++i) {
        buffer[i] = static_cast<char>(regs_.rd(kData));
        if (messages() && ((i + 1) % 1024 == 0 || i + 1 == length))
            platform::LineLog::print("#### %8d byte of %8d byte read finish. ###\n", i + 1, length);
    }
    regs_.wr(kAddr, static_cast<uint32_t>(address));
    return 0;
}

int c331_sflash::write_flash(int chip, int address, int length, const char *data)
{
    (void)chip; // the chip's descriptor is the one the registers were opened with
    // The lock is held for the whole sequence, so no other thread's controller writes can fall
    // between its steps.
    std::lock_guard<std::mutex> lock(seq_);
    return writeLocked(address, length, data);
}

int c331_sflash::read_flash(int chip, int address, int length, char *buffer)
{
    (void)chip;
    std::lock_guard<std::mutex> lock(seq_);
    return readLocked(address, length, buffer);
}

int c331_sflash::erase_flash(int chip, int first, int count, char kind)
{
    (void)chip;
    // The opcode and the unit size are chosen together from `kind`: 0 pairs with 4096 bytes, 1
    // with 32768, and any other value with 65536.
    const uint8_t op = kind == 0 ? 0x20 : kind == 1 ? 0x52 : 0xD8;
    const long long unit = kind == 0 ? 4096 : kind == 1 ? 32768 : 65536;
    const long long start = static_cast<long long>(first) * 4096;
    // Checked before the lock is taken, so a refused request never waits for another sequence. The
    // range starts at first x 4096 rounded down to a unit: kind 1 with first 10 gives start 40960,
    // which checks from 32768 for count x 32768 bytes.
    if (first < 0 || count < 0 || !inside(start - start % unit, static_cast<long long>(count) * unit))
        return 1;
    std::lock_guard<std::mutex> lock(seq_);
    if (regs_.fd() < 0)
        return 1;
    pinSetup();
    regs_.wr(kCmd, 0);
    regs_.wr(kMode, 0x80);
    regs_.wr(kMode, 0x01);
    regs_.wr(kEraseOp, op);
    regs_.wr(kWrenOp, 0x06);
    regs_.wr(kRdsrOp, 0x05);
    regs_.wr(kAccess, 1);
    for (int k = 0; k < count; ++k) {
        // The opcode register also carries the write-disable that clears a
        // write-enable left set, so each unit names its erase again.
        regs_.wr(kEraseOp, op);
        regs_.wr(kAddr, static_cast<uint32_t>(start + k * unit));
        regs_.wr(kCmd, 4);
        // The erase poll reports its progress every 40th read.
        const c331_regs::Poll p = regs_.poll(kStat, 0x08, false, kEraseMs, [this](const c331_regs::Poll &r) {
            if (r.reads % 40 == 0 && messages())
                platform::LineLog::print("B4_SFLSTAT = %02x.Wait Please.\n", r.last);
        });
        if (!p.done) {
            platform::LineLog::print("%s\n", kEbusyTimeout);
            regs_.wr(kCmd, 0);
            return 1;
        }
        if (messages())
            platform::LineLog::print("%s\n", p.reads < 5000 ? "B4_SFLSTAT EBUSY finish" : kEbusyTimeout);
        const c331_regs::Poll wip = regs_.poll(kRdsr, 0x01, false, kEraseMs);
        if (!wip.done || messages())
            platform::LineLog::print("%s\n", wip.done && wip.reads < 1000 ? "B4_SFLRDSR WIP finish" : kWipTimeout);
        if (!wip.done) {
            regs_.wr(kCmd, 0);
            return 1;
        }
        // An erase keeps the flash busy for milliseconds, far longer than a
        // status read takes: a unit whose first status reads found neither
        // the controller nor the flash busy was not erased.
        if (p.reads == 1 && wip.reads == 1) {
            platform::LineLog::print("Serial Flash erase at %#llx did not start.\n",
                                     static_cast<unsigned long long>(start + k * unit));
            regs_.wr(kCmd, 0);
            return 1;
        }
        // A write-enable left set after the erase is cleared before the next unit. If clearing it
        // times out, the erase stops with 1; clearWel has already returned the command register to
        // 0.
        if ((wip.last & 0x02) && !clearWel(messages()))
            return 1;
        if ((wip.last & 0x02) && messages())
            platform::LineLog::print("B4_SFLRDSR WRDI finish\n");
        regs_.wr(kCmd, 0);
    }
    return 0;
}

int c331_sflash::osd_write_dma_sfl(int chip, int flash_address, int destination, int target, int length)
{
    (void)chip;
    // Unlike the whole sequences, this takes no lock: the caller must hold sequence(). The chip
    // argument is ignored (updateFontsLocked passes the descriptor).
    if (!inside(flash_address, length) || regs_.fd() < 0)
        return 1;
    pinSetup();
    regs_.wr(kEngineCmd, 0);
    regs_.wr(kCmd, 0);
    regs_.wr(kMode, 0x80);
    regs_.wr(kMode, target == 1 ? 0x37 : 0x33);
    regs_.wr(kAccess, 2);
    regs_.wr(kProgOp, 0x12);
    regs_.wr(kReadOp, 0x0C);
    regs_.wr(kEraseOp, 0xC7);
    regs_.wr(kWrenOp, 0x06);
    regs_.wr(kRdsrOp, 0x05);
    regs_.wr(kAddr, static_cast<uint32_t>(flash_address));
    // Besides the length, this sets the top bit of the length register.
    regs_.wr(kDmaLen, static_cast<uint32_t>(length) | 0x80000000u);
    regs_.wr(kDmaTarget, static_cast<uint32_t>(target) & 15);
    // Only targets 0, 1 and 4 get a destination register. For any other target the transfer runs
    // with whatever destination the chip already holds.
    if (target == 0)
        regs_.wr(kEngineDst, static_cast<uint32_t>(destination));
    else if (target == 1)
        regs_.wr(kLineDst, static_cast<uint32_t>(destination) & 0xFFFF);
    else if (target == 4)
        regs_.wr(kPaletteFirst, static_cast<uint32_t>(destination) & 0xFF);
    regs_.wr(kCmd, 2);
    // Waits up to kDmaMs for bit 0 of STAT to clear. The command register is returned to 0 before
    // the result is checked, so a timed-out DMA does not leave the controller running.
    const c331_regs::Poll p = regs_.poll(kStat, 0x01, false, kDmaMs);
    regs_.wr(kCmd, 0);
    if (!p.done) {
        platform::LineLog::print("B4_SFLSTAT DMA Timeout Error!!. Please check the circumestance of Serial Flash.\n");
        return 1;
    }
    return 0;
}

bool c331_sflash::readFontsLocked()
{
    struct Check {
        Font font;
        uint32_t header;
        const char *line;
    } checks[4] = {{F32CHN, C331FlashLayout::kFontAt[F32CHN], "\n addr=0x10000[32CN], type= %#x ,width=%d,height=%d \n"},
                   {F32ASCII, C331FlashLayout::kFontAt[F32ASCII], "\n addr=0x00[32EN], type= %#x ,width=%d,height=%d \n"},
                   {F64CHN, C331FlashLayout::kFontAt[F64CHN], "\n addr=0x450000[64CN], type= %#x ,width=%d,height=%d \n"},
                   {F64ASCII, C331FlashLayout::kFontAt[F64ASCII],
                    "\n addr=0x410000[64EN], type= %#x ,width=%d,height=%d \n"}};
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    // The presence mask is rebuilt from zero on each check, so a font that has disappeared loses
    // its bit.
    fonts_.presence = 0;
    bool all = true;
    for (const Check &c : checks) {
        unsigned char head[kHeaderSize] = {};
        // A failed header read does not stop the loop: the font counts as absent, the other fonts
        // are still checked, and the function returns false.
        const bool read = readLocked(static_cast<int>(c.header), kHeaderSize, reinterpret_cast<char *>(head)) == 0;
        all = all && read;
        // A font is present only when its header was read and begins with the byte 0x50.
        const bool present = read && head[0] == 0x50;
        if (present)
            fonts_.presence |= kPresenceBit[c.font];
        if (model) {
            // When the parameter model exists, register 43 gets each font's bits set or cleared
            // atomically; bits belonging to other fonts are left alone.
            if (present)
                model->ram_reg[43].fetch_or(kRegister43Bits[c.font]);
            else
                model->ram_reg[43].fetch_and(static_cast<uint8_t>(~kRegister43Bits[c.font]));
        }
        if (debugOn())
            platform::LineLog::print(c.line, head[0], head[17], head[18]);
    }
    return all;
}

bool c331_sflash::updateFontsLocked()
{
    uint32_t at = font_base_.load();
    bool all = true;
    // Places the fonts back to back from font_base_ in enum order. With base B, F32ASCII lands at
    // B, F32CHN at B + PS_CHAR_SIZE[0], and so on.
    for (int f = F32ASCII; f <= F64CHN; ++f) {
        fonts_.addr[f] = at;
        // The DMA is called before `all` is tested, so every font is transferred even after an
        // earlier one failed.
        all = osd_write_dma_sfl(regs_.fd(), static_cast<int>(PS_CHAR_ADDR[f]), static_cast<int>(at), 0,
                                static_cast<int>(PS_CHAR_SIZE[f])) == 0 &&
              all;
        // The address advances even when a DMA failed, so the later fonts keep their places.
        at += PS_CHAR_SIZE[f];
    }
    return all;
}

void c331_sflash::read_c331_font(int chip)
{
    (void)chip;
    std::lock_guard<std::mutex> lock(seq_);
    readFontsLocked();
}

void c331_sflash::update_font(int chip)
{
    (void)chip;
    std::lock_guard<std::mutex> lock(seq_);
    updateFontsLocked();
}

int c331_sflash::font_reload(int chip)
{
    (void)chip;
    std::lock_guard<std::mutex> lock(seq_);
    if (regs_.fd() < 0)
        return 1;
    // Both steps run under one lock, and placement runs even when the header check failed. Either
    // failure makes the result 1.
    const bool read = readFontsLocked();
    const bool placed = updateFontsLocked();
    return read && placed ? 0 : 1;
}

c331_sflash::Fonts c331_sflash::fonts()
{
    std::lock_guard<std::mutex> lock(seq_);
    // Copied under the lock so the addresses and the presence mask come from the same check and
    // placement.
    return fonts_;
}
