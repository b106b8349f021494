// The receiver driver's picture side: equaliser tuning, 3D frame set-up,
// output configuration, timing read and publication.
#include "input/vardo_it6602.h"

#include "input/it6602_csc.h"
#include "input/it6602_regs.h"

#include "core/hdminfo.h"
#include "core/utils.h"
#include "core/zuvrampara.h"

#include <algorithm>
#include <cstring>

namespace {

// Tunes each chip's per-port equaliser, sets up 3D frame timing, configures the output colour
// conversion, and reads and publishes the measured timing. Equaliser tuning is a step counter in
// eq[port] that startEq sets and eqStep advances once per poll. The counter runs through a 20-poll
// link watch, then error-count windows judged at steps 30, 60, 70 and 80, then kEqDone and
// kEqEnding before returning to kEqIdle. IT6602_DE3DFrame reads the vendor infoframe from bank 2
// and programs frame-packing timing in bank 1. get_vid_info fills timing_[chip], which
// show_vid_info, it6602_Get_Hdmi and it6602_update_vid_info read afterwards. Every function that
// switches bank ends with bank 0 selected.
constexpr uint8_t kEqDone = 155, kEqEnding = 156;
// Once a port has failed this many times, eqFail returns without flipping the polarity or
// restarting tuning.
constexpr uint8_t kMaxEqFailures = 16;

// True when vic is one of the listed values; an empty list gives false.
bool inList(uint8_t vic, std::initializer_list<uint8_t> list)
{
    return std::find(list.begin(), list.end(), vic) != list.end();
}

} // namespace

// --- equaliser -----------------------------------------------------------------

int vardo_it6602::JudgeBestEQ(uint8_t first, uint8_t second, uint8_t third)
{
    // The third setting wins any tie with the lowest count, and a tie between the first two goes
    // to the second: (5,7,5) gives 2, (4,4,9) gives 1, (3,8,9) gives 0.
    if (third <= std::min(first, second))
        return 2;
    return first < second ? 0 : 1;
}

// A run already in progress is left alone, because the step is not idle. A new run resets every
// counter, including trialErrors back to 10. The selected port starts with the link watch at step
// 0. The other port starts at step 21, nine polls before the first judgement at 30, and skips the
// watch.
void vardo_it6602::startEq(int chip, int port)
{
    IT6602_eq_data &e = dev_[chip].eq[port];
    if (e.step != kEqIdle)
        return;
    e = IT6602_eq_data();
    e.port = uint8_t(port);
    e.step = port == dev_[chip].port ? 0 : 21;
    e.running = 1;
}

// The step must be forced to idle before startEq; otherwise startEq would see the run still going
// and do nothing. The port's polarity bit is inverted on each failure, so successive failures
// alternate between the two polarities.
void vardo_it6602::eqFail(int chip, int port)
{
    IT6602_dev_data &d = dev_[chip];
    if (d.eqFailures[port] >= kMaxEqFailures)
        return;
    ++d.eqFailures[port];
    const uint8_t polarity = hdmirxrd_it6602(it6602reg::kPolarity[port]);
    hdmirxwr_it6602(it6602reg::kPolarity[port], uint8_t(polarity ^ it6602reg::kPolarityBit));
    dropEqOverrides(chip, port);
    d.eq[port].step = kEqIdle;
    startEq(chip, port);
}

// Bit 7 of a channel's amplitude register marks a valid reading, and its low six bits hold the
// amplitude. Each valid channel sets two bits of amplitudeValid, and these accumulate across
// calls. The forced setting is written only once all three channels have been seen (mask 0x3F).
// Each EQ register gets the amplitude, raised to at least 3, and tuning restarts with eqForced
// set.
void vardo_it6602::readAmplitudes(int chip, int port)
{
    PortRecord &p = ports_[chip][port];
    for (int ch = 0; ch < 3; ++ch) {
        const uint8_t v = hdmirxrd_it6602(uint8_t(it6602reg::kAmplitude[port] + ch));
        if (v & 0x80) {
            p.amplitude[ch] = v & 0x3F;
            p.amplitudeValid |= uint8_t(0x03 << (2 * ch));
        }
    }
    if ((p.amplitudeValid & 0x3F) != 0x3F)
        return;
    for (int ch = 0; ch < 3; ++ch)
        hdmirxwr_it6602(uint8_t(it6602reg::kEqReg[port] + ch), std::max<uint8_t>(p.amplitude[ch], 3));
    hdmirxset_it6602(it6602reg::kEqCtrl[port], 0x20, 0x20);
    p.eqForced = 1;
    dev_[chip].eq[port].step = kEqIdle;
    startEq(chip, port);
}

