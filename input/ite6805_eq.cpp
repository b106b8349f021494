/*
 * Tunes the HDMI receive equaliser of each of two receivers as a state machine. Its state lives in
 * data_[rx].eqstate, which the code owning data_ also reads and writes. The interrupt handlers
 * only latch irq4-irq7 into rxs[rx]. iTE6805_EQ_fsm runs once per pass, polls those flags and the
 * bit-error counters, and asks iTE6805_EQ_chg for transitions; that call keeps running enter()
 * while an action returns a follow-up state, so a result read, a bit-error check and a manual
 * trial can all happen in one call. Manual trials store error samples under samples[trial], which
 * chooseBest compares afterwards.
 */
#include "input/ite6805_eq.h"

#include "input/ite6805_drv.h"
#include "platform/line_log.h"

#include <cstdio>
#include <cstdlib>

// Namespace-scope definitions of the static constexpr arrays; e.table takes their addresses, which
// needs a definition where such members are not implicitly inline.
constexpr uint8_t ite6805_eq::kRsValues[14];
constexpr uint8_t ite6805_eq::iTE6805_EQ_Table_Hdmi20[4];
constexpr uint8_t ite6805_eq::iTE6805_EQ_Table_Hdmi10[4];

namespace {
// Channel registers of the analog bank: EQ value, DFE codes, report.
constexpr uint8_t kEqReg[3] = {0x27, 0x28, 0x29};
// Each channel's three DFE code registers start here: CH0 uses 0x4B-0x4D, CH1 0x4E-0x50, CH2
// 0x51-0x53.
constexpr uint8_t kDfeReg[3] = {0x4B, 0x4E, 0x51};
// Read with the top bit masked off to give the channel's EQ value.
constexpr uint8_t kReportReg[3] = {0xD5, 0xD6, 0xD7};
} // namespace

// Port 1 keeps its analog registers in bank 7, every other port in bank 3.
uint8_t ite6805_eq::analogBank(int rx) const { return data_[rx].port == 1 ? 7 : 3; }
void ite6805_eq::toAnalog(int rx) { drv_->chgbank(analogBank(rx), rx); }

// Returns the value's index in kRsValues, which is also the first index of Receiver::dfe. A value
// not in the table falls back to index 4 (value 31). The manual table values map as 0x01 to 12,
// 0x07 to 8, 0x0F to 6 and 0x3F to 2.
int ite6805_eq::iTE6805_Find_indexof_DEF(uint8_t value)
{
    for (int i = 0; i < 14; ++i)
        if (kRsValues[i] == value)
            return i;
    return 4;
}

// Bit 7 of the high byte marks a valid counter; the count is the low byte plus bits 0-6 of the
// high byte shifted up. So {0x10, 0x81} gives 0x10 + 0x100 = 272, and {0x10, 0x01} gives -1.
int ite6805_eq::sampleCount(const uint8_t s[2])
{
    if (!(s[1] & 0x80))
        return -1;
    return s[0] + ((s[1] << 8) & 0x7F00);
}

// --- state changes ---------------------------------------------------------------

void ite6805_eq::iTE6805_EQ_chg(uint32_t state, int rx)
{
    // Each action may ask for the next state; they run one after the other.
    int next = int(state);
    // enter() returns -1 when the state needs nothing more, which ends the loop; otherwise its
    // result becomes the next state within the same call.
    while (next >= 0) {
        Receiver &e = rxs[rx];
        for (uint8_t &b : e.best)
            b = 0;
        // Once eqstate holds the keep state every requested change is dropped, even one to Off;
        // eqstate has to be set to another state first.
        if (data_[rx].eqstate == STATEEQ_KeepEQStateUntil5VOff)
            return;
        // eqstate is stored before the actions run, so a BitErr_Get during a check sees the
        // checking state and adds nothing to errorSum.
        data_[rx].eqstate = uint32_t(next);
        next = enter(uint32_t(next), rx);
    }
}

