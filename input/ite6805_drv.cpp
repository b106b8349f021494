/*
 * Register-level driver for two receivers, indexed by rx. Each method selects a register bank with
 * chgbank, reads or writes through the attached I2C object, and keeps its results in the shared
 * per-receiver data and timing arrays. attach must run before anything else, because rd, wr and
 * set dereference io_. OCLK_Cal stores RCLK[rx] in kHz, and every later clock measurement scales
 * its counter by that value, so calibration must come before the TMDS, PCLK and timing reads. Each
 * method here that switches banks returns to bank 0, which the plain status checks rely on.
 */
#include "input/ite6805_drv.h"

#include "core/utils.h"
#include "core/zuvrampara.h"
#include "input/source_delay.h"
#include "platform/line_log.h"

#include <cstdio>
#include <cstring>

namespace {

// Clock sums are kept in 64 bits; a zero divisor means no signal: 0.
uint32_t ratio(uint64_t num, uint64_t den) { return den ? uint32_t(num / den) : 0; }

// Joins a low byte with the lower six bits of the high byte into a 14-bit count. For example, lo
// 0x80 and hi 0xC4 give 0x0480 = 1152, because the top two bits of hi are dropped.
uint16_t word14(uint8_t lo, uint8_t hi) { return uint16_t(lo + ((hi << 8) & 0x3F00)); }

} // namespace

// CEC_timeunit and RCLK stay zero until OCLK_Cal runs for a receiver. Until then, TMDS and PCLK
// measurements yield 0 through ratio.
ite6805_drv::ite6805_drv() : CEC_timeunit{0, 0}, SupportedDSTimingCount(6), RCLK{0, 0} {}

// The four pointers are stored as given. data and timing must hold an entry for every rx used.
// delay may be null.
void ite6805_drv::attach(ite6805_i2c_rdwr *io, iTE6805_DATA *data, iTE6805_VTiming *timing, SourceDelay *delay)
{
    io_ = io;
    data_ = data;
    timing_ = timing;
    delay_ = delay;
}

void ite6805_drv::chgbank(uint8_t bank, int rx) { set(0x0F, 0x07, uint8_t(bank & 7), rx); }

// Without a delay object every wait is a no-op, so the polling loops below run back-to-back.
void ite6805_drv::delay1ms(uint32_t ms)
{
    if (delay_)
        delay_->ms(ms);
}

// Port 1 reads its status from 0x16/0x17. Any other port value uses port 0's 0x13/0x14.
uint8_t ite6805_drv::portReg(int rx) const { return data_[rx].port == 1 ? 0x16 : 0x13; }
uint8_t ite6805_drv::port2Reg(int rx) const { return data_[rx].port == 1 ? 0x17 : 0x14; }

// --- oscillator ----------------------------------------------------------------

uint32_t ite6805_drv::rclkFromFactory(const uint8_t b[4])
{
    // Builds a 24-bit value from bytes 0–2, low byte first, and divides it by 100 when both top
    // bits of byte 3 are set. For example, 0x40, 0x42, 0x0F, 0xC0 give 1000000 / 100 = 10000,
    // which is below kRclkMin, so the typical value is returned.
    uint32_t value = (uint32_t(b[2]) << 16) + (uint32_t(b[1]) << 8) + b[0];
    if ((b[3] & 0xC0) == 0xC0)
        value /= 100;
    if (value >= kRclkMin && value <= kRclkMax) {
        platform::LineLog::print("Readback value valid: 0x%08lX(%ldKHz)\n", static_cast<unsigned long>(value),
                                 static_cast<long>(value));
        return value;
    }
    platform::LineLog::print("Readback value invalid: 0x%08lX, use typical value instead.\n",
                             static_cast<unsigned long>(value));
    return kTypicalRclk;
}

// Sets selector and address through 0x50/0x51, starts the read with 0x54, and returns the two
// bytes from 0x61/0x62. Callers keep bank 1 selected.
void ite6805_drv::readFactoryPair(uint8_t sel, uint8_t addr, uint8_t out[2], int rx)
{
    wr(0x50, sel, rx);
    wr(0x51, addr, rx);
    wr(0x54, 0x04, rx);
    out[0] = rd(0x61, rx);
    out[1] = rd(0x62, rx);
}