// Sets bit 5 of the port's EQ control register before writing the value, and writes only the first
// of the three EQ registers.
void vardo_it6602::writeEqSetting(int chip, int port, uint8_t value)
{
    (void)chip;
    hdmirxset_it6602(it6602reg::kEqCtrl[port], 0x20, 0x20);
    hdmirxwr_it6602(it6602reg::kEqReg[port], value);
}

// Steps 0-19 belong to the watch. Steps 20-80 count errors, with a judgement at 30, 60, 70 and 80.
// Any other value, including kEqEnding and idle, ends the run.
void vardo_it6602::eqStep(int chip, int port)
{
    IT6602_eq_data &e = dev_[chip].eq[port];
    const uint8_t s = e.step;
    if (s <= 19) {
        eqWatchStep(chip, port);
    } else if (s <= 80) {
        if (s == 30 || s == 60 || s == 70 || s == 80) {
            // When the judgement moves the step (to kEqDone), this poll counts nothing more. When
            // it leaves the step, counting for the next window starts in the same poll, so step 30
            // becomes 31.
            eqJudge(chip, port);
            if (e.step != s)
                return;
            if (s == 80) {
                e.step = kEqEnding;
                return;
            }
        }
        eqErrorStep(chip, port);
    } else if (s == kEqDone) {
        e.step = kEqEnding;
    } else {
        e.step = kEqIdle;
        e.running = 0;
    }
}

// Runs for 20 polls (steps 0-19) and only decides at step 19. The decision uses that last poll's
// error bits, not the accumulated errorBits.
void vardo_it6602::eqWatchStep(int chip, int port)
{
    IT6602_eq_data &e = dev_[chip].eq[port];
    const uint8_t status = hdmirxrd_it6602(it6602reg::kStatus[port]);
    // Counts polls where 5 V and clock are present but sync is not, which keeps the port out of
    // the early finish.
    if ((status & (it6602reg::kStatus5V | it6602reg::kStatusClock)) == (it6602reg::kStatus5V | it6602reg::kStatusClock) && !(status & it6602reg::kStatusSync))
        ++e.noSyncPolls;
    const uint8_t errors = hdmirxrd_it6602(it6602reg::kErrors[port]) & 0xC0;
    e.errorBits |= errors;
    if (errors) {
        hdmirxset_it6602(it6602reg::kHdcpContent[port], 0x01, 0x00);
        // From the third poll showing errors, the deskew register is set to 0x3F if it reads 0.
        if (++e.errorHits > 2 && hdmirxrd_it6602(it6602reg::kDeskew[port]) == 0)
            hdmirxwr_it6602(it6602reg::kDeskew[port], 0x3F);
    }
    if (e.step < 19) {
        ++e.step;
        return;
    }
    const PortRecord &p = ports_[chip][port];
    const bool strong = p.amplitude[0] > 14 && p.amplitude[1] > 14 && p.amplitude[2] > 14;
    // Both error bits set on the final watch poll is handled as an ECC time-out and ends tuning at
    // once.
    if (errors == 0xC0) {
        eccTimeOut(chip, port);
        e.step = kEqDone;
    } else if (!e.noSyncPolls && (p.eqForced || strong)) {
        e.step = kEqDone;
    } else {
        e.errorCount = 0;
        e.step = 20;
    }
}

