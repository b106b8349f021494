/*
 * Simulates one receiver chip as eight 256-byte register banks with per-byte side effects. onWrite
 * logs each write, switches banks on 0x0F, protects the identity, clears write-one latches and
 * runs the calibration, key and factory-readback sequences. read counts down the scripted ECC,
 * deskew and SCDT events and builds bit-error counts. setSource turns a resolution into timing,
 * pixel-clock count and status, pushing them through setReg, which raises the matching interrupts.
 * setSource, dropScdt and hardReset take mutex_ several times, so they must be called without it
 * held.
 */
#include "sim/input/vbo_receiver_sim.h"

#include <array>
#include <utility>

namespace sim {

namespace {
constexpr uint8_t kVboIdentity[4] = {0x54, 0x49, 0x05, 0x68};
constexpr size_t kVboLogCapacity = 16384;

bool secondLayout(uint8_t chipId) { return chipId == 0x10 || chipId == 0xE0; }

// Bank 0 interrupt latches: a written 1 clears the bit.
bool latch(uint8_t r)
{
    switch (r) {
    case 0x05: case 0x06: case 0x07: case 0x08: case 0x0C: case 0x09: case 0x0A: case 0x0B: case 0x0D: case 0x0E:
    case 0x10: case 0x11: case 0x12: case 0x1D: case 0xD4: case 0xD5:
        return true;
    default:
        return false;
    }
}

// Parity error latches of port 0 (bank 0) and port 1 (bank 4).
bool parityLatch(int bank, uint8_t r) { return (bank == 0 || bank == 4) && (r == 0xB9 || r == 0xBE); }
}

// The ChipID is stored before powerOn because powerOn keeps whatever is at bank 0 0x04.
VboReceiverSim::VboReceiverSim(uint8_t chipId)
{
    regs_[0][0x04] = chipId;
    powerOn();
}

// The registers at power-on (mutex_ held or not yet shared).
void VboReceiverSim::powerOn()
{
    const uint8_t chipId = regs_[0][0x04];
    // factory_, the knobs, the bit-error counter, the write log and lastSource_ are not touched
    // here.
    for (auto &bank : regs_)
        for (uint8_t &r : bank)
            r = 0;
    for (int i = 0; i < 4; ++i)
        regs_[0][i] = kVboIdentity[i];
    regs_[0][0x04] = chipId;
    regs_[5][0xDB] = 0x10;  // transmitter clock stable
    bankSel_ = 0;
    pointer_ = 0;
    keyStep_ = 0;
    scdtReturn_ = 0;
}

void VboReceiverSim::hardReset()
{
    std::array<int, 7> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        powerOn();
        ++resets_;
        // The source is copied and lastSource_ reset to its sentinel so that the replay below
        // passes setSource's duplicate check. The lock is released first because setSource locks
        // mutex_ itself.
        source = lastSource_;
        lastSource_ = {{-1, 0, 0, 0, 0, 0, 0}};
    }
    // The chip measures its source again, with no interrupt configured.
    if (source[0] >= 0)
        setSource(source[0] != 0, source[1], source[2], source[3], source[4] != 0, source[5], source[6] != 0);
    std::lock_guard<std::mutex> lock(mutex_);
    // The replay raised 5 V and SCDT latches through setReg and may have armed the SCDT countdown,
    // so all latches and scdtReturn_ are cleared again.
    for (int r = 0; r < 256; ++r)
        if (latch(uint8_t(r)))
            regs_[0][r] = 0;
    scdtReturn_ = 0;
}

int VboReceiverSim::resets() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return resets_;
}

uint8_t *VboReceiverSim::cell(uint8_t r)
{
    return &regs_[bankSel_ & 7][r];
}