// Opens the protected oscillator group with the 0xC3, 0xA5 sequence on 0xF8, reads the four
// factory bytes of the reference clock, and closes the group again by clearing bank-1 0x5F and
// bank-0 0xF8.
void ite6805_drv::iTE6805_OCLK_Load(int rx)
{
    chgbank(0, rx);
    wr(0xF8, 0xC3, rx);
    wr(0xF8, 0xA5, rx);
    wr(0x34, 0x00, rx);
    chgbank(1, rx);
    wr(0x5F, 0x04, rx);
    wr(0x5F, 0x05, rx);
    wr(0x58, 0x12, rx);
    wr(0x58, 0x02, rx);
    // The retry path runs only when 0x60 does not read 0x19. It polls up to 5000 times at 1 ms and
    // continues whatever the outcome.
    if (rd(0x60, rx) != 0x19) {
        chgbank(0, rx);
        wr(0xF8, 0xC3, rx);
        wr(0xF8, 0xA5, rx);
        chgbank(1, rx);
        wr(0x5F, 0x04, rx);
        wr(0x58, 0x12, rx);
        wr(0x58, 0x02, rx);
        for (int i = 0; i < 5000 && rd(0x60, rx) != 0x19; ++i)
            delay1ms(1);
        delay1ms(10);
        chgbank(0, rx);
        set(0xCF, 0x01, 0x01, rx);
        chgbank(1, rx);
    }
    wr(0x57, 0x01, rx);
    uint8_t first[2], second[2];
    readFactoryPair(0x00, 0x00, first, rx);
    readFactoryPair(0x00, 0x01, second, rx);
    // Selector 0x04 is chosen only when address 1 reads all zero and both bytes at address 0 are
    // 0xFF. Any other content reads from selector 0x00.
    const uint8_t sel = (second[0] == 0 && second[1] == 0 && (first[0] & first[1]) == 0xFF) ? 0x04 : 0x00;
    uint8_t b[4];
    readFactoryPair(sel, 0xB0, b, rx);
    readFactoryPair(sel, 0xB1, b + 2, rx);
    for (uint8_t v : b)
        platform::LineLog::print("read 0x61=0x%02X, \n", v);
    // b[0..1] come from 0xB0 and b[2..3] from 0xB1, which is the byte order rclkFromFactory
    // expects.
    RCLK[rx] = rclkFromFactory(b);
    chgbank(1, rx);
    wr(0x5F, 0x00, rx);
    chgbank(0, rx);
    wr(0xF8, 0x00, rx);
}

// Every rate here derives from RCLK (kHz), with the oscillator taken as twice RCLK. For example,
// RCLK 19000 gives OSC 38000, CEC_timeunit 118, 0x91 = 19, 0x92 = 0, bank-3 0xE1 = 190, 0x45 =
// 121, 0x44 = 24, 0x46 = 16 and 0x47 = 7.
void ite6805_drv::iTE6805_OCLK_Cal(int rx)
{
    iTE6805_OCLK_Load(rx);
    const uint64_t rclk = RCLK[rx];
    platform::LineLog::print("CPRCLK=%ld.%03ldMHz\n", long(rclk / 1000), long(rclk % 1000));
    chgbank(3, rx);
    set(0xAA, 0x1F, 0x0C, rx);
    chgbank(0, rx);
    const uint64_t osc = 2 * rclk;
    platform::LineLog::print("iTE6807 , OSCCLK=%ld.%03ldMHz \n", long(osc / 1000), long(osc % 1000));
    CEC_timeunit[rx] = uint8_t(rclk / 160);
    platform::LineLog::print("CEC_timeunit (T100us) = %X\n", CEC_timeunit[rx]);
    set(0x91, 0x3F, uint8_t(rclk / 1000), rx);
    wr(0x92, uint8_t(((rclk % 1000) * 256) / 1000), rx);
    chgbank(3, rx);
    wr(0xE1, uint8_t(rclk / 100), rx);
    chgbank(0, rx);
    wr(0x45, uint8_t(osc / 312), rx);
    wr(0x44, uint8_t(osc / 1560), rx);
    wr(0x46, uint8_t(osc / 2320), rx);
    wr(0x47, uint8_t(osc / 5312), rx);
    chgbank(5, rx);
    // With OSC 38000, t = 2560 × 9500 / 10^6 = 24, so 0xD3 gets 48 and 0xD4 gets 24. Bit 0 of 0xD3
    // is always cleared.
    const uint8_t t = uint8_t((2560 * (osc / 4)) / 1000000);
    wr(0xD3, uint8_t((2 * t) & 0xFE), rx);
    wr(0xD4, t, rx);
    chgbank(0, rx);
}

// --- hot-plug ------------------------------------------------------------------