int ite6805_eq::enter(uint32_t state, int rx)
{
    Receiver &e = rxs[rx];
    switch (state) {
    case STATEEQ_Off:
        iTE6805_Reset_EQ(rx);
        return -1;
    case STATEEQ_Start:
        // Clocks above 1 GHz count as high rate even without HDMI 2.0; the flag sets or clears bit
        // 6 of analog register 0xA7.
        e.highRate = (drv_->iTE6805_Check_HDMI2(rx) || drv_->iTE6805_Check_TMDS_Bigger_Than_1G(rx)) ? 1 : 0;
        toAnalog(rx);
        drv_->set(0xA7, 0x40, e.highRate ? 0x40 : 0x00, rx);
        drv_->chgbank(0, rx);
        return -1;
    case STATEEQ_WaitResult:
        // Only the pass counter restarts here; iTE6805_EQ_fsm watches the interrupt flags while
        // waiting.
        e.waitCount = 0;
        return -1;
    case STATEEQ_ReadResult:
        return readResult(rx);
    case STATEEQ_CheckBitErr:
        return checkBitErr(rx);
    case STATEEQ_ManualTrial:
        return manualTrial(rx);
    case STATEEQ_EQDone:
        // Error sums restart when tuning completes, so they total only the samples taken in EQDone
        // since then.
        for (uint32_t &s : e.errorSum)
            s = 0;
        iTE6805_Report_EQ(rx);
        if (e.hdmi2)
            iTE6805_Report_Skew(rx);
        return -1;
    default:
        return -1;
    }
}

// irq6 goes straight to the bit-error check after reporting. With irq4 and rsSkew set this ends
// the skew round, so only the skew is reported. Otherwise, on the first HDMI 2.0 result
// (dfeRequest), the result flags decide between manual trials (saturated) and reading the DFE
// codes of all three channels.
int ite6805_eq::readResult(int rx)
{
    Receiver &e = rxs[rx];
    if (e.irq6) {
        iTE6805_Report_EQ(rx);
        return STATEEQ_CheckBitErr;
    }
    if (e.irq4) {
        if (e.rsSkew) {
            e.rsSkew = 0;
            iTE6805_Report_Skew(rx);
        } else {
            iTE6805_Report_EQ(rx);
            iTE6805_Report_Skew(rx);
            if (e.dfeRequest) {
                iTE6805_Set_EQResult_Flag(rx);
                e.dfeRequest = 0;
                toAnalog(rx);
                if (e.saturated) {
                    // A saturated result skips DFE: bit 6 of analog 0x22 is cleared and manual
                    // trials begin without reading any codes.
                    drv_->set(0x22, 0x40, 0x00, rx);
                    drv_->chgbank(0, rx);
                    return STATEEQ_ManualTrial;
                }
                for (int ch = 0; ch < 3; ++ch)
                    iTE6805_Get_DFE(ch, rx);
                toAnalog(rx);
                // Bit 6 of analog 0x22 is set only after the codes of every channel were read.
                drv_->set(0x22, 0x40, 0x40, rx);
                drv_->chgbank(0, rx);
            }
        }
    }
    return STATEEQ_CheckBitErr;
}

// Samples the counters under the current trial index; a full pass clears rsSkew and ends tuning in
// EQDone.
int ite6805_eq::checkBitErr(int rx)
{
    Receiver &e = rxs[rx];
    if (iTE6805_BitErr_Check(rx)) {
        e.rsSkew = 0;
        return STATEEQ_EQDone;
    }
    const uint8_t(&s)[3][2] = e.samples[e.trial];
    // All three high bytes zero means no counter reported valid.
    if (s[0][1] == 0 && s[1][1] == 0 && s[2][1] == 0) {
        // No counter is valid: adjust the clock-ratio setting and reset.
        toAnalog(rx);
        const uint8_t e5 = drv_->rd(0xE5, rx);
        // If bit 4 of analog 0xE5 is set, bits 2-4 are cleared; otherwise they become 0x10 on HDMI
        // 2.0 and 0x1C on HDMI 1.x. Successive failures therefore alternate the field between
        // cleared and set, each followed by an EQ reset.
        drv_->set(0xE5, 0x1C, (e5 & 0x10) ? 0x00 : e.hdmi2 ? 0x10 : 0x1C, rx);
        drv_->chgbank(0, rx);
        return STATEEQ_Off;
    }
    // During the skew round a failed check triggers skew EQ again and waits for its result.
    if (e.rsSkew) {
        iTE6805_Trigger_RSSKEW_EQ(rx);
        return STATEEQ_WaitResult;
    }
    return STATEEQ_ManualTrial;
}

