/*
 * Models the scaler's SPI register interface. Each two-byte frame either selects a bank (0x80,
 * bank), writes a register (top bit set, seven-bit register number) or reads a register of the
 * selected bank, and each frame lands in a bounded log. Writes go to the flash controller model
 * for the registers it owns and to the drawing engine otherwise. Several reads are made up rather
 * than stored: the chip-ID script, the lock state, the sync state and engine busy. Input timings
 * become counter values in banks 0xAE and 0xAF. One mutex guards all state, and readLocked,
 * writeLocked, setCounter and applyCounters expect it held.
 */
#include "sim/scaler/scaler_chip.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {
constexpr int kAe = 0xAE;
constexpr int kAf = 0xAF;
} // namespace

ScalerChip::ScalerChip()
{
    reset();
}

void ScalerChip::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::memset(regs_, 0, sizeof regs_);
    bank_ = 0;
    log_.clear();
    frames_ = writes_ = 0;
    idAnswers_.clear();
    idNext_ = 0;
    // Once the scripted answers run out, ID reads return idAfter_.
    idAfter_ = kChipId;
    syncStalled_ = unlocked_ = busyStuck_ = false;
    untimedBank_ = untimedReg_ = -1;
    engine_.reset();
    flash_.reset();
    osdColumns_ = 4;
    for (int p = 0; p < 6; ++p) {
        inputs_[p] = ScalerInputTiming();
        // Writes the idle counter values for each port with no input.
        applyCounters(p);
    }
}

void ScalerChip::log(FrameKind kind, int bank, int reg, uint8_t value, uint32_t clockHz)
{
    ++frames_;
    if (kind == FrameKind::Write) {
        ++writes_;
        // Writes to the one register set by setUntimedRegister leave the last-write time
        // unchanged.
        if (bank != untimedBank_ || reg != untimedReg_)
            lastWrite_ = std::chrono::steady_clock::now();
    }
    // Once kLogLimit frames are held, each new frame drops the oldest.
    if (log_.size() >= kLogLimit)
        log_.pop_front();
    log_.push_back(Frame{kind, static_cast<uint8_t>(bank), static_cast<uint8_t>(reg), value, clockHz});
}

void ScalerChip::transfer(const uint8_t *tx, uint8_t *rx, size_t length) { transferAt(tx, rx, length, 0); }

void ScalerChip::transferAt(const uint8_t *tx, uint8_t *rx, size_t length, uint32_t speedHz)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes are handled in pairs; an odd last byte is not decoded and answers 0. The first byte of
    // each pair answers 0 and the second carries the read value, or 0 for writes and bank selects.
    for (size_t i = 0; i + 1 < length; i += 2) {
        const uint8_t b0 = tx[i];
        const uint8_t b1 = tx[i + 1];
        uint8_t answer = 0;
        // 0x80 always means bank select, so register 0 of a bank cannot be written through a
        // frame.
        if (b0 == 0x80) {
            bank_ = b1;
            log(FrameKind::BankSelect, b1, 0, b1, speedHz);
        } else if (b0 & 0x80) {
            writeLocked(bank_, b0 & 0x7F, b1);
            log(FrameKind::Write, bank_, b0 & 0x7F, b1, speedHz);
        } else {
            answer = readLocked(bank_, b0);
            log(FrameKind::Read, bank_, b0, answer, speedHz);
        }
        if (rx) {
            rx[i] = 0;
            rx[i + 1] = answer;
        }
    }
    if (rx && (length & 1))
        rx[length - 1] = 0;
}

uint8_t ScalerChip::readLocked(int bank, int reg)
{
    // Successive ID reads step through the scripted answers, then repeat idAfter_.
    if (bank == 0xB2 && reg == 0x08) {
        if (idNext_ < idAnswers_.size())
            return idAnswers_[idNext_++];
        return idAfter_;
    }
    // Reads 0x00 when unlocked, 0xA0 otherwise.
    if (bank == 0xB2 && reg == 0x62)
        return unlocked_ ? 0x00 : 0xA0;
    if (bank == 0x05 && reg == 0x23)
        return syncStalled_ ? 0x00 : 0xFF;
    // Matches the eight registers 0x3E, 0x43, ..., 0x61, five apart.
    if (bank == 0xA8 && reg >= 0x3E && reg < 0x3E + 5 * 8 && (reg - 0x3E) % 5 == 0)
        return syncStalled_ ? 0x00 : 0xFF;
    if (bank == 0x04 && reg == 0x17)
        return busyStuck_ ? 0x01 : 0x00;
    // The flash model receives the stored byte so it can base its answer on it.
    if (ScalerFlashSim::owns(bank, reg))
        return flash_.read(reg, regs_[bank][reg]);
    return regs_[bank & 0xFF][reg & 0x7F];
}