void VboReceiverSim::onWrite(uint8_t r, uint8_t value)
{
    // The bank is sampled before handling, so a 0x0F write is logged under the old bank. 0x0F is
    // never stored in regs_, and reads of it return bankSel_.
    const int bank = bankSel_ & 7;
    if (writes_.size() >= kVboLogCapacity)
        writes_.erase(writes_.begin(), writes_.begin() + kVboLogCapacity / 2);
    writes_.push_back({bank, r, value});
    if (r == 0x0F) {
        bankSel_ = value;
        return;
    }
    if (bank == 0 && r <= 0x04)
        return;  // identity
    if (bank == 0 && latch(r)) {
        // Write-one-to-clear: writing 0x01 to a latch holding 0x21 leaves 0x20.
        regs_[0][r] = uint8_t(regs_[0][r] & ~value);
        return;
    }
    if (parityLatch(bank, r)) {
        // With the port's parity fault on, bit 0 comes back right after being cleared.
        regs_[bank][r] = uint8_t((regs_[bank][r] & ~value) | (parityErrors_[bank == 4 ? 1 : 0] ? 0x01 : 0x00));
        return;
    }
    regs_[bank][r] = value;
    // Starting the offset calibration of a port finishes it at once.
    if ((bank == 3 || bank == 7) && r == 0x3A && (value & 0x80) && !caofStuck_)
        regs_[0][bank == 3 ? 0x08 : 0x0D] |= 0x10;
    if (bank == 0 && r == 0xF8) {
        // 0xC3 starts the key and 0xA5 right after it completes it; any other value written to
        // 0xF8 starts over. Writes to other registers in between leave the step alone.
        keyStep_ = value == 0xC3 ? 1 : (keyStep_ == 1 && value == 0xA5) ? 2 : 0;
        regs_[1][0x60] = keyStep_ == 2 ? 0x19 : 0x00;
    }
    if (bank == 1 && r == 0x54 && value == 0x04) {
        // The key has the selector in the high byte and the address in the low byte, as in
        // setFactory. An unknown pair reads back 0, 0.
        const auto it = factory_.find(uint16_t(regs_[1][0x50] << 8 | regs_[1][0x51]));
        regs_[1][0x61] = it == factory_.end() ? 0 : it->second.first;
        regs_[1][0x62] = it == factory_.end() ? 0 : it->second.second;
    }
}

bool VboReceiverSim::write(const uint8_t *bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    if (length == 0)
        return true;
    storeAtPointer(pointer_, bytes, length, [this](uint8_t r, uint8_t value) { onWrite(r, value); });
    return true;
}

bool VboReceiverSim::read(uint8_t *out, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    if ((bankSel_ & 7) == 0 && pointer_ == 0 && length >= 4)
        ++identityReads_;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t r = pointer_++;
        // Each look at 0x05 re-raises the error bit while the count lasts, so clearing it does not
        // stick until the count is used up.
        if (r == 0x05 && (bankSel_ & 7) == 0) {
            if (eccLeft_ > 0 && eccLeft_--)
                regs_[0][0x05] |= 0x20;
            if (deskewLeft_ > 0 && deskewLeft_--)
                regs_[0][0x05] |= 0x40;
        }
        // With scdtReturn_ at 3, the first two reads of 0x19 return 0. The third sets 0x82 before
        // the byte is taken, so it already reads SCDT on, with the 0x10 latch raised.
        if (r == 0x19 && (bankSel_ & 7) == 0 && scdtReturn_ && --scdtReturn_ == 0) {
            regs_[0][0x19] = 0x82;
            regs_[0][0x10] |= 0x02;
        }
        const int bank = bankSel_ & 7;
        if ((bank == 3 || bank == 7) && (r == 0xEA || r == 0xEB))
            out[i] = bitErrorByte(r);
        else
            out[i] = r == 0x0F ? bankSel_ : *cell(r);
    }
    return true;
}

uint8_t VboReceiverSim::bitErrorByte(uint8_t r)
{
    const uint8_t *analog = regs_[bankSel_ & 7];
    // The callback below runs with mutex_ held, so it must not call back into this object. Channel
    // 3 has no counter and reads 0.
    const int channel = (analog[0xE9] >> 5) & 3;
    if (channel > 2)
        return 0;
    const int count = bitErrors_ ? bitErrors_(channel, uint8_t(analog[0x27 + channel] & 0x7F)) : 0;
    if (count < 0)
        return 0;
    // A count of 0x1234 reads as 0xEA = 0x34 and 0xEB = 0x92 (bit 7 valid). A negative count reads
    // 0 in both, without the valid bit, and counts above 0x7FFF saturate.
    const int clipped = count > 0x7FFF ? 0x7FFF : count;
    return r == 0xEA ? uint8_t(clipped) : uint8_t(0x80 | (clipped >> 8));
}

