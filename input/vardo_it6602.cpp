/*
 * Runs a polled state machine for each of four HDMI receiver chips on one I2C bus. selectChip sets
 * the bus address and bank cache that every raw access helper uses, so each per-chip entry point
 * selects its chip first. IT6602_fsm_init finds the chip at one of two addresses, loads the init
 * table and measures the oscillator. Each IT6602_fsm poll then handles the interrupt latches, the
 * video and audio states, running EQ steps and deferred port events. Entering video-on measures
 * and publishes the timing, and leaving it publishes an all-zero summary.
 */
#include "input/vardo_it6602.h"

#include "input/it6602_regs.h"

#include "core/bring_up.h"
#include "core/hdminfo.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "platform/line_log.h"

#include <QMutexLocker>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// ram_reg byte 37: the identification bit of chip 0..3.
constexpr uint8_t kIdentBits[vardo_it6602::kChips] = {0x01, 0x04, 0x08, 0x10};

// Poll limits: the 23rd ECC error resets the port's front end, the 23rd deskew event toggles the
// deskew register, and the 22nd poll with 5V and clock but no sync forces a recovery.
constexpr int kMaxEcc = 22, kMaxDeskew = 22, kMaxScdtWait = 21;

} // namespace

const uint8_t vardo_it6602::IT6602EQTable[3] = {0xFF, 0x9F, 0x83};

const vardo_it6602::SyncGenRow vardo_it6602::t_3d_syncgen[14] = {
    {1, 524, 559, 514, 526, 480},    {2, 524, 560, 515, 530, 480},    {3, 524, 560, 515, 530, 480},
    {17, 624, 668, 619, 629, 576},   {18, 624, 668, 619, 629, 576},   {60, 749, 774, 744, 754, 720},
    {61, 749, 774, 744, 754, 720},   {62, 749, 774, 744, 754, 720},   {19, 749, 774, 744, 754, 720},
    {4, 749, 774, 744, 754, 720},    {32, 1124, 1165, 1120, 1129, 1080}, {33, 1124, 1165, 1120, 1129, 1080},
    {34, 1124, 1165, 1120, 1129, 1080}, {255, 0, 0, 0, 0, 0},
};

// Applied in order as (reg, mask, value) read-modify-writes. Entries for 0x0F switch the bank in
// the middle of the table, so each later entry lands in the bank the last 0x0F entry chose. The
// 0xFF register entry ends the table.
const vardo_it6602::IT6602_REG_INI vardo_it6602::IT6602_HDMI_INIT_TABLE[] = {
    {0x0F, 0x03, 0x00}, {0x10, 0xFF, 0x08}, {0x0F, 0x03, 0x00}, {0x10, 0xFF, 0x17}, {0x11, 0xFF, 0x1F},
    {0x18, 0xFF, 0x1F}, {0x12, 0xFF, 0xF8}, {0x10, 0xFF, 0x10}, {0x11, 0xFF, 0xA0}, {0x18, 0xFF, 0xA0},
    {0x12, 0xFF, 0x00}, {0x0F, 0x03, 0x01}, {0xB0, 0x03, 0x00}, {0x0F, 0x03, 0x00}, {0x17, 0xC0, 0x80},
    {0x1E, 0xC0, 0x00}, {0x16, 0x08, 0x08}, {0x1D, 0x08, 0x08}, {0x2B, 0xFF, 0x07}, {0x31, 0xFF, 0x09},
    {0x49, 0xFF, 0x09}, {0x35, 0x1E, 0x14}, {0x4B, 0x1E, 0x14}, {0x54, 0xFF, 0x11}, {0x6A, 0xFF, 0x81},
    {0x74, 0xFF, 0xA0}, {0x50, 0x1F, 0x12}, {0x65, 0x0C, 0x00}, {0x7A, 0x80, 0x80}, {0x85, 0x02, 0x02},
    {0xC0, 0x03, 0x03}, {0x87, 0xFF, 0x00}, {0x71, 0x08, 0x00}, {0x37, 0xFF, 0xA6}, {0x4D, 0xFF, 0xA6},
    {0x67, 0x80, 0x00}, {0x7A, 0x50, 0x50}, {0x77, 0x80, 0x80}, {0x0F, 0x03, 0x01}, {0xC0, 0x8C, 0x88},
    {0x0F, 0x03, 0x00}, {0x7E, 0x40, 0x40}, {0x52, 0x20, 0x20}, {0x53, 0xCF, 0x4F}, {0x58, 0xFF, 0x33},
    {0x59, 0xFF, 0xAA}, {0x25, 0xFF, 0x1F}, {0x3D, 0xFF, 0x1F}, {0x27, 0xFF, 0x1F}, {0x28, 0xFF, 0x1F},
    {0x29, 0xFF, 0x1F}, {0x3F, 0xFF, 0x1F}, {0x40, 0xFF, 0x1F}, {0x41, 0xFF, 0x1F}, {0x0F, 0x03, 0x01},
    {0xBC, 0xFF, 0x06}, {0xCC, 0xFF, 0x00}, {0xC6, 0x07, 0x03}, {0xB5, 0x03, 0x03}, {0xB8, 0x80, 0x00},
    {0xB6, 0x07, 0x03}, {0x10, 0xFF, 0x00}, {0x11, 0xFF, 0x00}, {0x12, 0xFF, 0x00}, {0x13, 0xFF, 0x00},
    {0x28, 0xFF, 0x00}, {0x29, 0xFF, 0x00}, {0x2A, 0xFF, 0x00}, {0x2B, 0xFF, 0x00}, {0x2C, 0xFF, 0x00},
    {0x0F, 0x03, 0x00}, {0x22, 0xFF, 0x00}, {0x3A, 0xFF, 0x00}, {0x26, 0xFF, 0x00}, {0x3E, 0xFF, 0x00},
    {0x63, 0xFF, 0x3F}, {0x73, 0x08, 0x00}, {0x60, 0x40, 0x00}, {0x2A, 0x01, 0x00}, {0x42, 0x01, 0x00},
    {0x77, 0x0C, 0x08}, {0xFF, 0xFF, 0xFF},
};