void ScalerChip::writeLocked(int bank, int reg, uint8_t value)
{
    bank &= 0xFF;
    reg &= 0x7F;
    // The value is stored before dispatch, so the engine and the flash model see it in the
    // register array.
    regs_[bank][reg] = value;
    if (ScalerFlashSim::owns(bank, reg))
        flash_.written(reg, value);
    else
        engine_.written(bank, reg, value);
}

void ScalerChip::setCounter(int bank, int reg, int count, uint32_t value)
{
    // Low byte first; the register index wraps at 0x7F.
    for (int i = 0; i < count; ++i)
        regs_[bank][(reg + i) & 0x7F] = static_cast<uint8_t>(value >> (8 * i));
}

// Counter registers of chip port p as the scaler reads them: htt - 1, vtt,
// line period - 1 and frame period - 1 in measurement clocks, active width.
void ScalerChip::applyCounters(int p)
{
    const ScalerInputTiming &t = inputs_[p];
    // htotal must exceed 1 because it is stored minus one.
    const bool on = t.present && t.htotal > 1 && t.vtotal > 0 && t.refreshHz > 0;
    // Idle values shown for a port without a usable input.
    uint32_t htt = 0xFFFE, vtt = 0xFFFF, fhw = 0xFFFE, fvm = 0xFFFFFE, act = 0;
    if (on) {
        const double frame = kMeasureClockHz / t.refreshHz;
        // For example, a 60 Hz input with vtotal 1125 gives frame = clock / 60 and line = frame /
        // 1125, each rounded and stored minus one.
        const double line = frame / t.vtotal;
        htt = static_cast<uint32_t>(t.htotal - 1) & 0xFFFF;
        vtt = static_cast<uint32_t>(t.vtotal) & 0xFFFF;
        fhw = static_cast<uint32_t>(std::lround(line) - 1) & 0xFFFF;
        fvm = static_cast<uint32_t>(std::lround(frame) - 1) & 0xFFFFFF;
        act = static_cast<uint32_t>(t.hactive) & 0xFFFF;
    }
    if (p < 4) {
        // Ports 0 to 3 use two-byte counters two registers apart and a three-byte frame counter.
        // For example, port 1 has htt at AE:0A-0B and the frame counter at AE:53-55.
        setCounter(kAe, 0x08 + 2 * p, 2, htt);
        setCounter(kAe, 0x20 + 2 * p, 2, vtt);
        setCounter(kAe, 0x38 + 2 * p, 2, fhw);
        setCounter(kAe, 0x50 + 3 * p, 3, fvm);
        setCounter(kAf, 0x08 + 2 * p, 2, act);
        return;
    }
    const int k = p - 4;
    // Ports 4 and 5 use eight-register blocks; port 5's htt is at AE:18-19.
    setCounter(kAe, 0x10 + 8 * k, 2, htt);
    setCounter(kAe, 0x28 + 8 * k, 2, vtt);
    setCounter(kAf, 0x10 + 8 * k, 2, act);
    // Lane counters; lane 0 doubles as the port's line and frame counters.
    const int lanes = on ? t.lanes : 0;
    for (int i = 0; i < 4; ++i) {
        // One lane lights only lane 0, four lanes light lanes 0 and 1, and eight lanes light all
        // four counters. Unlit lanes show the idle values.
        const bool live = on && (i == 0 || (lanes >= 8) || (lanes >= 4 && i < 2));
        setCounter(kAe, 0x40 + 2 * i + 8 * k, 2, live ? fhw : 0xFFFE);
        setCounter(kAe, 0x5C + 3 * i + 12 * k, 3, live ? fvm : 0xFFFFFE);
    }
}

void ScalerChip::setInputTiming(int chipPort, const ScalerInputTiming &timing)
{
    // Ports outside 0 to 5 are ignored.
    if (chipPort < 0 || chipPort > 5)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_[chipPort] = timing;
    applyCounters(chipPort);
}

ScalerInputTiming ScalerChip::inputTiming(int chipPort) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (chipPort < 0 || chipPort > 5)
        return ScalerInputTiming();
    return inputs_[chipPort];
}