void ite6805_drv::iTE6805_Set_HPD_Ctrl(int port, int level, int rx)
{
    // Port 1 only resets inputType and touches no register. For port 0 without 5 V, the hot-plug
    // bits of bank-3 0xAB are cleared; if level is 0, the input is also published as having no
    // signal, but stable. An MHL port is left as it is. Otherwise bits 7–6 of 0xAB become 11 for
    // high and 01 for low.
    platform::LineLog::print("iTE6805_Set_HPD_Ctrl PORT%d_HPD = %d \r\n", port, level);
    if (port == 1) {
        data_[rx].inputType = 0;
        return;
    }
    if (!iTE6805_Check_5V_State(0, rx)) {
        chgbank(3, rx);
        set(0xAB, 0xC0, 0x00, rx);
        chgbank(0, rx);
        if (level == 0)
            publishNoSignal(rx, true);
        return;
    }
    if (iTE6805_Check_PORT0_IS_MHL_Mode(0, rx)) {
        chgbank(0, rx);
        return;
    }
    data_[rx].inputType = 0;
    chgbank(3, rx);
    set(0xAB, 0xC0, level ? 0xC0 : 0x40, rx);
    set(0xAC, 0x7C, 0x40, rx);
    chgbank(0, rx);
}

// --- measurement ---------------------------------------------------------------

uint32_t ite6805_drv::iTE6805_Get_TMDS(int samples, int rx)
{
    // Each read of counter 0x48 counts as its value plus one, so sum is never zero. TMDSCLK = RCLK
    // × samples × mult / sum. For example, RCLK 19000, one read of 0x4B (sum 76) and bit 6 of 0x43
    // set give 19000 × 512 / 76 = 128000 kHz.
    if (samples < 1)
        samples = 1;
    // Port 1's clock counter is in bank 4; port 0's is in bank 0.
    chgbank(data_[rx].port == 1 ? 4 : 0, rx);
    uint64_t sum = 0;
    for (int i = 0; i < samples; ++i) {
        if (i)
            delay1ms(3);
        sum += uint64_t(rd(0x48, rx)) + 1;
    }
    const uint8_t range = rd(0x43, rx);
    const uint64_t mult = (range & 0x80) ? 1024 : (range & 0x40) ? 512 : (range & 0x20) ? 256 : 128;
    timing_[rx].TMDSCLK = ratio(uint64_t(RCLK[rx]) * uint64_t(samples) * mult, sum);
    chgbank(0, rx);
    return timing_[rx].TMDSCLK;
}

// Takes kPclkSamples reads with waits of 10, 20, … 200 ms (2.1 s in total). Each read freezes the
// count by clearing bit 7 of 0x9A and then sets the bit again, adding the 10-bit value. For
// example, 20 reads of 400 (sum 8000) at RCLK 19000 give 10240 × 19000 / 8000 = 24320 kHz.
uint32_t ite6805_drv::iTE6805_Get_PCLK(int rx)
{
    chgbank(0, rx);
    uint64_t sum = 0;
    for (int k = 1; k <= kPclkSamples; ++k) {
        delay1ms(uint32_t(10 * k));
        set(0x9A, 0x80, 0x00, rx);
        const uint8_t hi = rd(0x9A, rx);
        const uint8_t lo = rd(0x99, rx);
        set(0x9A, 0x80, 0x80, rx);
        sum += uint64_t((hi << 8) & 0x300) + lo;
    }
    timing_[rx].PCLK = ratio(10240ull * RCLK[rx], sum);
    return timing_[rx].PCLK;
}