// Trials 1-4 each write table[trial - 1] to every channel that has not passed, then check bit
// errors, storing samples under that trial index. After trial 4 the counter returns to 0 and the
// best value per channel is chosen.
int ite6805_eq::manualTrial(int rx)
{
    Receiver &e = rxs[rx];
    ++e.trial;
    if (e.trial < kTrials) {
        e.valueIndex = uint8_t(e.trial - 1);
        const uint8_t value = e.table[e.valueIndex];
        toAnalog(rx);
        // The same 0x2C/0x2D pair that Reset_EQ writes before the EQ registers.
        drv_->wr(0x2C, 0x00, rx);
        drv_->wr(0x2D, 0x07, rx);
        for (int ch = 0; ch < 3; ++ch) {
            if (e.passed[ch])
                continue;
            drv_->wr(kEqReg[ch], uint8_t(value | 0x80), rx);
            // DFE codes go with the value only on HDMI 2.0 and only when codes were read, that is,
            // when the result was not saturated.
            if (e.hdmi2 && !e.saturated)
                iTE6805_Set_DFE(value, ch, rx);
        }
        drv_->chgbank(0, rx);
        return STATEEQ_CheckBitErr;
    }
    e.trial = 0;
    chooseBest(rx);
    // HDMI 2.0 goes on with a skew round using the chosen values; HDMI 1.x writes them and checks
    // once more.
    if (e.hdmi2) {
        e.rsSkew = 1;
        iTE6805_Trigger_RSSKEW_EQ(rx);
        return STATEEQ_WaitResult;
    }
    toAnalog(rx);
    for (int ch = 0; ch < 3; ++ch)
        drv_->wr(kEqReg[ch], uint8_t(e.eqValue[ch] ^ 0x80), rx);
    drv_->chgbank(0, rx);
    // A failed recheck asks for ManualRetry, which the next pass turns into a fresh series of
    // trials starting at 1.
    return iTE6805_BitErr_Check_Again(rx) ? STATEEQ_EQDone : STATEEQ_ManualRetry;
}

// For each channel that has not passed, picks the table value of the trial (1-4) with the fewest
// valid errors. Counts 300, invalid, 12 and 40 give table[2]. With no valid sample the value is 0
// and the log shows 32767.
void ite6805_eq::chooseBest(int rx)
{
    Receiver &e = rxs[rx];
    for (int ch = 0; ch < 3; ++ch) {
        if (e.passed[ch])
            continue;
        int bestCount = 32767;
        uint8_t value = 0;
        for (int t = 1; t < kTrials; ++t) {
            const int n = sampleCount(e.samples[t][ch]);
            if (n >= 0 && n < bestCount) {
                bestCount = n;
                value = e.table[t - 1];
            }
        }
        e.eqValue[ch] = value;
        platform::LineLog::print("EQ CH%d best 0x%02X (%d errors)\n", ch, value, bestCount);
    }
}

// --- pass -------------------------------------------------------------------------

