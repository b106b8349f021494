#include "sim/fpga/fpga_sim.h"

#include "platform/host/host_soc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Pad words (offsets in the SoC window) the FPGA listens to.
constexpr uint32_t kSel[2] = {0x207810, 0x207900};
constexpr uint32_t kCmd0 = 0x207838;
constexpr uint32_t kCmd1A = 0x20794C;
constexpr uint32_t kCmd1B = 0x207954;

bool padHigh(uint32_t offset)
{
    return platform::HostSoc::instance().read16(platform::HostSoc::kWindowBase + offset) != 0;
}

constexpr size_t kLogCapacity = 4096;

} // namespace

FpgaSim::FpgaSim(int index) : index_(index)
{
    powerOn();
}

void FpgaSim::powerOn()
{
    regs_.fill(0);
    blocks_.clear();
    regs_[7] = 0x12;
    regs_[28] = 0x01;
    regs_[29] = 0x15;
    regs_[30] = 0x03;
    regs_[31] = 0x25;
    regs_[40] = 0x1C;
    regs_[128] = static_cast<uint8_t>(links_ & 0xFF);
    regs_[144] = static_cast<uint8_t>((links_ >> 8) & 0x0F);
    vboStarted_ = false;
    vboTrained_ = false;
    pending_ = false;
}

bool FpgaSim::cmdLineHigh() const
{
    if (index_ == 0)
        return padHigh(kCmd0);
    return padHigh(kCmd1A) && padHigh(kCmd1B);
}

bool FpgaSim::selected() const
{
    return !padHigh(kSel[index_ & 1]);
}

bool FpgaSim::running() const
{
    return !resetHeld_ && (!clockRunning_ || clockRunning_());
}

void FpgaSim::transfer(const uint8_t *tx, uint8_t *rx, size_t length)
{
    const bool cmd = cmdLineHigh();
    const bool sel = selected();
    std::lock_guard<std::mutex> lock(mutex_);
    if (rx)
        std::memset(rx, 0xFF, length);
    if (!sel || !running()) {
        pending_ = false;
        return;
    }
    if (cmd) {
        pending_ = length == 4 && tx;
        if (pending_)
            std::memcpy(cmd_, tx, 4);
        return;
    }
    if (!pending_)
        return;
    pending_ = false;
    data(tx, rx, length);
}

void FpgaSim::data(const uint8_t *tx, uint8_t *rx, size_t length)
{
    Access a;
    std::memcpy(a.command, cmd_, 4);
    a.read = (cmd_[0] & 1) != 0;
    const uint8_t type = (cmd_[0] >> 1) & 0x0F;
    a.ram = type == 1;
    a.block = cmd_[1];
    a.mask = 0;
    a.length = static_cast<uint32_t>(length);
    auto keep = [&a](size_t i, uint8_t v) {
        if (i < a.data.size())
            a.data[i] = v;
    };
    if (a.ram) {
        a.address = static_cast<uint16_t>(cmd_[2] | ((cmd_[3] & 0x0F) << 8));
        for (size_t i = 0; i < length; ++i) {
            const uint16_t at = static_cast<uint16_t>((a.address + i) & 0xFFF);
            if (a.read) {
                const uint8_t v = ramByte(a.block, at);
                if (rx)
                    rx[i] = v;
                keep(i, v);
            } else {
                uint8_t v = tx[i];
                if (a.block == 1 && at == 12 && faults_.ramMismatch)
                    v ^= 0x5A;
                block(a.block)[at] = v;
                keep(i, tx[i]);
            }
        }
    } else if (type == 2) {
        a.address = cmd_[2];
        a.mask = cmd_[3];
        if (length >= 1) {
            if (a.read) {
                const uint8_t v = readReg(cmd_[2]);
                ++regReads_[cmd_[2]];
                if (rx)
                    rx[0] = v;
                keep(0, v);
            } else {
                writeReg(cmd_[2], tx[0], cmd_[3]);
                keep(0, tx[0]);
            }
        }
    } else {
        return;
    }
    if (log_.size() >= kLogCapacity)
        log_.pop_front();
    log_.push_back(a);
}

uint64_t FpgaSim::regReads(uint8_t number) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return regReads_[number];
}