// One poll of the error counters; a burst of error flags closes the window.
void vardo_it6602::eqErrorStep(int chip, int port)
{
    IT6602_eq_data &e = dev_[chip].eq[port];
    // The flags and the four counters in one read; what was read is written
    // back, which clears it.
    uint8_t v[5];
    // A failed read leaves v zeroed, so that poll counts as error-free and writes zeros back.
    hdmirxbrd_it6602(it6602reg::kErrors[port], 5, v);
    hdmirxbwr_it6602(it6602reg::kErrors[port], 5, v);
    const uint8_t flags = v[0] & 0xC0;
    const bool counted = v[1] | v[2] | v[3] | v[4];
    // An error burst ends the current window early by jumping the step to the next judgement
    // point; step 45, for example, jumps to 60. The count of 10 with sync already exceeds the pass
    // limit of 6. The count of 138 without sync makes that trial rank far worse in JudgeBestEQ.
    if (flags == 0xC0) {
        const bool sync = hdmirxrd_it6602(it6602reg::kStatus[port]) & it6602reg::kStatusSync;
        e.errorCount = sync ? 10 : 138;
        e.step = e.step < 30 ? 30 : e.step < 60 ? 60 : e.step < 70 ? 70 : 80;
        return;
    }
    // The count rises by at most one per poll and stops at 255.
    if (counted && e.errorCount < 255)
        ++e.errorCount;
    ++e.step;
}

void vardo_it6602::eqJudge(int chip, int port)
{
    IT6602_eq_data &e = dev_[chip].eq[port];
    const uint8_t count = e.errorCount;
    // The window ending at 60 measured setting 0 (written at 30), the one ending at 70 setting 1,
    // and the one ending at 80 setting 2. The index (step-60)/10 maps them to trialErrors[0..2];
    // the count judged at 30 belongs to the setting in force before tuning and is not stored.
    if (e.step >= 60)
        e.trialErrors[(e.step - 60) / 10] = count;
    // Fewer than 6 counted polls in a window keeps whatever setting is in force and finishes
    // tuning.
    if (count < 6) {
        e.step = kEqDone;
        return;
    }
    e.errorCount = 0;
    if (e.step < 80) {
        // Writes the next trial setting in table order: 0 at step 30, 1 at step 60, 2 at step 70.
        writeEqSetting(chip, port, IT6602EQTable[e.step == 30 ? 0 : e.step == 60 ? 1 : 2]);
        return;
    }
    const int best = JudgeBestEQ(e.trialErrors[0], e.trialErrors[1], e.trialErrors[2]);
    writeEqSetting(chip, port, IT6602EQTable[best]);
    // After the best trial is written, a clear bit 7 in the first EQ register makes the three
    // registers take the port's amplitudes instead, each at least 3.
    if (hdmirxrd_it6602(it6602reg::kEqReg[port]) & 0x80)
        return;
    const PortRecord &p = ports_[chip][port];
    for (int ch = 0; ch < 3; ++ch)
        hdmirxwr_it6602(uint8_t(it6602reg::kEqReg[port] + ch), std::max<uint8_t>(p.amplitude[ch], 3));
}

// --- 3D -----------------------------------------------------------------------------

void vardo_it6602::writeFramePacking(const SyncGenRow &row, uint32_t lrStart, uint32_t lrEnd)
{
    // Each value is split over nibble-aligned bank-1 fields, and only bits 0-11 survive. For
    // example, v_total 1125 (0x465) puts 0x46 in 0x9D and 5 in the high nibble of 0x9C.
    hdmirxset_it6602(0x9D, 0xFF, uint8_t(row.v_total >> 4));
    hdmirxset_it6602(0x9C, 0xF0, uint8_t(row.v_total << 4));
    hdmirxset_it6602(0x92, 0xFF, uint8_t(row.v_act_start));
    hdmirxset_it6602(0x93, 0x0F, uint8_t(row.v_act_start >> 8));
    hdmirxset_it6602(0x93, 0xF0, uint8_t(row.v_act_end << 4));
    hdmirxset_it6602(0x94, 0xFF, uint8_t(row.v_act_end >> 4));
    hdmirxset_it6602(0x9F, 0xF0, uint8_t(row.v_sync_end << 4));
    hdmirxset_it6602(0x8F, 0xFF, uint8_t(lrStart));
    hdmirxset_it6602(0x90, 0x0F, uint8_t(lrStart >> 8));
    hdmirxset_it6602(0x90, 0xF0, uint8_t(lrEnd << 4));
    hdmirxset_it6602(0x91, 0xFF, uint8_t(lrEnd >> 4));
    // The settings and their read-backs are printed twice.
    for (int round = 0; round < 2; ++round) {
        print(round ? "\n\nv_total = %X or %d\n" : "\nv_total = %X or %d\n", row.v_total, row.v_total);
        print("Reg_PGVTotal_19D = %X\n", hdmirxrd_it6602(0x9D));
        print("Reg_PGVTotal_19C = %X\n", hdmirxrd_it6602(0x9C));
        print("v_act_start = %X or %d\n", row.v_act_start, row.v_act_start);
        print("Reg_PGVActSt_192 = %X\n", hdmirxrd_it6602(0x92));
        print("Reg_PGVActSt_193 = %X\n", hdmirxrd_it6602(0x93));
        print("v_act_end = %X or %d\n", row.v_act_end, row.v_act_end);
        print("Reg_PGVActEd_193 = %X\n", hdmirxrd_it6602(0x93));
        print("Reg_PGVActEd_194 = %X\n", hdmirxrd_it6602(0x94));
        print("v_sync_end = %X or %d\n", row.v_sync_end, row.v_sync_end);
        print("Reg_PGVSyncEd_19F = %X\n", hdmirxrd_it6602(0x9F));
        print("LR_3D_Start = %X or %d\n", lrStart, lrStart);
        print("Reg_PGVActSt_18F = %X\n", hdmirxrd_it6602(0x8F));
        print("Reg_PGVActSt_190 = %X\n", hdmirxrd_it6602(0x90));
        print("Reg_PGVActSt_191 = %X\n", hdmirxrd_it6602(0x91));
        print("LR_3D_End = %X or %d\n", lrEnd, lrEnd);
    }
}