void ite6805_eq::iTE6805_EQ_fsm(int rx)
{
    Receiver &e = rxs[rx];
    iTE6805_DATA &d = data_[rx];
    // Only Start, WaitResult, ManualRetry and EQDone poll here; the other states move on inside
    // iTE6805_EQ_chg.
    switch (d.eqstate) {
    case STATEEQ_Start:
        // Start is retried pass after pass until the clock is valid.
        if (!drv_->iTE6805_Check_CLK_Vaild(rx))
            break;
        e.hdmi1 = 0;
        e.hdmi2 = 0;
        if (drv_->iTE6805_Check_HDMI2(rx)) {
            e.table = iTE6805_EQ_Table_Hdmi20;
            e.hdmi2 = 1;
            e.dfeRequest = 1;
            // An HDMI 2.0 link already free of bit errors skips equalisation.
            if (iTE6805_BitErr_Check(rx)) {
                iTE6805_EQ_chg(STATEEQ_EQDone, rx);
            } else {
                iTE6805_Trigger_SAREQ(rx);
                iTE6805_EQ_chg(STATEEQ_WaitResult, rx);
            }
        } else {
            e.table = iTE6805_EQ_Table_Hdmi10;
            e.hdmi1 = 1;
            iTE6805_Trigger_EQ(rx);
            iTE6805_EQ_chg(STATEEQ_WaitResult, rx);
        }
        break;
    case STATEEQ_WaitResult:
        // A result interrupt ends the wait. Otherwise up to kResultWaitPasses (31) passes are
        // counted, cut short by irq7 on HDMI 1.x or irq5 on HDMI 2.0. The result is then treated
        // as saturated and manual trials run.
        if (e.irq6 || e.irq4) {
            iTE6805_EQ_chg(STATEEQ_ReadResult, rx);
        } else if (e.waitCount < kResultWaitPasses && !(e.irq7 && e.hdmi1) && !(e.irq5 && e.hdmi2)) {
            ++e.waitCount;
        } else {
            e.waitCount = 0;
            e.irq7 = 0;
            e.irq5 = 0;
            // Marking the result saturated keeps the trials from writing DFE codes.
            e.saturated = 1;
            iTE6805_EQ_chg(STATEEQ_ManualTrial, rx);
        }
        break;
    case STATEEQ_ManualRetry:
        iTE6805_EQ_chg(STATEEQ_ManualTrial, rx);
        break;
    case STATEEQ_EQDone:
        // Errors are looked at only when doneCount is 0. HDMI 2.0 with stable video only samples,
        // adding to errorSum; any other link rechecks and starts over from Start when the recheck
        // fails.
        if (e.doneCount == 0) {
            if (e.hdmi2 && d.Flag_VidStable_Done)
                iTE6805_BitErr_Get(rx);
            else if (!iTE6805_BitErr_Check_Again(rx))
                iTE6805_EQ_chg(STATEEQ_Start, rx);
        }
        // doneCount runs from 0 to doneInterval, so a check comes every doneInterval + 1 passes.
        // The interval grows by one per check up to 32; after Reset_EQ set it to 32, that is every
        // 33 passes.
        if (e.doneCount != e.doneInterval) {
            ++e.doneCount;
        } else {
            if (e.doneInterval < 32)
                ++e.doneInterval;
            e.doneCount = 0;
        }
        break;
    default:
        break;
    }
    // Bank 0 is selected again whatever the state did.
    drv_->chgbank(0, rx);
}

// --- interrupts -------------------------------------------------------------------

void ite6805_eq::iTE6805_hdmirx_port0_EQ_irq(int rx)
{
    Receiver &e = rxs[rx];
    drv_->chgbank(0, rx);
    // Bits 4-7 of port 0's status register latch irq4-irq7. The register is written back without
    // bit 3.
    const uint8_t r = drv_->rd(0x07, rx);
    drv_->wr(0x07, uint8_t(r & ~0x08), rx);
    // With none of bits 4-7 set, no flag changes.
    if (!(r & 0xF0))
        return;
    if (r & 0x10)
        e.irq4 = 1;
    if (r & 0x20) {
        e.irq5 = 1;
        // irq5 reads the result registers at once, which recomputes saturated.
        iTE6805_Set_EQResult_Flag(rx);
    }
    if (r & 0x40)
        e.irq6 = 1;
    if (r & 0x80)
        e.irq7 = 1;
    // Any latched bit clears bit 2 of analog 0x22, the bit the triggers set to start EQ.
    for (int bit = 4; bit < 8; ++bit) {
        if (!(r & (1u << bit)))
            continue;
        toAnalog(rx);
        drv_->set(0x22, 0x04, 0x00, rx);
    }
    drv_->chgbank(0, rx);
}

void ite6805_eq::iTE6805_hdmirx_port1_EQ_irq(int rx)
{
    Receiver &e = rxs[rx];
    drv_->chgbank(0, rx);
    // Port 1 writes its status back unchanged and only ever sets flags. Unlike port 0, it reads no
    // result registers and leaves 0x22 alone.
    const uint8_t r = drv_->rd(0x0C, rx);
    drv_->wr(0x0C, r, rx);
    e.irq4 = e.irq4 || (r & 0x10);
    e.irq5 = e.irq5 || (r & 0x20);
    e.irq6 = e.irq6 || (r & 0x40);
    e.irq7 = e.irq7 || (r & 0x80);
}

