/*
 * Simulates a transmitter with two 256-register banks, of which only registers 0x30 and up are
 * banked, selected by bit 0 of bank 0 register 0x0F. Writes go through storeAtPointer into a
 * logging callback, and reads advance the same pointer_, all under one mutex.
 */
#include "sim/input/sdi_transmitter_sim.h"

namespace sim {

namespace {
constexpr uint8_t kSdiIdentity[4] = {0x54, 0x49, 0x12, 0x06};
constexpr size_t kSdiLogCapacity = 8192;
}

SdiTransmitterSim::SdiTransmitterSim()
{
    for (int i = 0; i < 4; ++i)
        regs_[0][i] = kSdiIdentity[i];
}

uint8_t *SdiTransmitterSim::cell(uint8_t r)
{
    // Registers 0x00-0x2F and 0x0F itself are the same in both banks.
    const int bank = r < 0x30 ? 0 : (regs_[0][0x0F] & 1);
    return &regs_[bank][r];
}

bool SdiTransmitterSim::write(const uint8_t *bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    if (length == 0)
        return true;
    storeAtPointer(pointer_, bytes, length, [this](uint8_t r, uint8_t value) {
        // The bank is taken before the store, so a write to 0x0F is logged in bank 0 and switches
        // the bank only for the registers after it. Bank 0 registers 0x00-0x03 are logged but
        // never stored.
        const int bank = r < 0x30 ? 0 : (regs_[0][0x0F] & 1);
        // At 8192 entries the oldest 4096 are dropped, so the log keeps the most recent writes.
        if (writes_.size() >= kSdiLogCapacity)
            writes_.erase(writes_.begin(), writes_.begin() + kSdiLogCapacity / 2);
        writes_.push_back({bank, r, value});
        if (!(bank == 0 && r < 4))
            *cell(r) = value;
    });
    return true;
}

bool SdiTransmitterSim::read(uint8_t *out, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    ++reads_;
    for (size_t i = 0; i < length; ++i)
        out[i] = *cell(pointer_++);
    return true;
}

uint8_t SdiTransmitterSim::reg(int bank, uint8_t r) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return regs_[r < 0x30 ? 0 : (bank & 1)][r];
}

std::vector<SdiTransmitterSim::Write> SdiTransmitterSim::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void SdiTransmitterSim::clearWrites()
{
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
}

void SdiTransmitterSim::setAbsent(bool absent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    absent_ = absent;
}

int SdiTransmitterSim::reads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

} // namespace sim