const char *vardo_it6602::videoStateName(uint8_t state)
{
    static const char *const names[] = {"VSTATE_Off", "VSTATE_TerminationOff", "VSTATE_TerminationOn",
                                        "VSTATE_5VOff", "VSTATE_SyncWait", "VSTATE_SWReset",
                                        "VSTATE_SyncChecking", "VSTATE_HDCPSet", "VSTATE_HDCP_Reset",
                                        "VSTATE_ModeDetecting", "VSTATE_VideoOn", "VSTATE_ColorDetectReset",
                                        "VSTATE_HDMI_OFF", "VSTATE_Reserved"};
    // States 14 and above name themselves unknown instead of indexing past the 14 names.
    return state < 14 ? names[state] : "VSTATE_Unknown";
}

void vardo_it6602::print(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string line = platform::LineLog::vformat(fmt, args);
    va_end(args);
    platform::LineLog::write(line);
    log += line;
    // Past 64 KiB the oldest text is dropped down to the newest 32 KiB, so trimming happens in
    // bursts, not on every line.
    if (log.size() > 65536)
        log.erase(0, log.size() - 32768);
}

// --- register access ----------------------------------------------------------

uint8_t vardo_it6602::hdmirxrd_it6602(uint8_t reg)
{
    uint8_t value = 0;
    // A failed read yields 0, the same as a register that holds zero.
    return hdmirxbrd_it6602(reg, 1, &value) ? value : 0;
}

bool vardo_it6602::hdmirxbrd_it6602(uint8_t reg, int n, uint8_t *out)
{
    // Out-of-range lengths are refused with no transfer, and the buffer and bank cache are left as
    // they were.
    if (n <= 0 || n > Drv_I2C0::kMaxRead)
        return false;
    if (i2c && i2c->i2c_read(i2c_fd, cur_, reg, out, n) == 1) {
        // A read that spans 0x0F refreshes the cached bank byte. For example, reg 0x0C with n 6
        // covers 0x0C..0x11 and takes out[3].
        if (reg <= 0x0F && reg + n > 0x0F)
            bankReg_[curChip_] = out[0x0F - reg];
        return true;
    }
    // On failure the output is zeroed and the cache is dropped, so the next chgbank reads 0x0F
    // again.
    std::memset(out, 0, size_t(n));
    bankReg_[curChip_] = -1;
    return false;
}

bool vardo_it6602::hdmirxwr_it6602(uint8_t reg, uint8_t value) { return hdmirxbwr_it6602(reg, 1, &value); }

bool vardo_it6602::hdmirxset_it6602(uint8_t reg, uint8_t mask, uint8_t value)
{
    // A failed read gives old 0, so the bits outside the mask are then written as 0.
    const uint8_t old = hdmirxrd_it6602(reg);
    return hdmirxwr_it6602(reg, uint8_t((old & ~mask) | (value & mask)));
}

bool vardo_it6602::hdmirxbwr_it6602(uint8_t reg, int n, const uint8_t *data)
{
    if (n <= 0 || n > Drv_I2C0::kMaxWrite)
        return false;
    const bool ok = i2c && i2c->i2c_write(i2c_fd, cur_, reg, data, n) == 1;
    // Keeps the bank cache in step with this write whether or not it succeeded.
    noteWrite(reg, data, n, ok);
    return ok;
}

void vardo_it6602::noteWrite(uint8_t reg, const uint8_t *data, int n, bool ok)
{
    // A failed write may or may not have reached the chip, so the cache becomes unknown (-1). A
    // successful write spanning 0x0F records the byte written there.
    if (!ok)
        bankReg_[curChip_] = -1;
    else if (reg <= 0x0F && reg + n > 0x0F)
        bankReg_[curChip_] = data[0x0F - reg];
}

