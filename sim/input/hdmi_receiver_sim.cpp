/*
 * Models the receiver's four register banks over I2C and fills the registers the chip drives, in
 * banks 0 and 2, from a Signal description. The bank is chosen by register 0x0F, which is mirrored
 * into every bank. Writes go through writeRegLocked, which counts them, clears bank 0's latches by
 * write-one-to-clear and ignores its read-only registers. setSignal rewrites status and timing
 * through applyLocked and then raises latch bits for what changed. Error registers are filled only
 * when a bank 0 read covers them. Every public entry takes the single mutex, and the Locked
 * helpers expect it held.
 */
#include "sim/input/hdmi_receiver_sim.h"

namespace sim {

namespace {

// Identity bytes returned at registers 0-3 of every bank, whatever the banks hold.
constexpr uint8_t kId[4] = {0x54, 0x49, 0x02, 0x68};

// Bank 0 interrupt latches: the model sets their bits and writing 1s clears them.
bool latchRegister(uint8_t r) { return (r >= 0x05 && r <= 0x09) || r == 0xD0; }

// Registers the chip itself drives in bank 0: identity, status, timing,
// audio status, the measured channel amplitudes; writes to them change
// nothing.
bool readOnly(uint8_t r)
{
    return r <= 0x03 || r == 0x0A || r == 0x0B || r == 0x0C || r == 0x13 || (r >= 0x99 && r <= 0xA8 && r != 0x9B) ||
           r == 0xAA || r == 0xAE || (r >= 0xD1 && r <= 0xD6);
}

} // namespace

HdmiReceiverSim::Signal HdmiReceiverSim::signalOf(const Scenario::InputTiming &in)
{
    Signal s;
    s.fiveVolt = in.present;
    // With 5 V present but fiveVoltOnly set, or with any size or refresh not positive, the Signal
    // has 5 V and no picture.
    if (!in.present || in.fiveVoltOnly || in.width <= 0 || in.height <= 0 || in.refresh <= 0)
        return s;
    s.picture = true;
    s.dvi = in.dvi;
    s.colour = uint8_t(in.colour & 3);
    s.vic = uint8_t(in.vic);
    // A negative value means no 3D and becomes 0xFF, which applyLocked reads as no vendor
    // infoframe.
    s.structure3D = in.structure3D < 0 ? 0xFF : uint8_t(in.structure3D);
    s.interlaced = in.interlaced;
    s.hActive = uint16_t(in.width);
    // The blanking is fixed at 280 pixels and 45 lines. For 1920x1080 at 60 Hz progressive: vTotal
    // 1125, vBack 1125-1080-4-5 = 36, pixel clock 2200*1125*60/1000 = 148500 kHz. The same height
    // interlaced gives vTotal 562, vActive 540 and vBack 15.
    s.hFront = 88, s.hSync = 44, s.hBack = 148;
    const int vTotal = in.interlaced ? (in.height + 45) / 2 : in.height + 45;
    s.vActive = uint16_t(in.interlaced ? in.height / 2 : in.height);
    s.vFront = in.interlaced ? 2 : 4;
    s.vSync = 5;
    s.vBack = uint16_t(vTotal - s.vActive - s.vFront - s.vSync);
    s.pixelKHz = uint32_t(uint64_t(in.width + 280) * uint64_t(vTotal) * uint64_t(in.refresh) / 1000u);
    return s;
}

bool HdmiReceiverSim::write(const uint8_t *bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_ || length == 0)
        return false;
    pointer_ = bytes[0];
    // Data bytes go to consecutive registers from the address byte. pointer_ stays at the address
    // byte, so a later read starts there. An empty write is not acknowledged.
    for (size_t i = 1; i < length; ++i)
        writeRegLocked(uint8_t(pointer_ + i - 1), bytes[i]);
    return true;
}

void HdmiReceiverSim::writeRegLocked(uint8_t r, uint8_t value)
{
    // The bank is read again for every register store, so a 0x0F byte inside a multi-byte write
    // switches the bank for the bytes after it.
    const int bank = regs_[0][0x0F] & 3;
    if (r == 0x0F) {
        for (auto &b : regs_)
            b[0x0F] = value;
        // Bank-select writes are counted under bank 0 whatever bank was active.
        ++writes_[0][0x0F];
        return;
    }
    ++writes_[bank][r];
    if (bank == 0 && latchRegister(r)) {
        regs_[0][r] &= uint8_t(~value);
        return;
    }
    if (bank == 0 && readOnly(r))
        return;
    // A hot-plug drop is counted each time bits 0-1 of bank 1 0xB0 leave the both-set state.
    if (bank == 1 && r == 0xB0 && (regs_[1][0xB0] & 3) == 3 && (value & 3) != 3)
        ++hotPlugDrops_;
    // Clearing bank 1 0xD0 bit 0 after it was set stores oscillatorKHz_ times 10 as a 24-bit value
    // in 0xD1-0xD3: 27000 gives 270000 = 0x041EB0.
    if (bank == 1 && r == 0xD0 && (regs_[1][0xD0] & 0x01) && !(value & 0x01)) {
        const uint32_t cycles = oscillatorKHz_ * 10u;
        regs_[1][0xD1] = uint8_t(cycles);
        regs_[1][0xD2] = uint8_t(cycles >> 8);
        regs_[1][0xD3] = uint8_t(cycles >> 16);
    }
    regs_[bank][r] = value;
    if (bank == 0 && r == 0x10 && (value & 0x08))
        applyLocked(signal_, true);  // logic reset: the events come again
}