void VboReceiverSim::setBitErrors(BitErrors counter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bitErrors_ = std::move(counter);
}

uint8_t VboReceiverSim::reg(int bank, uint8_t r) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return r == 0x0F ? bankSel_ : regs_[bank & 7][r];
}

void VboReceiverSim::setReg(int bank, uint8_t r, uint8_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (r == 0x0F) {
        bankSel_ = value;
        return;
    }
    // setReg bypasses onWrite: there is no log entry, no identity protection and no
    // write-one-to-clear.
    uint8_t &cell = regs_[bank & 7][r];
    // Interrupts follow changes only. Setting 0x19 from 0x00 to 0x82 flips bit 7 and latches 0x10
    // bit 1; setting 0x82 again does not.
    const uint8_t changed = uint8_t(cell ^ value);
    cell = value;
    if ((bank & 7) != 0)
        return;
    // Status changes raise their interrupts: 5 V of port 0/1, SCDT.
    if (r == 0x13 && (changed & 0x01))
        regs_[0][0x05] |= 0x01;
    if (r == 0x16 && (changed & 0x01))
        regs_[0][0x0A] |= 0x01;
    if (r == 0x19 && (changed & 0x80))
        regs_[0][0x10] |= 0x02;
}

void VboReceiverSim::setFactory(uint8_t selector, uint8_t address, uint8_t first, uint8_t second)
{
    std::lock_guard<std::mutex> lock(mutex_);
    factory_[uint16_t(selector << 8 | address)] = {first, second};
}

void VboReceiverSim::setTiming(const Timing &t)
{
    std::lock_guard<std::mutex> lock(mutex_);
    uint8_t *b = regs_[0];
    // Each 14-bit value is split into a low byte and bits 0-5 of the next register.
    auto put14 = [b](uint8_t lo, uint16_t v) {
        b[lo] = uint8_t(v);
        b[lo + 1] = uint8_t((v >> 8) & 0x3F);
    };
    b[0x98] = uint8_t((b[0x98] & ~0x02) | (t.interlaced ? 0x02 : 0));
    put14(0x9B, t.hTotal);
    put14(0x9D, t.hActive);
    if (!secondLayout(b[0x04])) {
        // In this layout the low bytes of hSync and hFront sit apart. 0xA1 packs hFront bits 8-11
        // into its high nibble and hSync bit 8 into bit 0, and 0xA8 does the same for the vertical
        // values.
        b[0x9F] = uint8_t(t.hSync);
        b[0xA0] = uint8_t(t.hFront);
        b[0xA1] = uint8_t(((t.hFront >> 4) & 0xF0) | ((t.hSync >> 8) & 0x01));
        put14(0xA2, t.vTotal);
        put14(0xA4, t.vActive);
        b[0xA6] = uint8_t(t.vSync);
        b[0xA7] = uint8_t(t.vFront);
        b[0xA8] = uint8_t(((t.vFront >> 4) & 0xF0) | ((t.vSync >> 8) & 0x01));
    } else {
        put14(0x9F, t.hSync);
        put14(0xA1, t.hFront);
        put14(0xA3, t.vTotal);
        put14(0xA5, t.vActive);
        put14(0xA7, t.vSync);
        b[0xA9] = uint8_t(t.vFront);
        b[0xAB] = uint8_t((t.vFront >> 8) & 0x3F);
    }
}