void vardo_it6602::chgbank_it6602(uint8_t bank)
{
    bank &= 3;
    // known is a reference into the cache, so a successful read on the next lines updates it as
    // well.
    const int16_t &known = bankReg_[curChip_];
    uint8_t now = 0;
    if (known >= 0)
        now = uint8_t(known);
    else if (hdmirxbrd_it6602(0x0F, 1, &now) == false)
        now = 0;  // no answer: written as the masked write would
    // The write is skipped whenever the cache, either stored or just read, already holds the bank.
    // For example, with the cache at -1, a read of 0x05 and bank 1, the cache becomes 5 and 5 & 3
    // is 1, so nothing is written. Only a failed read forces the write, with the other bits taken
    // as 0.
    if (known >= 0 && (now & 3) == bank)
        return;
    hdmirxwr_it6602(0x0F, uint8_t((now & ~3) | bank));
}

void vardo_it6602::selectChip(int chip)
{
    // The index wraps to 0..3, and the address and bank cache used by later accesses follow it, so
    // one chip's bank state is never applied to another.
    curChip_ = chip & 3;
    cur_ = address_[curChip_];
}

void vardo_it6602::hdimrx_write_init_it6602(const IT6602_REG_INI *table)
{
    // Every entry costs a read and a write, even with mask 0xFF.
    for (; table->reg != 0xFF; ++table)
        hdmirxset_it6602(table->reg, table->mask, table->value);
}

// --- bring-up -------------------------------------------------------------------

int vardo_it6602::IT6602_Identify_Chip(int chip)
{
    // The four bytes at registers 0x00..0x03 must match exactly.
    static const uint8_t kId[4] = {0x54, 0x49, 0x02, 0x68};
    selectChip(chip);
    chip = curChip_;
    // The cache is dropped because the probe below may change the address.
    bankReg_[chip] = -1;
    // kAddress90 is tried first. The first match is stored as the chip's address and sets its bit
    // in byte 37. Each miss clears that bit and adds a failure, which stops at 255, so a chip
    // found at kAddress94 still counts one failure.
    for (uint8_t addr : {kAddress90, kAddress94}) {
        cur_ = addr;
        uint8_t id[4] = {};
        const bool read = i2c && i2c->i2c_read(i2c_fd, addr, 0x00, id, 4) == 1;
        if (read && std::memcmp(id, kId, 4) == 0) {
            print("OK , Find IT6602 Chip I2C Addr %X !!!\n", addr);
            address_[chip] = addr;
            if (ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config)
                m->ram_reg_bits(37, kIdentBits[chip], true);
            return 1;
        }
        print("I2C Addr %X Error: Can not find IT6602 Chip !!!\n", addr);
        if (ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config)
            m->ram_reg_bits(37, kIdentBits[chip], false);
        if (ident_fail[chip] < 255)
            ++ident_fail[chip];
    }
    // When both probes fail, cur_ goes back to the stored address for this chip.
    selectChip(chip);
    return 0;
}

int vardo_it6602::IT6602_fsm_init(int chip)
{
    chip &= 3;
    // If identification fails, none of the chip's state is reset.
    if (!IT6602_Identify_Chip(chip))
        return 0;
    selectChip(chip);
    bankReg_[chip] = -1;
    IT6602_dev_data &d = dev_[chip];
    // The 3D set-up's own fields keep their values over a chip reset.
    const SourceConfig3D config = d.config3D;
    const uint8_t formatFlags = d.formatFlags, lastVic = d.lastFramePackingVic;
    // Everything else in the record is reset, and the port records and timing are cleared as well.
    d = IT6602_dev_data();
    d.config3D = config;
    d.formatFlags = formatFlags;
    d.lastFramePackingVic = lastVic;
    for (PortRecord &p : ports_[chip])
        p = PortRecord();
    timing_[chip] = Timing();
    // The table is loaded before calibration and the state switches, which then act on the
    // initialised registers.
    hdimrx_write_init_it6602(IT6602_HDMI_INIT_TABLE);
    calibrateOutputClock(chip);
    IT6602SwitchVideoState(chip, VSTATE_SWReset);
    IT6602SwitchAudioState(chip, ASTATE_AudioOff);
    return 1;
}

void vardo_it6602::calibrateOutputClock(int chip)
{
    constexpr uint32_t kWindowMs = 10;
    uint32_t khz = 0;
    // Without a delay the window cannot be timed, so the nominal value is used.
    if (delay) {
        chgbank_it6602(1);
        const bool started = hdmirxwr_it6602(0xD0, 0x01);
        delay->ms(kWindowMs);
        uint8_t count[3];
        const bool read = hdmirxwr_it6602(0xD0, 0x00) && hdmirxbrd_it6602(0xD1, 3, count);
        chgbank_it6602(0);
        // Counting starts with 0xD0 = 1 in bank 1 and stops after 10 ms. The bank goes back to 0
        // before the result is checked. The 24-bit little-endian count at 0xD1..0xD3, divided by
        // 10, gives kHz: a count of 500000 gives 50000.
        if (started && read)
            khz = (uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16) / kWindowMs;
    }
    // Anything outside 40000..60000 kHz, including 0 from a failed transfer, falls back to
    // kNominalOscillator.
    oscillator_[chip] = khz >= 40000 && khz <= 60000 ? khz : kNominalOscillator;
    print("IT6602 chip %d oscillator %u kHz%s\n", chip, unsigned(oscillator_[chip]),
          oscillator_[chip] == khz ? "" : " (nominal)");
}