uint8_t ScalerChip::reg(int bank, int reg) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return regs_[bank & 0xFF][reg & 0x7F];
}

uint32_t ScalerChip::value(int bank, int reg, int count) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t v = 0;
    // Reads at most four bytes, low byte first.
    for (int i = 0; i < count && i < 4; ++i)
        v |= static_cast<uint32_t>(regs_[bank & 0xFF][(reg + i) & 0x7F]) << (8 * i);
    return v;
}

int ScalerChip::selectedBank() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bank_;
}

std::vector<ScalerChip::Frame> ScalerChip::frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock, so callers can walk it while the chip keeps running.
    return std::vector<Frame>(log_.begin(), log_.end());
}

std::vector<ScalerChip::Frame> ScalerChip::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Frame> out;
    for (const Frame &f : log_)
        if (f.kind == FrameKind::Write)
            out.push_back(f);
    return out;
}

uint64_t ScalerChip::frameCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::chrono::steady_clock::time_point ScalerChip::lastWriteTime() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastWrite_;
}

uint64_t ScalerChip::writeCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void ScalerChip::clearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

void ScalerChip::dump(std::ostream &out) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    char line[64];
    snprintf(line, sizeof line, "scaler id=%02X bank=%02X frames=%llu writes=%llu\n", idAfter_, bank_,
             static_cast<unsigned long long>(frames_), static_cast<unsigned long long>(writes_));
    out << line;
    for (int b = 0; b < 256; ++b)
        for (int r = 0; r < 128; ++r)
            if (regs_[b][r]) {
                snprintf(line, sizeof line, "scaler %02X:%02X = %02X\n", b, r, regs_[b][r]);
                out << line;
            }
}

void ScalerChip::scriptChipId(const std::vector<uint8_t> &answers, uint8_t after)
{
    std::lock_guard<std::mutex> lock(mutex_);
    idAnswers_ = answers;
    // Restarts the script from its first answer.
    idNext_ = 0;
    idAfter_ = after;
}

void ScalerChip::setSyncStalled(bool stalled)
{
    std::lock_guard<std::mutex> lock(mutex_);
    syncStalled_ = stalled;
}

void ScalerChip::setUnlocked(bool unlocked)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unlocked_ = unlocked;
}

void ScalerChip::setBusyStuck(bool stuck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    busyStuck_ = stuck;
}

void ScalerChip::setFlash(std::shared_ptr<NorFlash> flash)
{
    std::lock_guard<std::mutex> lock(mutex_);
    flash_.setFlash(std::move(flash));
}

std::shared_ptr<NorFlash> ScalerChip::flash() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_.flash();
}

void ScalerChip::setFlashStuck(bool stuck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    flash_.setStuck(stuck);
}

void ScalerChip::setFlashKeepsWriteEnable(bool keeps)
{
    std::lock_guard<std::mutex> lock(mutex_);
    flash_.setKeepsWriteEnable(keeps);
}

std::vector<uint8_t> ScalerChip::osdMemory(uint32_t address, size_t length) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out(length);
    engine_.memory().read(address, out.data(), length);
    return out;
}

void ScalerChip::pokeOsdMemory(uint32_t address, const std::vector<uint8_t> &data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.memory().write(address, data.data(), data.size());
    // Touching the engine makes the poked bytes count as a picture change.
    engine_.touch();
}

uint32_t ScalerChip::paletteColour(int i) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_.paletteColour(i);
}

uint64_t ScalerChip::osdCommands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_.commands();
}

uint64_t ScalerChip::flashPrograms() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_.programs();
}

uint64_t ScalerChip::flashErases() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_.erases();
}

uint64_t ScalerChip::flashDmas() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_.dmas();
}

uint64_t ScalerChip::osdVersion() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_.version();
}

void ScalerChip::setOsdColumns(int columns)
{
    std::lock_guard<std::mutex> lock(mutex_);
    osdColumns_ = columns > 0 ? columns : 4;
}

void ScalerChip::setUntimedRegister(int bank, int reg)
{
    std::lock_guard<std::mutex> lock(mutex_);
    untimedBank_ = bank;
    untimedReg_ = reg;
}

void ScalerChip::poke(int bank, int reg, uint8_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Sets the byte directly, without the engine, the flash model or the log.
    regs_[bank & 0xFF][reg & 0x7F] = value;
}

} // namespace sim