bool HdmiReceiverSim::read(uint8_t *out, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    const int bank = regs_[0][0x0F] & 3;
    // Error counters are refreshed only by bank 0 reads that cover them.
    if (bank == 0)
        countErrorsLocked(pointer_, length);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t r = uint8_t(pointer_ + i);
        // Registers 0-3 always read the identity and 0x0F the shared bank select; the rest comes
        // from the selected bank. The pointer does not advance.
        out[i] = (r <= 0x03) ? kId[r] : r == 0x0F ? regs_[0][0x0F] : regs_[bank][r];
    }
    return true;
}

void HdmiReceiverSim::countErrorsLocked(uint8_t first, size_t length)
{
    const auto covers = [first, length](uint8_t r) { return r >= first && size_t(r - first) < length; };
    // While ECC errors are on and a picture is present, every covering read sets bank 0 0x05 bit
    // 6, which then stays until cleared.
    if (eccErrors_ && signal_.picture && covers(0x05))
        regs_[0][0x05] |= 0x40;
    if (!signal_.picture)
        return;
    for (uint8_t r = 0xB3; r <= 0xB6; ++r) {
        if (covers(r))
            regs_[0][r] = errorCount_;
    }
    // 0xB2 keeps its low six bits; bit 6 says errors were counted and bit 7 says the count is 255.
    if (covers(0xB2))
        regs_[0][0xB2] = uint8_t((regs_[0][0xB2] & 0x3F) | (errorCount_ ? 0x40 : 0) | (errorCount_ == 255 ? 0x80 : 0));
}

void HdmiReceiverSim::setLinkErrors(bool eccErrors, uint8_t errorCount)
{
    std::lock_guard<std::mutex> lock(mutex_);
    eccErrors_ = eccErrors;
    errorCount_ = errorCount;
}

void HdmiReceiverSim::setOscillatorKHz(uint32_t khz)
{
    std::lock_guard<std::mutex> lock(mutex_);
    oscillatorKHz_ = khz;
}

void HdmiReceiverSim::setSignal(const Signal &s)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Signal before = signal_;
    signal_ = s;
    // Without 5 V there is no picture, whatever the caller passed.
    if (!signal_.fiveVolt)
        signal_.picture = false;
    const bool fiveChanged = before.fiveVolt != signal_.fiveVolt;
    // A mode change counts only between two pictures; a picture appearing or going is already a
    // sync change.
    const bool modeChanged = before.picture && signal_.picture &&
                             (before.hActive != signal_.hActive || before.vActive != signal_.vActive ||
                              before.pixelKHz != signal_.pixelKHz || before.interlaced != signal_.interlaced);
    // A new mode loses sync for a moment: the sync event comes again.
    const bool syncChanged = before.picture != signal_.picture || modeChanged;
    // Registers are rewritten without events, and only the latches below are raised, for what
    // changed.
    applyLocked(signal_, false);
    if (fiveChanged)
        regs_[0][0x05] |= 0x01;
    if (syncChanged)
        regs_[0][0x07] |= 0x02;
    // The infoframe latch fires for a picture on a colour or VIC change or any sync change. The 3D
    // latch fires on every call with a 3D picture, changed or not.
    if (signal_.picture && (before.colour != signal_.colour || before.vic != signal_.vic || syncChanged))
        regs_[0][0x09] |= 0x01;
    if (signal_.picture && signal_.structure3D != 0xFF)
        regs_[0][0x08] |= 0x04;
}