void vardo_it6602::IT6602_fsm_init_1(int chip)
{
    selectChip(chip);
    hdmirxset_it6602(0xC0, 0x03, 0x03);
    // Clears bit 0 of 0x51, which videoHandler reads back as the port, and records port 0 to
    // match.
    hdmirxset_it6602(0x51, 0x01, 0x00);
    dev_[chip & 3].port = 0;
}

void vardo_it6602::useChip(int chip) { selectChip(chip); }

void vardo_it6602::IT6602HPDCtrl(int port, int level)
{
    // Requests for port 1 return at once, and only port 0's hot-plug is driven.
    if (port != 0)
        return;
    const bool fiveVolt = hdmirxrd_it6602(0x0A) & it6602reg::kStatus5V;
    chgbank_it6602(1);
    // In bank 1, bits 0-1 of 0xB0 become 0 without 5V, and otherwise 3 for a high level and 1 for
    // a low one.
    hdmirxset_it6602(0xB0, 0x03, !fiveVolt ? 0 : (level ? 3 : 1));
    chgbank_it6602(0);
}

// --- poll ---------------------------------------------------------------------------

void vardo_it6602::IT6602_fsm(int chip)
{
    selectChip(chip);
    chip = curChip_;
    // Latches are handled first, so the state handlers act on what this poll found. EQ steps run
    // only for ports whose run is active, and deferred events come last.
    interruptHandler(chip);
    videoHandler(chip);
    audioHandler(chip);
    for (int port = 0; port < 2; ++port) {
        if (dev_[chip].eq[port].running)
            eqStep(chip, port);
    }
    eventManager(chip);
}

// port & 1 keeps the index in the two-entry status table.
bool vardo_it6602::portClock(int port) { return hdmirxrd_it6602(it6602reg::kStatus[port & 1]) & it6602reg::kStatusClock; }
bool vardo_it6602::port5V(int port) { return hdmirxrd_it6602(it6602reg::kStatus[port & 1]) & it6602reg::kStatus5V; }