// --- triggers and reset -----------------------------------------------------------

// The port's EQ reset pulse: interrupts cleared, 0x23 (port 1: 0x2B) to 0xB0
// for `ms` and back to 0xA0.
void ite6805_eq::portPulse(int rx, uint32_t ms)
{
    const bool p1 = data_[rx].port == 1;
    drv_->chgbank(0, rx);
    drv_->wr(p1 ? 0x0C : 0x07, 0xFF, rx);
    drv_->wr(p1 ? 0x2B : 0x23, 0xB0, rx);
    drv_->delay1ms(ms);
    drv_->wr(p1 ? 0x2B : 0x23, 0xA0, rx);
}

void ite6805_eq::iTE6805_Trigger_EQ(int rx)
{
    Receiver &e = rxs[rx];
    // Flags are cleared before triggering, so only interrupts raised by this run count.
    e.irq4 = e.irq5 = e.irq6 = e.irq7 = 0;
    portPulse(rx, 10);
    // Bit 0 of the port's status register (0x14; port 1: 0x17) picks the pair of values for 0x20
    // and 0x21.
    const uint8_t status = drv_->rd(data_[rx].port == 1 ? 0x17 : 0x14, rx);
    toAnalog(rx);
    if (status & 0x01) {
        drv_->wr(0x20, 0x36, rx);
        drv_->wr(0x21, 0x0E, rx);
    } else {
        drv_->wr(0x20, 0x1B, rx);
        drv_->wr(0x21, 0x03, rx);
    }
    // Clears 0x26-0x29, which includes the three channel EQ registers.
    for (uint8_t r = 0x26; r <= 0x29; ++r)
        drv_->wr(r, 0x00, rx);
    drv_->wr(0x22, 0x38, rx);
    // Bit 2 of 0x22 is pulsed for 1 ms to start the automatic EQ.
    drv_->set(0x22, 0x04, 0x04, rx);
    drv_->delay1ms(1);
    drv_->set(0x22, 0x04, 0x00, rx);
    drv_->chgbank(0, rx);
}

// Sets every EQ register to 0x1F, writes a block of fixed settings, and finally sets bit 2 of
// analog 0x22. That bit stays set until the port 0 EQ interrupt handler clears it.
void ite6805_eq::iTE6805_Trigger_SAREQ(int rx)
{
    Receiver &e = rxs[rx];
    e.irq4 = e.irq5 = e.irq6 = e.irq7 = 0;
    toAnalog(rx);
    drv_->wr(0x20, 0x1B, rx);
    drv_->wr(0x21, 0x03, rx);
    drv_->set(0x20, 0x80, 0x00, rx);
    drv_->wr(0x22, 0x00, rx);
    portPulse(rx, 10);
    // 0x3B is written in bank 4 for port 1 and bank 0 otherwise, as in iTE6805_BitErr_Get.
    drv_->chgbank(data_[rx].port == 1 ? 4 : 0, rx);
    drv_->wr(0x3B, 0x23, rx);
    toAnalog(rx);
    drv_->wr(0x26, 0x00, rx);
    for (int ch = 0; ch < 3; ++ch)
        drv_->wr(kEqReg[ch], 0x1F, rx);
    drv_->set(0x2C, 0xC0, 0xC0, rx);
    drv_->set(0x2D, 0xF0, 0x20, rx);
    drv_->set(0x2D, 0x07, 0x00, rx);
    const uint8_t rows[][2] = {{0x30, 0x8C}, {0x31, 0xB0}, {0x32, 0x43}, {0x33, 0x47},
                               {0x34, 0x4B}, {0x35, 0x53}};
    for (const auto &row : rows)
        drv_->wr(row[0], row[1], rx);
    drv_->set(0x36, 0xC0, 0x00, rx);
    drv_->wr(0x37, 0x0B, rx);
    drv_->wr(0x38, 0xF2, rx);
    drv_->wr(0x39, 0x0D, rx);
    drv_->set(0x4A, 0x80, 0x00, rx);
    drv_->set(0x4B, 0x80, 0x00, rx);
    drv_->set(0x54, 0x80, 0x80, rx);
    drv_->wr(0x55, 0x40, rx);
    drv_->set(0x22, 0x04, 0x04, rx);
    drv_->chgbank(0, rx);
}