uint8_t FpgaSim::readReg(uint8_t number)
{
    if (number == 22) {
        uint8_t v = regs_[22] & ~static_cast<uint8_t>(0x9C);
        const bool error = faults_.vboErrorResets < 0 || resets_ < faults_.vboErrorResets;
        if (vboStarted_ && error)
            v |= 0x08;
        if (vboTrained_ && !error)
            v |= 0x10;
        if (vboTrained_ && !error && !faults_.noLock)
            v |= 0x80;
        regs_[22] = v;
        return v;
    }
    if (number == 40)
        return faults_.badLanes ? 0x00 : regs_[40];
    if (number == 128)
        return static_cast<uint8_t>(links_ & 0xFF);
    if (number == 144)
        return static_cast<uint8_t>((links_ >> 8) & 0x0F);
    return regs_[number];
}

void FpgaSim::writeReg(uint8_t number, uint8_t value, uint8_t mask)
{
    const uint8_t merged = static_cast<uint8_t>((regs_[number] & ~mask) | (value & mask));
    regs_[number] = merged;
    if (number == 3) {
        if (merged & 0x40)
            vboStarted_ = true;
        if ((merged & 0xC0) == 0xC0)
            vboTrained_ = true;
        if ((merged & 0xC0) == 0)
            vboTrained_ = false;
    }
}

std::array<uint8_t, 4096> &FpgaSim::block(uint8_t number)
{
    auto it = blocks_.find(number);
    if (it == blocks_.end()) {
        std::array<uint8_t, 4096> fresh;
        fresh.fill(0);
        it = blocks_.emplace(number, fresh).first;
    }
    return it->second;
}

uint8_t FpgaSim::ramByte(uint8_t blockNumber, uint16_t address)
{
    if (blockNumber == 1 && address >= 116 && address < 124 && vboTrained_) {
        uint8_t measured[8];
        measured[0] = static_cast<uint8_t>(measuredW_);
        measured[1] = static_cast<uint8_t>(measuredW_ >> 8);
        measured[2] = static_cast<uint8_t>(measuredH_);
        measured[3] = static_cast<uint8_t>(measuredH_ >> 8);
        for (int i = 0; i < 4; ++i)
            measured[4 + i] = static_cast<uint8_t>(measuredPeriod_ >> (8 * i));
        return measured[address - 116];
    }
    return block(blockNumber)[address];
}

void FpgaSim::setClockSource(std::function<bool()> running)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clockRunning_ = std::move(running);
}

void FpgaSim::setReset(bool held)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (held && !resetHeld_) {
        ++resets_;
        powerOn();
    }
    resetHeld_ = held;
}

uint8_t FpgaSim::reg(uint8_t number) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return regs_[number];
}

void FpgaSim::setReg(uint8_t number, uint8_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    regs_[number] = value;
}

std::vector<uint8_t> FpgaSim::ram(uint8_t blockNumber, uint16_t address, uint16_t length) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out;
    auto it = blocks_.find(blockNumber);
    for (uint16_t i = 0; i < length; ++i) {
        const uint16_t at = static_cast<uint16_t>((address + i) & 0xFFF);
        out.push_back(it == blocks_.end() ? 0 : it->second[at]);
    }
    return out;
}

void FpgaSim::setRam(uint8_t blockNumber, uint16_t address, const std::vector<uint8_t> &data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < data.size(); ++i)
        block(blockNumber)[(address + i) & 0xFFF] = data[i];
}

void FpgaSim::setFaults(const Faults &faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
}

FpgaSim::Faults FpgaSim::faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

void FpgaSim::setMeasured(uint16_t width, uint16_t height, uint32_t period)
{
    std::lock_guard<std::mutex> lock(mutex_);
    measuredW_ = width;
    measuredH_ = height;
    measuredPeriod_ = period;
}

void FpgaSim::setLinkMask(uint16_t ports)
{
    std::lock_guard<std::mutex> lock(mutex_);
    links_ = ports & 0x0FFF;
    regs_[128] = static_cast<uint8_t>(links_ & 0xFF);
    regs_[144] = static_cast<uint8_t>((links_ >> 8) & 0x0F);
}

int FpgaSim::resetCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return resets_;
}

std::vector<FpgaSim::Access> FpgaSim::accesses() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<Access>(log_.begin(), log_.end());
}

void FpgaSim::clearAccesses()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

} // namespace sim