void vardo_it6602::interruptHandler(int chip)
{
    IT6602_dev_data &d = dev_[chip];
    // An Off chip's latches are neither read nor cleared.
    if (d.videoState == VSTATE_Off)
        return;
    chgbank_it6602(0);
    // The latches 0x05-0x09 and the port 0 status 0x0A in one transfer. A
    // latch is cleared by writing 1 to it, so latches that read 0 need no
    // write, and a poll that finds none set has nothing to act on.
    uint8_t r[6];
    // A failed read zeroes r, so no latch is acted on.
    hdmirxbrd_it6602(0x05, 6, r);
    const uint8_t d0 = hdmirxrd_it6602(0xD0);
    const bool latched = r[0] | r[1] | r[2] | r[3] | r[4];
    if (latched)
        hdmirxbwr_it6602(0x05, 5, r);
    // The low nibble of 0xD0 is cleared here. The high-nibble latches are cleared further down,
    // each with its own write.
    if (d0 & 0x0F)
        hdmirxwr_it6602(0xD0, d0 & 0x0F);
    if (!latched && !(d0 & 0xF0))
        return;

    for (int port = 0; port < 2; ++port) {
        // r[0] and r[1] are the latch bytes at 0x05 and 0x06, one per port, and both get the same
        // bit handling.
        const uint8_t s = r[port];
        // Bit 7 resets the port's ECC counter, and bit 6 counts one more error.
        if (s & 0x80)
            d.eccCount[port] = 0;
        if (s & 0x40)
            eccError(chip, port);
        // Bit 5 with a clock marks the output for reconfiguration (flags 0x20) and re-reads bit 1
        // of 0x13. When it is clear, flags 0x08 is dropped and audio goes off (DVI). When it is
        // set, audio is requested, but only once video is on.
        if ((s & 0x20) && portClock(port)) {
            d.flags |= 0x20;
            if (!(hdmirxrd_it6602(0x13) & 0x02)) {
                d.flags &= ~0x08;
                IT6602SwitchAudioState(chip, ASTATE_AudioOff);
            } else {
                d.flags |= 0x08;
                if (d.videoState == VSTATE_VideoOn)
                    IT6602SwitchAudioState(chip, ASTATE_RequestAudio);
            }
        }
        // Bits 3-4 schedule all three deferred events for the port (bits 0-2 of its nibble), and
        // the countdown of 3 includes this poll's eventManager pass. For example, the counter
        // reads 2 after this poll and 1 after the next, and the events run on the third.
        if (s & 0x18) {
            d.eventBits |= uint8_t(0x07 << (4 * port));
            d.eventCountDown[port] = 3;
        }
        // Bit 2, when the port's bit in 0x0C is clear (0x40 for port 0, 0x80 for port 1), drops
        // the IPLL override bits in bank 1 and restarts the IPLL count.
        if ((s & 0x04) && !(hdmirxrd_it6602(0x0C) & (port ? 0x80 : 0x40))) {
            chgbank_it6602(1);
            hdmirxset_it6602(it6602reg::kIpllOverride[port], 0x60, 0x00);
            chgbank_it6602(0);
            ports_[chip][port].ipllCheck = 0;
        }
        // Bit 1 restarts deskew counting and, with a clock present, checks the TMDS rate again.
        if (s & 0x02) {
            d.deskewCount[port] = 0;
            if (portClock(port))
                tmdsCheck(chip, port);
        }
        if (s & 0x01)
            fiveVoltChange(chip, port);
    }
    // r[2] is the chip-wide latch byte at 0x07. Bit 7 pulses reset bits in 0x74 and 0x10, each set
    // and then cleared.
    if (r[2] & 0x80) {
        hdmirxset_it6602(0x74, 0x0C, 0x0C);
        hdmirxset_it6602(0x74, 0x0C, 0x00);
        hdmirxset_it6602(0x10, 0x02, 0x02);
        hdmirxset_it6602(0x10, 0x02, 0x00);
    }
    // The source's AV mute: cleared (bit 5) unmutes the output, set (bit 4)
    // mutes it; the video-on state keeps the output muted while it holds.
    if (r[2] & 0x20) {
        d.flags &= ~0x40;
        hdmirxset_it6602(0x53, 0x0F, 0x00);
    } else if (r[2] & 0x10) {
        d.flags |= 0x40;
        hdmirxset_it6602(0x53, 0x0F, 0x0F);
    }
    // On a sync change, port 0's status chooses between checking the new sync and waiting with
    // audio off.
    if (r[2] & 0x02) {
        if (hdmirxrd_it6602(0x0A) & it6602reg::kStatusSync) {
            IT6602SwitchVideoState(chip, VSTATE_SyncChecking);
        } else {
            IT6602SwitchVideoState(chip, VSTATE_SyncWait);
            IT6602SwitchAudioState(chip, ASTATE_AudioOff);
        }
    }
    // Applies only to a chip at kAddress94, and only while bit 6 of r[5] (status 0x0A) is clear.
    if ((r[2] & 0x01) && cur_ == kAddress94 && !(r[5] & 0x40)) {
        chgbank_it6602(1);
        hdmirxset_it6602(0xB6, 0x03, 0x03);
        hdmirxset_it6602(0xB1, 0x20, 0x00);
        hdmirxset_it6602(0xB2, 0x07, 0x04);
        chgbank_it6602(0);
    }
    // 3D decoding is retried on each latch until it succeeds once. Entering sync wait clears
    // done3D.
    if ((r[3] & 0x04) && !d.done3D)
        d.done3D = IT6602_DE3DFrame(chip);
    // r[4] is 0x09: bit 6 is port 1's deskew event and bit 5 is port 0's.
    if (r[4] & 0x40)
        deskewEvent(chip, 1);
    if (r[4] & 0x20)
        deskewEvent(chip, 0);
    if (r[4] & 0x01) {
        chgbank_it6602(2);
        const uint8_t a = hdmirxrd_it6602(0x14), b = hdmirxrd_it6602(0x15);
        chgbank_it6602(0);
        // A change in the two bank-2 bytes marks the output for reconfiguration.
        if (a != d.lastAvi[0] || b != d.lastAvi[1])
            d.flags |= 0x20;
        d.lastAvi[0] = a;
        d.lastAvi[1] = b;
    }
    // For port 0, the write of 0x30 clears both bits 4 and 5, so a failure latched together with
    // the start is still reported after EQ has started. Port 1 only reads amplitudes on bit 6 and
    // reports failure on bit 7.
    if (d0 & 0x10) {
        hdmirxwr_it6602(0xD0, 0x30);
        readAmplitudes(chip, 0);
        startEq(chip, 0);
        if (d0 & 0x20) {
            hdmirxwr_it6602(0xD0, 0x20);
            eqFail(chip, 0);
        }
    } else if (d0 & 0x20) {
        hdmirxwr_it6602(0xD0, 0x20);
        eqFail(chip, 0);
    }
    if (d0 & 0x40) {
        hdmirxwr_it6602(0xD0, 0xC0);
        readAmplitudes(chip, 1);
    }
    if (d0 & 0x80) {
        hdmirxwr_it6602(0xD0, 0x80);
        eqFail(chip, 1);
    }
}

void vardo_it6602::eccError(int chip, int port)
{
    IT6602_dev_data &d = dev_[chip];
    // The 23rd error since the last reset restarts the count. The front end is power-cycled only
    // when no EQ run is active on the port.
    if (++d.eccCount[port] <= kMaxEcc)
        return;
    d.eccCount[port] = 0;
    if (!d.eq[port].running)
        eccTimeOut(chip, port);
}

void vardo_it6602::deskewEvent(int chip, int port)
{
    IT6602_dev_data &d = dev_[chip];
    // Clears the port's latch in 0x09 first. Port 1 clears 0x40 at kAddress90 and 0x20 elsewhere,
    // and port 0 always clears 0x20.
    hdmirxwr_it6602(0x09, (port == 1 && cur_ == kAddress90) ? 0x40 : 0x20);
    if (++d.deskewCount[port] <= kMaxDeskew)
        return;
    d.deskewCount[port] = 0;
    const uint8_t now = hdmirxrd_it6602(it6602reg::kDeskew[port]);
    // Every 23rd event flips the register: any non-zero value becomes 0x00, and zero becomes 0x3F.
    hdmirxwr_it6602(it6602reg::kDeskew[port], now ? 0x00 : 0x3F);
}