// Starts the skew round from each channel's current eqValue with bit 7 set, plus its DFE codes
// unless the result was saturated. Bit 2 of 0x22 is cleared first and set again last.
void ite6805_eq::iTE6805_Trigger_RSSKEW_EQ(int rx)
{
    Receiver &e = rxs[rx];
    e.irq4 = e.irq5 = e.irq6 = e.irq7 = 0;
    toAnalog(rx);
    drv_->set(0x22, 0x04, 0x00, rx);
    for (int ch = 0; ch < 3; ++ch)
        drv_->wr(kEqReg[ch], uint8_t(e.eqValue[ch] ^ 0x80), rx);
    if (!e.saturated) {
        for (int ch = 0; ch < 3; ++ch)
            iTE6805_Set_DFE(e.eqValue[ch], ch, rx);
        drv_->set(0x4B, 0x80, 0x80, rx);
    }
    drv_->wr(0x2D, 0x00, rx);
    drv_->wr(0x30, 0x94, rx);
    drv_->wr(0x31, 0xB0, rx);
    drv_->set(0x37, 0x10, 0x10, rx);
    drv_->set(0x54, 0x80, 0x00, rx);
    drv_->set(0x22, 0x04, 0x04, rx);
    drv_->chgbank(0, rx);
}

// Leaves the receiver untuned: no channel passed, firstPass back to 0xFF, counters zero,
// doneInterval 32 and every EQ register 0x9F.
void ite6805_eq::iTE6805_Reset_EQ(int rx)
{
    Receiver &e = rxs[rx];
    for (int ch = 0; ch < 3; ++ch) {
        e.passed[ch] = 0;
        e.firstPass[ch] = 0xFF;
    }
    e.irq4 = e.irq5 = e.irq6 = e.irq7 = 0;
    e.rsSkew = 0;
    e.doneCount = 0;
    e.waitCount = 0;
    e.trial = 0;
    e.doneInterval = 32;
    toAnalog(rx);
    drv_->wr(0x2C, 0x00, rx);
    drv_->wr(0x2D, 0x07, rx);
    portPulse(rx, 1);
    toAnalog(rx);
    for (int ch = 0; ch < 3; ++ch)
        drv_->wr(kEqReg[ch], 0x9F, rx);
    drv_->wr(0x22, 0x00, rx);
    drv_->set(0x4B, 0x80, 0x00, rx);
    drv_->chgbank(0, rx);
}

// --- reports and DFE --------------------------------------------------------------

void ite6805_eq::iTE6805_Report_EQ(int rx)
{
    // Each channel's reported EQ (low 7 bits) goes to eqValue, which the skew trigger and the
    // manual recheck write back, and to data_[rx].eq.
    toAnalog(rx);
    for (int ch = 0; ch < 3; ++ch) {
        rxs[rx].eqValue[ch] = uint8_t(drv_->rd(kReportReg[ch], rx) & 0x7F);
        data_[rx].eq[ch] = rxs[rx].eqValue[ch];
    }
    drv_->chgbank(0, rx);
    platform::LineLog::print("EQ CH0=0x%02X CH1=0x%02X CH2=0x%02X\n", data_[rx].eq[0], data_[rx].eq[1],
                             data_[rx].eq[2]);
}

void ite6805_eq::iTE6805_Report_Skew(int rx)
{
    toAnalog(rx);
    // 0x74 is read once for all channels. Bits 6-7 of 0x37 then select each channel (0x00, 0x40,
    // 0x80) before its six registers 0x75-0x7A are read.
    const uint8_t skew = drv_->rd(0x74, rx);
    for (int ch = 0; ch < 3; ++ch) {
        drv_->set(0x37, 0xC0, uint8_t(ch * 0x40), rx);
        uint8_t v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = drv_->rd(uint8_t(0x75 + i), rx);
        platform::LineLog::print("Skew CH%d %02X: %02X %02X %02X %02X %02X %02X\n", ch, skew, v[0], v[1], v[2], v[3],
                                 v[4], v[5]);
    }
    drv_->chgbank(0, rx);
}