// Prints only a column header and the row labels for bank 1 rows 0x80 and 0x90, and leaves bank 0
// selected.
void vardo_it6602::Dump3DReg()
{
    chgbank_it6602(1);
    print("\n       ");
    for (int col = 0; col < 16; ++col) {
        print(" %02X", col);
        if (col == 3 || col == 7 || col == 11)
            print(" :");
    }
    print("\n");
    for (int rowStart : {0x80, 0x90})
        print("[%03X]   : : :\n", rowStart);
    print("\n        =====================================================");
    chgbank_it6602(0);
}

void vardo_it6602::printConfig3D(const SourceConfig3D &c)
{
    print("\nit660x - HDMI_3D_SourceConfiguration:");
    print("        Format                   = %X\n", c.Format);
    print("        LR_Reference             = %X\n", c.LR_Reference);
    print("        FrameDominance           = %X\n", c.FrameDominance);
    print("        LR_Encoding              = %X\n", c.LR_Encoding);
    print("        TB_Reference             = %X\n", c.TB_Reference);
    print("        OE_Reference             = %X\n", c.OE_Reference);
    print("        NumActiveBlankLines      = %X\n", c.NumActiveBlankLines);
    print("        NumberOfEncodedLines     = %X\n", c.NumberOfEncodedLines);
    print("        LeftEncodedLineLocation  = %X\n", c.LeftEncodedLineLocation);
    print("        RightEncodedLineLocation = %X\n", c.RightEncodedLineLocation);
    print("        BlankingColor            = %X\n", c.BlankingColor);
}