void vardo_it6602::fiveVoltChange(int chip, int port)
{
    IT6602_dev_data &d = dev_[chip];
    const bool present = port5V(port);
    // On the active port, 5V drives the video state. HPD is raised after entering sync wait and
    // dropped before the software reset.
    if (port == d.port) {
        if (present) {
            IT6602SwitchVideoState(chip, VSTATE_SyncWait);
            IT6602HPDCtrl(port, 1);
        } else {
            IT6602HPDCtrl(port, 0);
            IT6602SwitchVideoState(chip, VSTATE_SWReset);
        }
        return;
    }
    // On the other port, removal drops the EQ overrides, and HPD follows 5V.
    if (!present)
        dropEqOverrides(chip, port);
    IT6602HPDCtrl(port, present ? 1 : 0);
}

void vardo_it6602::eccTimeOut(int chip, int port)
{
    (void)chip;
    // Drops HPD, pulses the low four front-end bits, and raises HPD again.
    IT6602HPDCtrl(port, 0);
    hdmirxset_it6602(it6602reg::kFrontEnd[port], 0x0F, 0x0F);
    hdmirxset_it6602(it6602reg::kFrontEnd[port], 0x0F, 0x00);
    IT6602HPDCtrl(port, 1);
}

void vardo_it6602::tmdsCheck(int chip, int port)
{
    (void)chip;
    const uint8_t count = hdmirxrd_it6602(it6602reg::kTmdsCount[port]);
    if (!count)
        return;  // no clock measured
    const uint8_t ratio = uint8_t(hdmirxrd_it6602(0x90) >> (2 * port)) & 0x03;
    // The numerator comes from the port's two-bit field in 0x90 (bits 2-3 for port 1): 2 gives
    // 12288, 1 gives 6144, and 0 or 3 gives 3072. For example, field 1 with count 64 gives 96 MHz,
    // which is inside 35..160 and sets the deskew register to 0x3F at kAddress94.
    const uint32_t numerator = ratio == 2 ? 12288 : ratio == 1 ? 6144 : 3072;
    const uint32_t mhz = numerator / count;
    if (cur_ == kAddress94)
        hdmirxwr_it6602(it6602reg::kDeskew[port], (mhz >= 35 && mhz <= 160) ? 0x3F : 0x00);
}

void vardo_it6602::dropEqOverrides(int chip, int port)
{
    // Clears bit 5 of the port's EQ control and forgets the forced EQ and the measured amplitudes.
    hdmirxset_it6602(it6602reg::kEqCtrl[port], 0x20, 0x00);
    ports_[chip][port].eqForced = 0;
    ports_[chip][port].amplitudeValid = 0;
}

void vardo_it6602::frontEndReset(int chip, int port)
{
    // Pulses front-end bit 0, then drops the EQ overrides.
    hdmirxset_it6602(it6602reg::kFrontEnd[port], 0x01, 0x01);
    hdmirxset_it6602(it6602reg::kFrontEnd[port], 0x01, 0x00);
    dropEqOverrides(chip, port);
}

void vardo_it6602::videoHandler(int chip)
{
    IT6602_dev_data &d = dev_[chip];
    switch (d.videoState) {
    case VSTATE_SyncChecking:
        // The count drops 100 per poll from the 101 set on entry, so 101 becomes 1. Video goes on
        // at the first videoHandler pass after entering sync checking.
        d.videoCountDown = d.videoCountDown > 100 ? uint16_t(d.videoCountDown - 100) : 0;
        if (d.videoCountDown < 101) {
            d.videoCountDown = 0;
            IT6602SwitchVideoState(chip, VSTATE_VideoOn);
        }
        break;
    case VSTATE_SyncWait: {
        // Each waiting poll raises the IPLL count of the port chosen by bit 0 of 0x51.
        const int port = hdmirxrd_it6602(0x51) & 0x01;
        ++ports_[chip][port].ipllCheck;
        const uint8_t port0 = hdmirxrd_it6602(0x0A);
        if (port0 & it6602reg::kStatusSync) {
            IT6602SwitchVideoState(chip, VSTATE_SyncChecking);
            break;
        }
        // No recovery is tried while EQ runs on the active port.
        if (d.eq[d.port].running)
            break;
        const uint8_t status = d.port == 0 ? port0 : hdmirxrd_it6602(it6602reg::kStatus[1]);
        // The counter only advances while both 5V and clock are present. On the 22nd such poll
        // without sync, it restarts and the port gets a front-end cycle, has its overrides dropped
        // and its TMDS rate checked.
        if ((status & (it6602reg::kStatus5V | it6602reg::kStatusClock)) == (it6602reg::kStatus5V | it6602reg::kStatusClock) && ++d.scdtWait > kMaxScdtWait) {
            d.scdtWait = 0;
            eccTimeOut(chip, d.port);
            dropEqOverrides(chip, d.port);
            tmdsCheck(chip, d.port);
        }
        break;
    }
    case VSTATE_VideoOn:
        if (d.flags & 0x20) {
            d.flags &= ~0x20;
            configureOutput(chip);
        }
        // Publishing is retried on every poll until a measurement passes the check.
        if (!published_[chip])
            measureAndPublish(chip);
        unmuteWhenClear(chip);
        break;
    default:
        break;
    }
}