void ite6805_eq::iTE6805_Set_EQResult_Flag(int rx)
{
    Receiver &e = rxs[rx];
    // saturated is recomputed here: it is set when any channel's first 16-bit reading (0x63 low,
    // 0x64 high) equals 0x3FFF.
    e.saturated = 0;
    toAnalog(rx);
    for (int ch = 0; ch < 3; ++ch) {
        drv_->set(0x37, 0xC0, uint8_t(ch * 0x40), rx);
        e.result[ch][0] = uint16_t(drv_->rd(0x63, rx) | drv_->rd(0x64, rx) << 8);
        e.result[ch][1] = uint16_t(drv_->rd(0x6D, rx) | drv_->rd(0x6E, rx) << 8);
        if (e.result[ch][0] == 0x3FFF)
            e.saturated = 1;
    }
    drv_->chgbank(0, rx);
}

void ite6805_eq::dfeCodes(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t out[3])
{
    // Each code holds the sign of a minus the other reading plus half their distance, clipped at
    // the field's limit. Example: a = 100, b = 40 gives m1 = 30 and out[0] = 0x60 + 30 = 0x7E;
    // with b = 20, m1 = 40 > 31 and out[0] = 0x7F. out[0] stays within 0x40-0x7F, out[1] within
    // 0x20-0x3F and out[2] within 0x10-0x1F.
    const int m1 = std::abs(int(a) - int(b)) / 2;
    const int m2 = std::abs(int(a) - int(c)) / 2;
    const int m3 = std::abs(int(a) - int(d)) / 2;
    out[0] = m1 > 31 ? (a > b ? 0x7F : 0x5F) : uint8_t((a > b ? 0x60 : 0x40) + m1);
    out[1] = m2 > 15 ? (a > c ? 0x3F : 0x2F) : uint8_t((a > c ? 0x30 : 0x20) + m2);
    out[2] = m3 > 7 ? (a > d ? 0x1F : 0x17) : uint8_t((a > d ? 0x18 : 0x10) + m3);
}

void ite6805_eq::iTE6805_Get_DFE(int channel, int rx)
{
    Receiver &e = rxs[rx];
    // Nothing is read for a saturated result, so dfe keeps its earlier contents.
    if (e.saturated)
        return;
    toAnalog(rx);
    drv_->set(0x37, 0xC0, uint8_t(channel * 0x40), rx);
    (void)drv_->rd(kReportReg[channel], rx);
    // Bits 0-3 of 0x36 step through the 14 RS steps, so dfe[i] lines up with kRsValues[i] for
    // Set_DFE's lookup.
    for (int i = 0; i < 14; ++i) {
        drv_->set(0x36, 0x0F, uint8_t(i), rx);
        const uint8_t a = drv_->rd(0x5D, rx), b = drv_->rd(0x5E, rx), c = drv_->rd(0x5F, rx), d = drv_->rd(0x60, rx);
        dfeCodes(a, b, c, d, e.dfe[i][channel]);
    }
    drv_->chgbank(0, rx);
}

void ite6805_eq::iTE6805_Set_DFE(uint8_t value, int channel, int rx)
{
    // A value outside kRsValues uses step 4. The analog bank stays selected afterwards, and
    // callers switch back to bank 0.
    const uint8_t *codes = rxs[rx].dfe[iTE6805_Find_indexof_DEF(value)][channel];
    toAnalog(rx);
    for (int i = 0; i < 3; ++i)
        drv_->wr(uint8_t(kDfeReg[channel] + i), codes[i], rx);
}

// --- bit errors -------------------------------------------------------------------