// Returns 1 when a vendor infoframe announces 3D and 0 otherwise. formatFlags records which layout
// has been configured, so work is repeated only when the layout or the VIC changes.
uint8_t vardo_it6602::IT6602_DE3DFrame(int chip)
{
    IT6602_dev_data &d = dev_[chip];
    chgbank_it6602(2);
    const uint8_t hb0 = hdmirxrd_it6602(0x24), pb1 = hdmirxrd_it6602(0x28), pb2 = hdmirxrd_it6602(0x29),
                  pb3 = hdmirxrd_it6602(0x2A);
    chgbank_it6602(0);
    // The frame counts as the vendor infoframe only when HB0 and PB1-PB3 match these four bytes.
    const bool vendor = hb0 == 0x81 && pb1 == 0x03 && pb2 == 0x0C && pb3 == 0x00;
    if (vendor) {
        chgbank_it6602(2);
        d.vsif[0] = hdmirxrd_it6602(0x18);
        for (int i = 0; i < 11; ++i)
            d.vsif[1 + i] = hdmirxrd_it6602(uint8_t(0x24 + i));
        chgbank_it6602(0);
        static const char *const names[11] = {"HB0", "HB1", "HB2", "PB0", "PB1", "PB2",
                                              "PB3", "PB4", "PB5", "PB6", "PB7"};
        print("\nIT653x - HDMI_DumpDE3DFrameInfo:");
        print("        HDMI VIC = 0x%X\n", d.vsif[0]);
        for (int i = 0; i < 11; ++i)
            print("        Record HDMI vender specific inforframe %s = 0x%X\n", names[i], d.vsif[1 + i]);
        SourceConfig3D &c = d.config3D;
        c.LR_Reference = 2;
        c.FrameDominance = 0;
        c.LR_Encoding = 1;
        c.TB_Reference = 2;
        c.OE_Reference = 2;
        c.NumActiveBlankLines = 0;
        c.NumberOfEncodedLines = 0;
        c.LeftEncodedLineLocation = 0xFFFFFFFFu;
        c.RightEncodedLineLocation = 0xFFFFFFFFu;
        c.BlankingColor = 7;
    }
    // vsif[8] and vsif[9] are PB4 and PB5, because vsif[1] holds HB0. The value 2 in PB4 bits 5-7
    // is what takes the 3D path.
    const uint8_t pb4 = d.vsif[8], pb5 = d.vsif[9];
    if (!vendor || ((pb4 >> 5) & 0x07) != 2) {
        // Leaving 3D clears all four layout bits, so the next 3D frame sets up its layout again.
        if (d.formatFlags & 0x01)
            d.formatFlags &= uint8_t(~0x0F);
        return 0;
    }
    SourceConfig3D &c = d.config3D;
    const uint8_t vic = d.vsif[0];
    d.vicInHand = vic;
    const uint8_t structure = pb5 >> 4;
    if (structure == 0) {
        const SyncGenRow *row = t_3d_syncgen;
        // Uses the first row whose vic matches or is 255.
        while (row->vic != 255 && row->vic != vic)
            ++row;
        // The left/right boundary is half the active lines either side of the active start. For
        // example, v_act_start 1200 and active_lines 1080 give lrStart 660 and lrEnd 1740.
        const uint32_t half = row->active_lines / 2;
        const uint32_t lrStart = row->v_act_start - half, lrEnd = row->v_act_start + half;
        chgbank_it6602(1);
        writeFramePacking(*row, lrStart, lrEnd);
        chgbank_it6602(0);
        hdmirxset_it6602(0x66, 0x10, 0x10);
        hdmirxset_it6602(0x85, 0x20, 0x20);
        Dump3DReg();
        d.formatFlags |= 0x01;
        // Coming from another layout, the remembered VIC is cleared so Format is worked out again
        // below.
        if (!(d.formatFlags & 0x02)) {
            d.lastFramePackingVic = 0;
            d.formatFlags = uint8_t((d.formatFlags & ~0x0E) | 0x02);
        }
        if (vic != d.lastFramePackingVic) {
            if (inList(vic, {4, 19, 32, 34, 60, 62})) {
                c.NumActiveBlankLines = uint8_t((row->v_act_start - row->v_act_end) % 256);
                c.Format = 3;
                print("it660x - HDMI_3DFORMAT is FRAME_PACKING\n");
            } else {
                c.Format = 6;
            }
            d.lastFramePackingVic = vic;
        }
    } else {
        d.formatFlags |= 0x01;
        const bool listed = inList(vic, {4, 5, 16, 19, 20, 31, 32, 34, 60, 62});
        // Structure 6 takes the top-and-bottom path and 8 the side-by-side path, each only when
        // that layout is not already set. Other structures keep the previous config but still
        // return 1.
        if (structure == 6 && !(d.formatFlags & 0x04)) {
            c.Format = listed ? 2 : 6;
            if (listed)
                print("it660x - HDMI_3DFORMAT is TOP_AND_BOTTOM\n");
            d.formatFlags = uint8_t((d.formatFlags & ~0x0E) | 0x04);
        } else if (structure == 8 && !(d.formatFlags & 0x08)) {
            c.Format = listed ? 4 : 6;
            if (listed)
                print("it660x - HDMI_3DFORMAT is SIDE_BY_SIDE\n");
            d.formatFlags = uint8_t((d.formatFlags & ~0x0E) | 0x08);
        }
    }
    printConfig3D(c);
    return 1;
}

// --- output and timing ---------------------------------------------------------------