void vardo_it6602::IT6602SwitchVideoState(int chip, uint8_t state)
{
    IT6602_dev_data &d = dev_[chip];
    // Entering the same state again does nothing, so entry actions run only on a real change.
    if (d.videoState == state)
        return;
    d.videoState = state;
    print("IT6602 chip %d -> %s\n", chip, videoStateName(state));
    switch (state) {
    case VSTATE_Off:
        IT6602HPDCtrl(0, 0);
        IT6602HPDCtrl(1, 0);
        break;
    case VSTATE_SyncWait:
        // Output goes off, the reconfigure and AV-mute flags (0x60) are cleared, and the deskew
        // counts and the 3D latch restart.
        IT6602VideoOutputEnable(chip, false);
        d.flags &= ~0x60;
        d.deskewCount[0] = d.deskewCount[1] = 0;
        d.done3D = 0;
        hdmirxwr_it6602(0x6A, 0x82);
        break;
    case VSTATE_SWReset:
        IT6602VideoOutputEnable(chip, false);
        frontEndReset(chip, d.port);
        // HPD follows each port's 5V.
        for (int port = 0; port < 2; ++port)
            IT6602HPDCtrl(port, port5V(port) ? 1 : 0);
        break;
    case VSTATE_SyncChecking:
        d.videoCountDown = 101;
        hdmirxwr_it6602(0x6A, 0x82);
        break;
    case VSTATE_VideoOn:
        // The output is configured before it is enabled, and the timing is published after. Audio
        // is requested only when flags 0x08 is set.
        configureOutput(chip);
        IT6602VideoOutputEnable(chip, true);
        if (d.flags & 0x08)  // DVI carries no audio
            IT6602SwitchAudioState(chip, ASTATE_RequestAudio);
        measureAndPublish(chip);
        hdmirxwr_it6602(0x84, 0x8F);
        hdmirxwr_it6602(0x6A, 0x81);
        d.scdtWait = 0;
        break;
    default:
        break;
    }
}

// Reads the timing; a measurement that cannot be a picture (no clock, a total
// of zero or an active part beyond its total) is not published and is read
// again on the next poll.
void vardo_it6602::measureAndPublish(int chip)
{
    get_vid_info(chip);
    const Timing &t = timing_[chip];
    // For example, hActive 1920 below hTotal 2200 passes, but an active width equal to its total
    // fails.
    const bool sane = t.pixelClock && t.hActive && t.vActive && t.hActive < t.hTotal && t.vActive < t.vTotal;
    if (!sane)
        return;
    show_vid_info(chip);
    it6602_Get_Hdmi(chip, false);
    hdminfo_published();
    published_[chip] = true;
    print("\t VSTATE_VideoOn %d stable=1\n", chip);
    ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config;
    // When g_source_online is 2, the signal is sent only if updating the video info succeeds.
    // Otherwise it is set to 1, and the signal also needs ZuvSourceId_is_on to return 0 for this
    // chip.
    if (BringUp::g_source_online.load() == 2) {
        if (it6602_update_vid_info(chip) && m)
            m->test_signal(12);
        return;
    }
    BringUp::g_source_online = 1;
    if (m && m->ZuvSourceId_is_on(chip) == 0 && it6602_update_vid_info(chip))
        m->test_signal(12);
}

void vardo_it6602::IT6602VideoOutputEnable(int chip, bool on)
{
    if (on) {
        hdmirxset_it6602(0x64, 0x80, 0x80);
        hdmirxset_it6602(0x64, 0x80, 0x00);
        hdmirxset_it6602(0x53, 0x0F, 0x00);
        return;
    }
    // Mutes the output, marks the chip unpublished and writes an all-zero summary. writeSummary
    // reports whether anything changed.
    hdmirxset_it6602(0x53, 0x0F, 0x0F);
    published_[chip] = false;
    const uint8_t zeros[RamPara::INPUT_SUMMARY_SIZE] = {};
    const bool changed = writeSummary(chip, zeros);
    it6602_Get_Hdmi(chip, true);
    hdminfo_published();
    // A receiver that had nothing to show (at bring-up, or waiting for a
    // source) announces nothing: the pages' notice would take the touches.
    if (changed)
        ZuvRamPara::p_zuvrampara_config->test_signal(12);
}

// --- audio ------------------------------------------------------------------------