// Refreshes TMDS (one sample) and PCLK, then reads 0x98–0xAB in one pass. R maps a register number
// to its byte.
uint32_t ite6805_drv::iTE6805_Get_VID_Info(int rx)
{
    iTE6805_VTiming &t = timing_[rx];
    iTE6805_Get_TMDS(1, rx);
    iTE6805_Get_PCLK(rx);
    chgbank(0, rx);
    uint8_t r[0x20];
    for (int i = 0; i < 0x14; ++i)
        r[i] = rd(uint8_t(0x98 + i), rx);
    auto R = [&r](int reg) { return r[reg - 0x98]; };
    t.HTotal = word14(R(0x9B), R(0x9C));
    t.HActive = word14(R(0x9D), R(0x9E));
    // In the first layout, porch and sync high bits are packed into 0xA1 and 0xA8. In the second
    // layout, each value has its own 14-bit low/high pair.
    if (!iTE6805_SecondLayout(data_[rx].ChipID)) {
        t.HFrontPorch = uint16_t(R(0xA0) + ((R(0xA1) << 4) & 0xF00));
        t.HSyncWidth = uint16_t(R(0x9F) + ((R(0xA1) << 8) & 0x100));
        t.VTotal = word14(R(0xA2), R(0xA3));
        t.VActive = word14(R(0xA4), R(0xA5));
        t.VFrontPorch = uint16_t(R(0xA7) + ((R(0xA8) << 4) & 0xF00));
        t.VSyncWidth = uint16_t(R(0xA6) + ((R(0xA8) << 8) & 0x100));
    } else {
        t.HFrontPorch = word14(R(0xA1), R(0xA2));
        t.HSyncWidth = word14(R(0x9F), R(0xA0));
        t.VTotal = word14(R(0xA3), R(0xA4));
        t.VActive = word14(R(0xA5), R(0xA6));
        t.VFrontPorch = word14(R(0xA9), R(0xAB));
        t.VSyncWidth = word14(R(0xA7), R(0xA8));
    }
    // The back porch is whatever remains of the total. For example, HTotal 2200, HActive 1920,
    // front porch 88 and sync 44 give 148.
    t.HBackPorch = uint16_t(t.HTotal - t.HActive - t.HFrontPorch - t.HSyncWidth);
    t.VBackPorch = uint16_t(t.VTotal - t.VActive - t.VFrontPorch - t.VSyncWidth);
    t.ScanMode = (R(0x98) >> 1) & 1;
    t.colorDepth = R(0x98) & 0xF0;
    chgbank(data_[rx].port == 1 ? 4 : 0, rx);
    const uint8_t pol = rd(0xAA, rx);
    chgbank(0, rx);
    t.VSyncPol = (pol >> 6) & 1;
    t.HSyncPol = (pol >> 5) & 1;
    // PCLK 148500 kHz over 2200 × 1125 gives 60. Zero totals give 0.
    t.FrameRate = ratio(1000ull * t.PCLK, uint64_t(t.HTotal) * t.VTotal);
    return t.FrameRate;
}

// Unpacks five AVI data bytes from bank 2 at 0x15–0x19. An RGB range of 0 becomes full (2) for VIC
// 0 or 1 and limited (1) otherwise. Colour format 3 sets yuv420, and Get_Hdmi then doubles the
// horizontal values.
void ite6805_drv::iTE6805_Get_AVIInfoFrame_Info(int rx)
{
    iTE6805_DATA &d = data_[rx];
    chgbank(2, rx);
    uint8_t db[5];
    for (int i = 0; i < 5; ++i)
        db[i] = rd(uint8_t(0x15 + i), rx);
    chgbank(0, rx);
    d.AVIInfoFrame_Input_ColorFormat = (db[0] >> 5) & 3;
    d.scanInfo = db[0] & 3;
    d.colorimetry = db[1] >> 6;
    d.extColorimetry = (db[2] >> 4) & 7;
    d.rgbRange = (db[2] >> 2) & 3;
    d.vic = db[3] & 0x7F;
    d.yuvRange = db[4] >> 6;
    if (d.rgbRange == 0)
        d.rgbRange = d.vic < 2 ? 2 : 1;
    d.yuv420 = d.AVIInfoFrame_Input_ColorFormat == 3 ? 1 : 0;
}

// MHL is checked only on port 0. A result of 2 from the HDMI/DVI check maps to DVI (2), and
// anything else maps to HDMI (0), matching inputType.
int ite6805_drv::iTE6805_GET_InputType(int rx)
{
    const int port = data_[rx].port;
    if (port == 0 && iTE6805_Check_PORT0_IS_MHL_Mode(0, rx))
        return 1;
    return iTE6805_Check_HDMI_OR_DVI_Mode(port, rx) == 2 ? 2 : 0;
}

// --- logic resets --------------------------------------------------------------

void ite6805_drv::iTE6805_Reset_Video_Logic(int rx)
{
    chgbank(0, rx);
    set(0x22, 0x01, 0x01, rx);
    delay1ms(1);
    set(0x22, 0x01, 0x00, rx);
    set(0x10, 0x02, 0x02, rx);
    set(0x12, 0x80, 0x80, rx);
}

void ite6805_drv::iTE6805_Reset_Audio_Logic(int rx)
{
    chgbank(0, rx);
    set(0x22, 0x02, 0x02, rx);
    set(0x22, 0x02, 0x00, rx);
    for (int i = 0; i < 4; ++i)
        wr(0x8A, rd(0x8A, rx), rx);
}

// --- status --------------------------------------------------------------------

bool ite6805_drv::iTE6805_Check_5V_State(int port, int rx) { return rd(port == 1 ? 0x16 : 0x13, rx) & 0x01; }