void vardo_it6602::configureOutput(int chip)
{
    IT6602_dev_data &d = dev_[chip];
    // Bit 1 of register 0x13 selects HDMI handling; without it the input is treated as DVI and
    // audio is switched off.
    const bool hdmi = hdmirxrd_it6602(0x13) & 0x02;
    if (hdmi) {
        d.flags |= 0x08;
        readAviInfoFrame(chip);
    } else {
        d.flags &= ~0x08;
        IT6602SwitchAudioState(chip, ASTATE_AudioOff);
        // DVI carries full-range RGB; above about 60 MHz it is taken for HD.
        hdmirxset_it6602(0x71, 0x07, 0x04);
        d.inputColourMode = 0;
        d.limitedRange = 0;
        d.rgbQuantization = 0;
        const uint8_t count = hdmirxrd_it6602(0x9A);
        // Count 0 means no clock and gives BT.601. Below 52 the clock is over 60 MHz, since
        // 31620/51/10 gives 62, and BT.709 is chosen.
        d.colorimetry709 = count && count < 52;
    }
    // The output is RGB 4:4:4, single data rate, separate syncs.
    SetColorSpaceConvert(chip);
}

// The AVI infoframe (bank 2 0x15-0x19) in one read.
void vardo_it6602::readAviInfoFrame(int chip)
{
    IT6602_dev_data &d = dev_[chip];
    uint8_t avi[5];
    chgbank_it6602(2);
    // A failed read zeroes avi, which gives RGB, colorimetry from the clock, and full range
    // through the VIC-0 default.
    hdmirxbrd_it6602(0x15, 5, avi);
    chgbank_it6602(0);
    d.inputColourMode = (avi[0] >> 5) & 0x03;
    const uint8_t colorimetry = avi[1] >> 6, extended = (avi[2] >> 4) & 0x07;
    const uint8_t vic = avi[3] & 0x7F;
    if (colorimetry == 0) {
        // No colorimetry given: HD timings are BT.709, as for DVI.
        const uint8_t count = hdmirxrd_it6602(0x9A);
        d.colorimetry709 = count && count < 52;
    } else {
        // Colorimetry 2 is BT.709. Colorimetry 3 is BT.709 only when bit 0 of the extended field
        // is set. Colorimetry 1 is BT.601.
        d.colorimetry709 = colorimetry == 2 || (colorimetry == 3 && (extended & 1));
    }
    uint8_t quantization = (avi[2] >> 2) & 0x03;
    // With no RGB range given, VIC 0 or 1 is taken as full range and any other VIC as limited.
    if (quantization == 0)
        quantization = vic <= 1 ? 2 : 1;
    d.rgbQuantization = quantization;
    if (d.inputColourMode == 0)
        d.limitedRange = quantization == 1;
    else
        d.limitedRange = (avi[4] >> 6) != 1;  // YCC range: 1 full, otherwise limited
}

// Only a change between YUV and RGB, or a limited RGB input, loads a matrix. YUV in and YUV out
// bypasses with no matrix. A colourMode of 3 is treated as RGB.
void vardo_it6602::SetColorSpaceConvert(int chip)
{
    using namespace it6602csc;
    IT6602_dev_data &d = dev_[chip];
    const Colorimetry c = d.colorimetry709 ? Colorimetry::BT709 : Colorimetry::BT601;
    const bool yuvIn = d.inputColourMode == 1 || d.inputColourMode == 2;
    const bool yuvOut = d.colourMode == 1 || d.colourMode == 2;
    const Matrix *matrix = nullptr;
    Matrix built{};
    uint8_t select = it6602reg::kCscBypass;
    if (yuvIn && !yuvOut) {
        built = yuvToRgb(c, d.limitedRange);
        matrix = &built;
        select = it6602reg::kCscYuvToRgb;
    } else if (!yuvIn && yuvOut) {
        built = rgbToYuv(c, true);
        matrix = &built;
        select = it6602reg::kCscRgbToYuv;
    } else if (!yuvIn && !yuvOut) {
        // The output is full range: a limited source is expanded.
        const bool outLimited = false;
        if (d.limitedRange && !outLimited) {
            matrix = &bCSCMtx_RGB_16_235_RGB_0_255;
            select = it6602reg::kCscRgbRange;
        } else if (!d.limitedRange && outLimited) {
            matrix = &bCSCMtx_RGB_0_255_RGB_16_235;
            select = it6602reg::kCscRgbRange;
        }
    }
    if (matrix) {
        chgbank_it6602(1);
        hdmirxbwr_it6602(it6602reg::kCscMatrix, kBytes, matrix->data());
        chgbank_it6602(0);
    }
    // Bits 4-5 of 0x65 take the output colour mode and bits 0-1 the conversion select.
    hdmirxset_it6602(0x65, 0x33, uint8_t(d.colourMode << 4 | select));
    d.outputColourMode = d.colourMode;
}