void vardo_it6602::IT6602SwitchAudioState(int chip, uint8_t state)
{
    IT6602_dev_data &d = dev_[chip];
    if (d.audioState == state)
        return;
    d.audioState = state;
    switch (state) {
    case ASTATE_AudioOff:
        // Pulses bit 1 of 0x10 and sets the low five bits of 0x52.
        hdmirxset_it6602(0x10, 0x02, 0x02);
        hdmirxset_it6602(0x10, 0x02, 0x00);
        hdmirxset_it6602(0x52, 0x1F, 0x1F);
        break;
    case ASTATE_WaitForReady:
        hdmirxset_it6602(0x53, 0x40, 0x00);
        // With 100 taken off per poll (201, 101, 1, 0), audio comes on at the third poll after the
        // request succeeded.
        d.audioCountDown = 201;
        break;
    case ASTATE_AudioOn:
        hdmirxset_it6602(0x52, 0x1F, 0x00);
        print("Cat6023 Audio--> Audio flag=%02X,Ch No=%02X,Fs=%02X ...\n", d.audioFlags, d.audioChannels,
              d.audioRate);
        break;
    default:
        break;
    }
}

void vardo_it6602::audioHandler(int chip)
{
    IT6602_dev_data &d = dev_[chip];
    // The countdown runs down on every poll, whatever the state.
    d.audioCountDown = d.audioCountDown > 100 ? uint16_t(d.audioCountDown - 100) : 0;
    switch (d.audioState) {
    case ASTATE_RequestAudio: {
        if (!(d.flags & 0x08))
            break;  // DVI carries no audio
        uint8_t flags = 0, rate = 0;
        readAudioStatus(flags, rate);
        // Nothing is taken until bit 7 of 0xAA is set. The high nibble is kept as flags and the
        // low nibble as the channel count.
        if (!(flags & 0x80))
            break;
        d.audioFlags = flags & 0xF0;
        d.audioChannels = flags & 0x0F;
        d.audioRate = rate;
        // Bit 6 clears bits 4-6 of 0x54, and otherwise they are set to 0x10. When bit 5 is clear,
        // bit 4 of 0x7D is cleared.
        if (flags & 0x40) {
            hdmirxset_it6602(0x54, 0x70, 0x00);
            print("+++++++++++ B_CAP_HBR_AUDIO +++++++++++++++++\n");
        } else {
            hdmirxset_it6602(0x54, 0x70, 0x10);
        }
        if (!(flags & 0x20))
            hdmirxset_it6602(0x7D, 0x10, 0x00);
        hdmirxset_it6602(0x53, 0x40, 0x40);
        hdmirxset_it6602(0x10, 0x02, 0x02);
        hdmirxset_it6602(0x10, 0x02, 0x00);
        IT6602SwitchAudioState(chip, ASTATE_WaitForReady);
        break;
    }
    case ASTATE_WaitForReady:
        if (!d.audioCountDown)
            IT6602SwitchAudioState(chip, ASTATE_AudioOn);
        break;
    case ASTATE_AudioOn:
        if (!d.audioCountDown) {
            // Reloading with 151 gives 51 and then 0, so the status is checked every second poll.
            // Any change sends audio back to RequestAudio.
            d.audioCountDown = 151;
            uint8_t flags = 0, rate = 0;
            readAudioStatus(flags, rate);
            if ((flags & 0xF0) != d.audioFlags || (flags & 0x0F) != d.audioChannels || rate != d.audioRate)
                IT6602SwitchAudioState(chip, ASTATE_RequestAudio);
        }
        break;
    default:
        break;
    }
}

// The audio flags and channel bits (0xAA) and the sample-rate code (0xAE)
// in one transfer.
void vardo_it6602::readAudioStatus(uint8_t &flags, uint8_t &rate)
{
    // r[0] is 0xAA and r[4] is 0xAE, and only the low nibble of 0xAE is kept. A failed read gives
    // zeros, so bit 7 is clear and nothing is taken.
    uint8_t r[5];
    hdmirxbrd_it6602(0xAA, 5, r);
    flags = r[0];
    rate = r[4] & 0x0F;
}

// With the video muted (0x53 bit 7) and the source's AV mute clear (as its
// last mute interrupt left it), the output is unmuted; register 0x53 is read
// once.
void vardo_it6602::unmuteWhenClear(int chip)
{
    const uint8_t output = hdmirxrd_it6602(0x53);
    if ((output & 0x80) && (output & 0x0F) && !(dev_[chip].flags & 0x40))
        hdmirxwr_it6602(0x53, uint8_t(output & ~0x0F));
}

// --- events -----------------------------------------------------------------------

void vardo_it6602::eventManager(int chip)
{
    IT6602_dev_data &d = dev_[chip];
    for (int port = 0; port < 2; ++port) {
        const int shift = 4 * port;
        if (d.eventBits & (0x01 << shift)) {
            // While bit 0 is set, each pass counts down, and the bit clears when the counter
            // reaches zero. A counter already at zero clears it at once.
            if (d.eventCountDown[port] && --d.eventCountDown[port])
                continue;
            d.eventBits &= uint8_t(~(0x01 << shift));
        }
        // Events in bits 1-2 wait, still set, until the port has a clock. Without bit 0 they run
        // at once.
        if (!(d.eventBits & (0x06 << shift)) || !portClock(port))
            continue;
        if (d.eventBits & (0x02 << shift)) {
            tmdsCheck(chip, port);
            d.eventBits &= uint8_t(~(0x02 << shift));
        }
        if (d.eventBits & (0x04 << shift)) {
            startEq(chip, port);
            d.eventBits &= uint8_t(~(0x04 << shift));
        }
    }
}