bool ite6805_drv::iTE6805_Check_PORT0_IS_MHL_Mode(int port, int rx) { return port == 0 && (rd(0x13, rx) & 0x40); }

// Returns 0 (HDMI) when bit 1 of the port's status register is set, and 2 otherwise. Ports other
// than 0 and 1 give 2 without any register read.
int ite6805_drv::iTE6805_Check_HDMI_OR_DVI_Mode(int port, int rx)
{
    if (port != 0 && port != 1)
        return 2;
    return (rd(port == 1 ? 0x16 : 0x13, rx) & 0x02) ? 0 : 2;
}

bool ite6805_drv::iTE6805_Check_CLK_Vaild(int rx) { return rd(portReg(rx), rx) & 0x08; }
bool ite6805_drv::iTE6805_Check_CLK_Stable(int rx) { return rd(portReg(rx), rx) & 0x10; }
bool ite6805_drv::iTE6805_Check_SCDT(int rx) { return rd(0x19, rx) & 0x80; }
// Audio is present only when bit 7 of 0xB1 is set and bit 7 of 0x10 is clear.
bool ite6805_drv::iTE6805_Check_AUDT(int rx) { return (rd(0xB1, rx) & 0x80) && !(rd(0x10, rx) & 0x80); }

// Other ports read 0xAA in whatever bank is current, which is bank 0 by the convention here.
bool ite6805_drv::iTE6805_Check_AVMute(int rx)
{
    if (data_[rx].port != 1)
        return rd(0xAA, rx) & 0x08;
    chgbank(4, rx);
    const bool mute = rd(0xAA, rx) & 0x08;
    chgbank(0, rx);
    return mute;
}

bool ite6805_drv::iTE6805_Check_HDMI2(int rx) { return rd(port2Reg(rx), rx) & 0x40; }
bool ite6805_drv::iTE6805_Check_TMDS_Bigger_Than_1G(int rx) { return rd(port2Reg(rx), rx) & 0x01; }

bool ite6805_drv::iTE6805_Check_Single_Dual_Mode(int rx)
{
    chgbank(1, rx);
    const bool dual = rd(0xC0, rx) & 0x01;
    chgbank(0, rx);
    return dual;
}

// --- publication ---------------------------------------------------------------

void ite6805_drv::iTE6805_Get_Hdmi(HDMI_INFO &r, bool nosignal, int rx) const
{
    const iTE6805_VTiming &t = timing_[rx];
    if (nosignal) {
        r.Hact = r.Hsync = r.Hback = r.Hpol = r.Htotal = 0;
        r.Vact = r.Vsync = r.Vback = r.Vpol = r.Vtotal = 0;
        r.ip = 0;
        r.pfreq = 0.0f;
        r.type = r.datamode = r.lane = 1;
        return;
    }
    const uint32_t h = data_[rx].yuv420 ? 2 : 1;
    r.Hact = h * t.HActive;
    r.Hsync = h * t.HSyncWidth;
    r.Hback = h * t.HBackPorch;
    r.Htotal = h * t.HTotal;
    r.Hpol = t.HSyncPol;
    r.Vact = t.VActive;
    r.Vsync = t.VSyncWidth;
    r.Vback = t.VBackPorch;
    r.Vpol = t.VSyncPol;
    r.Vtotal = t.VTotal;
    r.pfreq = float(t.PCLK) / 1000.0f;
    r.type = 1;
    r.datamode = 1;
    r.lane = 1u << (data_[rx].VBO_LaneCount & 3);
    r.ip = t.ScanMode;
}

// Without a config object nothing is zeroed or announced, but the hdminfo record is still rebuilt.
// Inside the update, stable is held at 0 until the record is complete.
void ite6805_drv::publishNoSignal(int rx, bool stableAfter)
{
    ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config;
    const uint8_t zero[RamPara::INPUT_SUMMARY_SIZE] = {};
    uint8_t before[RamPara::INPUT_SUMMARY_SIZE] = {};
    if (m) {
        // Only this thread writes the summaries of inputs 4 and 5.
        m->input_summary(4 + rx, before);
        m->set_input_summary(4 + rx, zero);
    }
    SourceHdminfo::update(4 + rx, [this, rx, stableAfter](HDMI_INFO &r) {
        r.stable = 0;
        r.nosignal = 1;
        iTE6805_Get_Hdmi(r, true, rx);
        r.stable = stableAfter ? 1 : 0;
    });
    if (m && std::memcmp(before, zero, sizeof zero) != 0)
        m->test_signal(12);
}