void ite6805_eq::iTE6805_BitErr_Get(int rx)
{
    Receiver &e = rxs[rx];
    drv_->chgbank(data_[rx].port == 1 ? 4 : 0, rx);
    drv_->set(0x3B, 0x08, 0x08, rx);
    toAnalog(rx);
    drv_->set(0x55, 0x80, 0x00, rx);
    // 0x80 in 0xE9 starts the counters. After 100 ms each channel is selected through bits 5-6 of
    // 0xE9 (0x00, 0x20, 0x40) and its (low, high) pair is read into samples[trial].
    drv_->wr(0xE9, 0x80, rx);
    drv_->delay1ms(100);
    uint8_t(&s)[3][2] = e.samples[e.trial];
    for (int ch = 0; ch < 3; ++ch) {
        drv_->wr(0xE9, uint8_t(ch * 0x20), rx);
        s[ch][0] = drv_->rd(0xEA, rx);
        s[ch][1] = drv_->rd(0xEB, rx);
        // Counts are summed only in EQDone; an invalid counter adds 0.
        if (data_[rx].eqstate == STATEEQ_EQDone) {
            const int n = sampleCount(s[ch]);
            e.errorSum[ch] += uint32_t(n < 0 ? 0 : n);
        }
    }
    drv_->chgbank(0, rx);
}

bool ite6805_eq::iTE6805_BitErr_Check(int rx)
{
    Receiver &e = rxs[rx];
    iTE6805_BitErr_Get(rx);
    const uint8_t(&s)[3][2] = e.samples[e.trial];
    for (int ch = 0; ch < 3; ++ch)
        if (s[ch][1] == 0x80 && s[ch][0] < kPassLimit)
            e.passed[ch] = 1;
    // With all three passed, bit 3 of analog 0x22 is cleared and 0xF0 is written to both ports'
    // status registers before success is returned.
    if (e.passed[0] && e.passed[1] && e.passed[2]) {
        toAnalog(rx);
        drv_->set(0x22, 0x08, 0x00, rx);
        drv_->chgbank(0, rx);
        drv_->wr(0x07, 0xF0, rx);
        drv_->wr(0x0C, 0xF0, rx);
        return true;
    }
    if (e.passed[0] && e.passed[1] && e.firstPass[0] == 0xFF)
        e.firstPass[0] = e.trial;
    if (e.passed[1] && e.firstPass[1] == 0xFF)
        e.firstPass[1] = e.trial;
    if (e.passed[2] && e.firstPass[2] == 0xFF)
        e.firstPass[2] = e.trial;
    // If neither CH1 nor CH2 has passed yet, the parity-error check decides instead.
    if (e.firstPass[1] == 0xFF && e.firstPass[2] == 0xFF)
        return iTE6805_BitErr_Check_For_Parity_Error(rx);
    return false;
}

bool ite6805_eq::iTE6805_BitErr_Check_For_Parity_Error(int rx)
{
    const bool p1 = data_[rx].port == 1;
    drv_->chgbank(0, rx);
    // Passes only when the port registers read 0xBF and have bits 3-5 set, both error registers
    // read 0 after 0xFF is written to them, and SCDT is present.
    if (drv_->rd(p1 ? 0x16 : 0x13, rx) != 0xBF)
        return false;
    if ((drv_->rd(p1 ? 0x17 : 0x14, rx) & 0x38) != 0x38)
        return false;
    drv_->chgbank(p1 ? 4 : 0, rx);
    drv_->wr(0xB9, 0xFF, rx);
    drv_->wr(0xBE, 0xFF, rx);
    const bool clean = drv_->rd(0xB9, rx) == 0 && drv_->rd(0xBE, rx) == 0;
    drv_->chgbank(0, rx);
    return clean && drv_->iTE6805_Check_SCDT(rx);
}

bool ite6805_eq::iTE6805_BitErr_Check_Again(int rx)
{
    Receiver &e = rxs[rx];
    iTE6805_BitErr_Get(rx);
    const uint8_t(&s)[3][2] = e.samples[e.trial];
    bool allGood = true;
    for (int ch = 0; ch < 3; ++ch) {
        // The limit here is kRecheckLimit (241), so a low byte of 240 passes a recheck but not a
        // first check. A failing channel loses its passed mark.
        const bool good = s[ch][1] == 0x80 && s[ch][0] < kRecheckLimit;
        if (!good) {
            e.passed[ch] = 0;
            allGood = false;
        }
    }
    const bool anyPassed = e.passed[0] || e.passed[1] || e.passed[2];
    // If no channel remains passed, the parity check decides instead of the counters.
    if (!anyPassed)
        return iTE6805_BitErr_Check_For_Parity_Error(rx);
    return allGood;
}