void HdmiReceiverSim::applyLocked(const Signal &s, bool events)
{
    uint8_t *b0 = regs_[0];
    uint8_t *b2 = regs_[2];
    b0[0x0A] = uint8_t((s.fiveVolt ? 0x01 : 0) | (s.picture ? 0x88 : 0));
    b0[0x0B] = 0;
    b0[0x13] = uint8_t(s.picture && !s.dvi ? 0x02 : 0);
    const uint32_t hTotal = s.picture ? uint32_t(s.hActive) + s.hFront + s.hSync + s.hBack : 0;
    const uint32_t vTotal = s.picture ? uint32_t(s.vActive) + s.vFront + s.vSync + s.vBack : 0;
    const uint32_t hActive = s.picture ? s.hActive : 0, vActive = s.picture ? s.vActive : 0;
    // 0x9A: 31620 / count / 10 gives the clock in MHz.
    const uint32_t khz = s.picture ? s.pixelKHz : 0;
    // Rounded 3162000 / kHz: 148500 kHz gives (3162000+74250)/148500 = 21, and clocks below about
    // 12.4 MHz saturate at 255.
    const uint32_t count = khz ? (3162000u + khz / 2) / khz : 0;
    b0[0x9A] = uint8_t(count > 255 ? 255 : count);
    b0[0x99] = uint8_t(s.picture && s.interlaced ? 0x02 : 0);
    b0[0x9C] = uint8_t(hTotal);
    b0[0x9D] = uint8_t((hTotal >> 8) & 0x3F);
    b0[0x9E] = uint8_t(hActive);
    b0[0x9F] = uint8_t((hActive >> 8) & 0x3F);
    b0[0xA0] = uint8_t(s.picture ? s.hSync : 0);
    // 0xA1 packs bit 8 of the sync width into bit 0 and bits 8-11 of the front porch into its high
    // nibble.
    b0[0xA1] = uint8_t(s.picture ? (((s.hSync >> 8) & 0x01) | ((s.hFront >> 4) & 0xF0)) : 0);
    b0[0xA2] = uint8_t(s.picture ? s.hFront : 0);
    b0[0xA3] = uint8_t(vTotal);
    // For 1080 lines with vTotal 1125 (0x465): vActive 0x438 gives 0xA4 = 0x84 and 0xA5 = 0x43.
    b0[0xA4] = uint8_t(((vTotal >> 8) & 0x0F) | ((vActive & 0x0F) << 4));
    b0[0xA5] = uint8_t(vActive >> 4);
    b0[0xA6] = uint8_t(s.picture ? (s.vSync & 0x1F) : 0);
    b0[0xA7] = uint8_t(s.picture ? (s.vFront & 0x3F) : 0);
    b0[0xA8] = uint8_t(s.picture ? 0x0C : 0);
    b0[0xAA] = uint8_t(s.picture && !s.dvi ? 0x82 : 0);  // 2-channel audio present
    b0[0xAE] = uint8_t(s.picture && !s.dvi ? 0x02 : 0);  // 48 kHz
    b2[0x14] = uint8_t(s.picture ? 0x82 : 0);
    b2[0x15] = uint8_t(s.picture ? (s.colour & 3) << 5 : 0);
    b2[0x18] = uint8_t(s.picture ? s.vic : 0);
    // The pixel clock in kHz is spread over three bytes: bits 0-3 in 0xC0's high nibble, bits 4-11
    // in 0xC2 and bits 12-19 in 0xC1.
    b2[0xC0] = uint8_t((khz & 0x0F) << 4);
    b2[0xC2] = uint8_t(khz >> 4);
    b2[0xC1] = uint8_t(khz >> 12);
    const bool vsif = s.picture && s.structure3D != 0xFF;
    // The 3D structure goes into the high nibble of the ninth byte; all eleven bytes are zeroed
    // when there is no 3D picture.
    const uint8_t vs[11] = {0x81, 0x01, 0x06, 0x00, 0x03, 0x0C, 0x00, 0x40, uint8_t(s.structure3D << 4), 0, 0};
    for (int i = 0; i < 11; ++i)
        b2[0x24 + i] = vsif ? vs[i] : 0;
    // Only the logic reset passes events as true, which raises the 5 V and sync latches again for
    // the current signal.
    if (events) {
        if (s.fiveVolt)
            b0[0x05] |= 0x01;
        if (s.picture)
            b0[0x07] |= 0x02;
    }
}

HdmiReceiverSim::Signal HdmiReceiverSim::signal() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return signal_;
}

void HdmiReceiverSim::setAbsent(bool absent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    absent_ = absent;
}

bool HdmiReceiverSim::absent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return absent_;
}

uint8_t HdmiReceiverSim::reg(int bank, uint8_t r) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The bank index is masked to 0-3.
    return regs_[bank & 3][r];
}

void HdmiReceiverSim::setReg(int bank, uint8_t r, uint8_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    regs_[bank & 3][r] = value;
}

void HdmiReceiverSim::latch(uint8_t r, uint8_t bits)
{
    std::lock_guard<std::mutex> lock(mutex_);
    regs_[0][r] |= bits;
}

void HdmiReceiverSim::measureAmplitudes(int port, const uint8_t (&amplitude)[3])
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Port 0 fills 0xD1-0xD3 and raises 0xD0 bit 4; any other port fills 0xD4-0xD6 and raises bit
    // 6. Each value has bit 7 set and keeps six amplitude bits.
    const uint8_t first = port ? 0xD4 : 0xD1;
    for (int ch = 0; ch < 3; ++ch)
        regs_[0][first + ch] = uint8_t(0x80 | (amplitude[ch] & 0x3F));
    regs_[0][0xD0] |= port ? 0x40 : 0x10;
}

uint8_t HdmiReceiverSim::hotPlug() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return regs_[1][0xB0] & 0x03;
}

int HdmiReceiverSim::hotPlugDrops() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hotPlugDrops_;
}

int HdmiReceiverSim::writesTo(int bank, uint8_t r) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_[bank & 3][r];
}

} // namespace sim