void vardo_it6602::get_vid_info(int chip)
{
    Timing &t = timing_[chip];
    t = Timing();
    chgbank_it6602(0);
    uint8_t r[0x10];
    // The sixteen registers 0x99-0xA8 come in one transfer, and at() indexes them by register
    // number. A failed read leaves an all-zero timing.
    hdmirxbrd_it6602(0x99, 0x10, r);
    auto at = [&r](int reg) { return uint32_t(r[reg - 0x99]); };
    // Integer arithmetic: count 51 gives 31620/51 = 620, then 62 MHz.
    t.pixelClock = at(0x9A) ? 31620u / at(0x9A) / 10u : 0;
    t.hTotal = uint16_t(at(0x9C) | (at(0x9D) & 0x3F) << 8);
    t.hActive = uint16_t(at(0x9E) | (at(0x9F) & 0x3F) << 8);
    t.hSync = uint16_t(at(0xA0) | (at(0xA1) & 0x01) << 8);
    t.hFront = uint16_t(at(0xA2) | (at(0xA1) & 0xF0) << 4);
    t.vTotal = uint16_t(at(0xA3) | (at(0xA4) & 0x0F) << 8);
    t.vActive = uint16_t(at(0xA4) >> 4 | at(0xA5) << 4);
    t.vSync = uint16_t(at(0xA6) & 0x1F);
    t.vFront = uint16_t(at(0xA7) & 0x3F);
    // Back porch is the rest of the total and is clamped at 0. For example, 2200 - 1920 - 88 - 44
    // = 148.
    const int hBack = int(t.hTotal) - t.hActive - t.hFront - t.hSync;
    const int vBack = int(t.vTotal) - t.vActive - t.vFront - t.vSync;
    t.hBack = uint16_t(hBack > 0 ? hBack : 0);
    t.vBack = uint16_t(vBack > 0 ? vBack : 0);
    // Moves 0x99 bit 1 to bit 0, 0xA8 bit 3 to bit 1, and keeps 0xA8 bit 2 as bit 2.
    t.flags = uint8_t(((at(0x99) >> 1) & 0x01) | ((at(0xA8) >> 2) & 0x02) | (at(0xA8) & 0x04));
}

void vardo_it6602::show_vid_info(int chip)
{
    IT6602_dev_data &d = dev_[chip];
    const uint8_t depth = hdmirxrd_it6602(0x99) >> 4;
    // High nibble 5 means 30 bits and 6 means 36 bits; anything else is taken as 24 bits. The
    // result also goes to 0x65 bits 2-3.
    d.colourDepth = depth == 5 ? 1 : depth == 6 ? 2 : 0;
    hdmirxset_it6602(0x65, 0x0C, uint8_t(d.colourDepth << 2));
    static const char *const bits[3] = {"24", "30", "36"};
    print("I/P ColorDepth = %s bits per pixel\n", bits[d.colourDepth]);
    print("O/P ColorDepth = %s bits per pixel\n", bits[d.colourDepth]);
    static const char *const modes[4] = {"RGB444", "YCbCr422", "YCbCr444", "Reserved !!!"};
    chgbank_it6602(2);
    d.inputColourMode = (hdmirxrd_it6602(0x15) >> 5) & 0x03;
    chgbank_it6602(0);
    d.outputColourMode = (hdmirxrd_it6602(0x65) >> 4) & 0x03;
    print("Input Color Mode = %s\n", modes[d.inputColourMode]);
    print("Output Color Mode = %s\n", modes[d.outputColourMode]);
    const Timing &t = timing_[chip];
    print("HActive = %u, HFrontPorch = %u, HSyncWidth = %u, HBackPorch = %u, HTotal = %u\n", t.hActive, t.hFront,
          t.hSync, t.hBack, t.hTotal);
    print("VActive = %u, VFrontPorch = %u, VSyncWidth = %u, VBackPorch = %u, VTotal = %u\n", t.vActive, t.vFront,
          t.vSync, t.vBack, t.vTotal);
    const uint64_t totals = uint64_t(t.hTotal) * t.vTotal;
    // Integer rate from the MHz clock; for example, 148 MHz over 2200 × 1125 gives 59 Hz. Zero
    // totals print 0.
    print("FrameRate = %ld Hz\n", long(totals ? uint64_t(t.pixelClock) * 1000000u / totals : 0));
    print("ScanMode = %s\n", (t.flags & 0x01) ? "InterLaced" : "Progressive");
    print("VSyncPol = %s, HSyncPol = %s\n", (t.flags & 0x02) ? "Positive" : "Negative",
          (t.flags & 0x04) ? "Positive" : "Negative");
    const int port = d.port & 1;
    uint8_t eq[3];
    hdmirxbrd_it6602(it6602reg::kEqReg[port], 3, eq);
    print("Port %d EQ = %02X %02X %02X\n", port, eq[0], eq[1], eq[2]);
}