void VboReceiverSim::setSource(bool present, int width, int height, int refresh, bool interlaced, int colour,
                               bool hdmi20)
{
    // The factory pair is installed before the duplicate check, so it is present even when the
    // source is unchanged. 20000 kHz gives 0x20, 0x4E at 0xB0 and 0x00 at 0xB1.
    setFactory(0x00, 0xB0, uint8_t(kBoardRclk), uint8_t(kBoardRclk >> 8));
    setFactory(0x00, 0xB1, uint8_t(kBoardRclk >> 16), 0x00);
    const std::array<int, 7> source{{present ? 1 : 0, width, height, refresh, interlaced ? 1 : 0, colour, hdmi20}};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (source == lastSource_)
            return;
        lastSource_ = source;
    }
    // Clearing SCDT and 5 V through setReg raises their interrupts only if they were on.
    if (!present || width <= 0 || height <= 0 || refresh <= 0 || width > 8000 || height > 8000 || refresh > 240) {
        setReg(0, 0x19, 0x00);
        setReg(0, 0x13, 0x00);
        return;
    }
    const int lines = interlaced ? height / 2 : height;
    const int vTotal = interlaced ? (height + 45) / 2 : height + 45;
    // 4:2:0 carries two pixels per clock: half the horizontal values.
    const int h = colour == 3 ? 2 : 1;
    Timing t{uint16_t(width / h),   uint16_t((width + 280) / h), uint16_t(88 / h), uint16_t(44 / h), uint16_t(lines),
             uint16_t(vTotal), 4, 5, interlaced};
    setTiming(t);
    // The count of one sample: 512 reference periods per pixel-clock period.
    const uint64_t pclkKhz = uint64_t((width + 280) / h) * uint64_t(vTotal) * uint64_t(refresh) / 1000;
    const uint64_t count = pclkKhz ? (512ull * kBoardRclk + pclkKhz / 2) / pclkKhz : 0;
    setPclkCount(uint16_t(count > 1023 ? 1023 : count));
    setReg(2, 0x15, uint8_t((colour & 3) << 5));
    setReg(2, 0x18, 0x10);
    setReg(0, 0x14, uint8_t(0x38 | (hdmi20 ? 0x41 : 0x00)));
    setReg(0, 0xB1, 0x81);
    setReg(0, 0xAA, 0x60);
    // Whether SCDT was already on decides between switching it on now and dropping it for a
    // delayed return.
    const bool wasOn = reg(0, 0x19) & 0x80;
    setReg(0, 0x13, 0x1B);
    if (!wasOn) {
        setReg(0, 0x19, 0x82);
        return;
    }
    // A new timing: the link drops and is back on the third look at it.
    setReg(0, 0x19, 0x00);
    std::lock_guard<std::mutex> lock(mutex_);
    scdtReturn_ = 3;
}

void VboReceiverSim::eccStorm(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    eccLeft_ = count;
}

void VboReceiverSim::deskewErrors(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    deskewLeft_ = count;
}

void VboReceiverSim::dropScdt()
{
    // With SCDT already off this does nothing, so any countdown in progress is left as it is.
    if (!(reg(0, 0x19) & 0x80))
        return;
    setReg(0, 0x19, 0x00);
    std::lock_guard<std::mutex> lock(mutex_);
    scdtReturn_ = 3;
}

void VboReceiverSim::setPclkCount(uint16_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    regs_[0][0x99] = uint8_t(count);
    // Bits 8-9 go into 0x9A bits 0-1 and the rest of 0x9A is kept: 1023 stores 0xFF and 0x03.
    regs_[0][0x9A] = uint8_t((regs_[0][0x9A] & ~0x03) | ((count >> 8) & 0x03));
}

void VboReceiverSim::raise(uint8_t r, uint8_t bits)
{
    std::lock_guard<std::mutex> lock(mutex_);
    regs_[0][r] |= bits;
}

void VboReceiverSim::setParityErrors(int port, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    parityErrors_[port == 1 ? 1 : 0] = on;
}

void VboReceiverSim::setCaofStuck(bool stuck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    caofStuck_ = stuck;
}

void VboReceiverSim::setAbsent(bool absent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    absent_ = absent;
}

int VboReceiverSim::identityReads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return identityReads_;
}

std::vector<VboReceiverSim::Write> VboReceiverSim::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void VboReceiverSim::clearWrites()
{
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
}

} // namespace sim