void vardo_it6602::it6602_Get_Hdmi(int chip, bool nosignal)
{
    HDMI_INFO r = {};
    r.nosignal = 1;
    if (!nosignal) {
        const Timing &t = timing_[chip];
        hdmirxset_it6602(0x77, 0x01, 0x01);
        chgbank_it6602(2);
        const uint32_t c0 = hdmirxrd_it6602(0xC0), c1 = hdmirxrd_it6602(0xC1), c2 = hdmirxrd_it6602(0xC2);
        chgbank_it6602(0);
        const uint8_t count = hdmirxrd_it6602(0x9A);
        // c1 supplies bits 12-19, c2 bits 4-11 and the high nibble of c0 bits 0-3 of the kHz
        // count.
        const uint32_t khz = c1 * 4096 + c2 * 16 + c0 / 16;
        // With no kHz measurement, the clock comes from the oscillator and the 0x9A count. For
        // example, 48696 kHz and count 51 give about 60.9 MHz. Both being zero gives 0.
        r.pfreq = khz ? float(khz) / 1000.0f : count ? float(oscillator_[chip]) / 400.0f * 255.0f / count / 10.0f : 0.0f;
        r.Hact = t.hActive;
        r.Hsync = t.hSync;
        r.Hback = t.hBack;
        r.Hpol = (t.flags >> 2) & 1;
        r.Htotal = t.hTotal;
        r.Vact = t.vActive;
        r.Vsync = t.vSync;
        r.Vback = t.vBack;
        r.Vpol = (t.flags >> 1) & 1;
        r.Vtotal = t.vTotal;
        r.ip = t.flags & 1;
        r.nosignal = 0;
        r.stable = 1;
    }
    // The record is replaced whole, so on a lost signal every timing field becomes 0 while stable
    // keeps its previous value.
    SourceHdminfo::update(chip, [&r, nosignal](HDMI_INFO &record) {
        if (nosignal)
            r.stable = record.stable;  // a lost signal leaves the stable flag as it was
        record = r;
    });
}

bool vardo_it6602::it6602_update_vid_info(int chip)
{
    const Timing &t = timing_[chip];
    const uint64_t totals = uint64_t(t.hTotal) * t.vTotal;
    uint64_t refresh = totals ? uint64_t(t.pixelClock) * 1000000u / totals : 0;
    // Any rate of 55 Hz or more is reported as 60, so 59 and 75 both become 60 while 50 stays 50.
    if (refresh >= 55)
        refresh = 60;
    // Active width and height as little-endian pairs, then the rate, then a zero byte.
    const uint8_t s[RamPara::INPUT_SUMMARY_SIZE] = {uint8_t(t.hActive), uint8_t(t.hActive >> 8),
                                                     uint8_t(t.vActive), uint8_t(t.vActive >> 8),
                                                     uint8_t(refresh), 0};
    return writeSummary(chip, s);
}

// Only this thread writes the summaries of inputs 0-3.
bool vardo_it6602::writeSummary(int chip, const uint8_t *s)
{
    // Without the shared parameter object nothing is written, and the call reports no change.
    ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config;
    if (!m)
        return false;
    uint8_t before[RamPara::INPUT_SUMMARY_SIZE];
    m->input_summary(chip, before);
    // Writes only when a byte differs, so unchanged timing costs no write and returns false.
    if (std::memcmp(before, s, sizeof before) == 0)
        return false;
    m->set_input_summary(chip, s);
    return true;
}
