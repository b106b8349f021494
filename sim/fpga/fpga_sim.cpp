/*
 * Models one FPGA as seen over SPI. A 4-byte transfer with the command line high latches cmd_, and
 * the next transfer on a selected, running FPGA reads or writes either a register (type 2) or a
 * 4096-byte RAM block (type 1). Writes to register 130 or 146 acknowledge receives and trigger
 * transmits. A trigger copies a block into outbox_ for the port sink, and an acknowledge pops the
 * per-pair answer queue that queueAnswer fills and loads the next answer. The IRQ pad follows
 * whether any receive queue holds an answer. All state sits under mutex_, and a reset edge re-runs
 * powerOn.
 */
#include "sim/fpga/fpga_sim.h"

#include "platform/host/host_soc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Pad words (offsets in the SoC window) the FPGA listens to.
constexpr uint32_t kSel[2] = {0x207810, 0x207900};
// FPGA 0 reads one command pad. FPGA 1 counts as high only when both kCmd1A and kCmd1B are high.
constexpr uint32_t kCmd0 = 0x207838;
constexpr uint32_t kCmd1A = 0x20794C;
constexpr uint32_t kCmd1B = 0x207954;
// IRQ pads, driven by updatePad().
constexpr uint32_t kIrq[2] = {0x207908, 0x207910};

// Per pair: transmit length register (low byte); the bits 8-9 sit in
// register 27 (pairs 0-3) or 158 (pairs 4-7) at bit 2(k & 3).
constexpr uint8_t kTxLength[8] = {26, 134, 136, 138, 154, 155, 156, 157};
// Per receiving pair: receive length register; bits 8-9 in 25 or 153.
constexpr uint8_t kRxLength[6] = {24, 133, 135, 137, 149, 150};
// Longest answer queueAnswer accepts. It matches the 10-bit length field plus one (1023 + 1).
constexpr size_t kMaxPacket = 1024;

// Any non-zero 16-bit pad word counts as high.
bool padHigh(uint32_t offset)
{
    return platform::HostSoc::instance().read16(platform::HostSoc::kWindowBase + offset) != 0;
}

// Once the access log is full, the oldest entry is dropped for each new one.
constexpr size_t kFpgaLogCapacity = 4096;

} // namespace

FpgaSim::FpgaSim(int index) : index_(index)
{
    powerOn();
}

// Runs from the constructor and on each reset edge. The link registers are refilled from links_,
// so the mask survives a reset. Counters, reset count and the access log are not cleared here.
// Emptying the queues and then calling updatePad() lowers the IRQ pad.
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
    for (auto &q : receive_)
        q.clear();
    busyUntil_.fill(std::chrono::steady_clock::time_point());
    outbox_.clear();
    updatePad();
}

void FpgaSim::updatePad()
{
    bool any = false;
    for (const auto &q : receive_)
        any = any || !q.empty();
    // The pad reads 1 while any pair's receive queue holds an answer.
    platform::HostSoc::instance().poke16(platform::HostSoc::kWindowBase + kIrq[index_ & 1], any ? 1 : 0);
}

// Register 129 (half 0, pairs 0-3) or 145 (half 1, pairs 4-7): receive
// interrupt bits (even) and transmit-busy bits (odd).
uint8_t FpgaSim::portStatus(int half)
{
    const auto now = std::chrono::steady_clock::now();
    uint8_t v = 0;
    // Pair k of the half owns bits 2k and 2k+1. For example, pair 1 with a queued answer and an
    // open busy window gives 0x0C. Pairs past the receive pairs can only report busy.
    for (int k = 0; k < 4; ++k) {
        const int pair = 4 * half + k;
        if (pair < kReceivePairs && !receive_[static_cast<size_t>(pair)].empty())
            v = static_cast<uint8_t>(v | (1u << (2 * k)));
        if (now < busyUntil_[static_cast<size_t>(pair)])
            v = static_cast<uint8_t>(v | (2u << (2 * k)));
    }
    return v;
}

// Of the pair's two select bits in register 132 or 148, the lower port wins when both are set, and
// with neither set nothing is sent. For example, pair 5 has half 1 and first 2, so bit 2 of
// register 148 selects port 10. The length is the low byte plus bits 8-9, plus one: low byte 0x20
// with high bits 1 gives 289 bytes from block 3 + 2*pair. The busy time is looked up by port, but
// the window is stored by pair.
void FpgaSim::trigger(int pair)
{
    const int half = pair / 4;
    const uint8_t select = regs_[half ? 148 : 132];
    const int first = 2 * (pair & 3);
    int port = -1;
    if (select & (1u << first))
        port = first;
    else if (select & (1u << (first + 1)))
        port = first + 1;
    if (port < 0)
        return;
    port += 8 * half;
    const uint8_t high = static_cast<uint8_t>((regs_[half ? 158 : 27] >> (2 * (pair & 3))) & 0x03);
    const size_t length = static_cast<size_t>(regs_[kTxLength[pair]] | (high << 8)) + 1;
    const std::array<uint8_t, 4096> &tx = block(static_cast<uint8_t>(3 + 2 * pair));
    outbox_.emplace_back(port, std::vector<uint8_t>(tx.begin(), tx.begin() + static_cast<long>(length)));
    ++packetsSent_;
    if (std::chrono::steady_clock::now() < busyUntil_[static_cast<size_t>(pair)])
        ++sentWhileBusy_;
    const auto busy = busyTime_[static_cast<size_t>(port)];
    if (busy.count() > 0)
        busyUntil_[static_cast<size_t>(pair)] = std::chrono::steady_clock::now() + busy;
}

// The first answer of a pair's queue into its receive block and registers.
void FpgaSim::loadReceive(int pair)
{
    const auto &q = receive_[static_cast<size_t>(pair)];
    if (q.empty())
        return;
    const std::vector<uint8_t> &packet = q.front();
    std::array<uint8_t, 4096> &rx = block(static_cast<uint8_t>(2 + 2 * pair));
    std::copy(packet.begin(), packet.end(), rx.begin());
    const size_t last = packet.size() - 1;
    regs_[kRxLength[pair]] = static_cast<uint8_t>(last & 0xFF);
    const uint8_t highReg = pair < 4 ? 25 : 153;
    const int shift = 2 * (pair & 3);
    regs_[highReg] = static_cast<uint8_t>((regs_[highReg] & ~(0x03u << shift)) | (((last >> 8) & 0x03) << shift));
}

void FpgaSim::acknowledge(int pair)
{
    // Requests for pairs without a receive queue are ignored.
    if (pair >= kReceivePairs)
        return;
    auto &q = receive_[static_cast<size_t>(pair)];
    if (q.empty())
        return;
    q.pop_front();
    loadReceive(pair);
    updatePad();
}

bool FpgaSim::cmdLineHigh() const
{
    if (index_ == 0)
        return padHigh(kCmd0);
    return padHigh(kCmd1A) && padHigh(kCmd1B);
}

bool FpgaSim::selected() const
{
    // The select pad is active low.
    return !padHigh(kSel[index_ & 1]);
}

bool FpgaSim::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return runningLocked();
}

bool FpgaSim::runningLocked() const
{
    // With no clock source set, the FPGA counts as running whenever reset is released.
    return !resetHeld_ && (!clockRunning_ || clockRunning_());
}

void FpgaSim::transfer(const uint8_t *tx, uint8_t *rx, size_t length)
{
    // The pads are read before mutex_ is taken.
    const bool cmd = cmdLineHigh();
    const bool sel = selected();
    std::unique_lock<std::mutex> lock(mutex_);
    // rx is filled with 0xFF first, so every rejected or ignored transfer reads all ones.
    if (rx)
        std::memset(rx, 0xFF, length);
    if (!sel || !runningLocked()) {
        // Dropping the latched command means the host must send the command again after deselect
        // or reset.
        pending_ = false;
        return;
    }
    if (cmd) {
        // Only a 4-byte transfer with tx data arms the data phase. A command of any other length
        // disarms it.
        pending_ = length == 4 && tx;
        if (pending_)
            std::memcpy(cmd_, tx, 4);
        return;
    }
    if (!pending_)
        return;
    // Each command allows exactly one data transfer.
    pending_ = false;
    data(tx, rx, length);
    if (outbox_.empty())
        return;
    // The cards may answer at once: they queue into this model, so the sink
    // runs without its lock.
    std::vector<std::pair<int, std::vector<uint8_t>>> sent;
    sent.swap(outbox_);
    PortSink sink = portSink_;
    lock.unlock();
    if (sink)
        for (const auto &p : sent)
            sink(p.first, p.second);
}

void FpgaSim::data(const uint8_t *tx, uint8_t *rx, size_t length)
{
    Access a;
    std::memcpy(a.command, cmd_, 4);
    // Bit 0 of the first command byte marks a read, and bits 1-4 give the type. Types other than 1
    // and 2 are ignored and not logged.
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
        // 12-bit address from cmd_[2] and the low nibble of cmd_[3]. Addresses wrap inside the
        // block: start 0xFFE with length 4 touches 0xFFE, 0xFFF, 0 and 1.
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
                // The fault alters only the stored byte, while the log keeps the written value, so
                // reading back block 1 byte 12 differs from what was written.
                if (a.block == 1 && at == 12 && faults_.ramMismatch)
                    v ^= 0x5A;
                block(a.block)[at] = v;
                keep(i, tx[i]);
            }
        }
    } else if (type == 2) {
        a.address = cmd_[2];
        a.mask = cmd_[3];
        // A register access uses only the first data byte, and cmd_[3] is the write mask. Reads
        // are counted per register for regReads().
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
    if (log_.size() >= kFpgaLogCapacity)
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
    // Each read clears bits 0x9C, recomputes them and stores the result. The error lasts while
    // vboErrorResets is negative or resets_ is below it: with 2, it shows after 0 or 1 resets and
    // clears from the second. 0x08 needs started and error; 0x10 needs trained without error; 0x80
    // also needs noLock off.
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
    // These read live values, not the stored bytes, so setLinkMask and queue changes appear
    // without writing the registers.
    if (number == 129 || number == 145)
        return portStatus(number == 145 ? 1 : 0);
    if (number == 128)
        return static_cast<uint8_t>(links_ & 0xFF);
    if (number == 144)
        return static_cast<uint8_t>((links_ >> 8) & 0x0F);
    return regs_[number];
}

void FpgaSim::writeReg(uint8_t number, uint8_t value, uint8_t mask)
{
    // The value is masked first. Bits 0-3 acknowledge and bits 4-7 trigger pair base + k, and for
    // each k the acknowledge runs before the trigger.
    if (number == 130 || number == 146) {
        // Trigger and acknowledge bits act on the write and read back 0.
        const int base = number == 146 ? 4 : 0;
        const uint8_t set = static_cast<uint8_t>(value & mask);
        for (int k = 0; k < 4; ++k) {
            if (set & (1u << k))
                acknowledge(base + k);
            if (set & (0x10u << k))
                trigger(base + k);
        }
        regs_[number] = 0;
        return;
    }
    // Only masked bits change. For example, stored 0x0F, value 0xF0 and mask 0x3C give 0x33.
    const uint8_t merged = static_cast<uint8_t>((regs_[number] & ~mask) | (value & mask));
    regs_[number] = merged;
    // Bit 0x40 marks the link started, and this stays set until power-on. 0x40 and 0x80 together
    // mark it trained, and both clear untrains it.
    if (number == 3) {
        if (merged & 0x40)
            vboStarted_ = true;
        if ((merged & 0xC0) == 0xC0)
            vboTrained_ = true;
        if ((merged & 0xC0) == 0)
            vboTrained_ = false;
    }
}

// A block is created zero-filled on first use, so reading an unknown block through the bus returns
// zeros and creates it.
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
    // While trained, block 1 bytes 116-123 report the measured values: width and height as
    // little-endian u16, then the period as a little-endian u32. Only bus reads see this; ram()
    // returns the stored bytes.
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
    // Only the change from released to held counts as a reset. Repeated held calls neither count
    // again nor clear state.
    if (held && !resetHeld_) {
        ++resets_;
        powerOn();
    }
    resetHeld_ = held;
}

// Returns the stored byte without the computed values that readReg produces.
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
    // Creates no block: an unknown block reads as zeros.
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
    // Only 12 ports exist, so register 144 receives the top four bits.
    links_ = ports & 0x0FFF;
    regs_[128] = static_cast<uint8_t>(links_ & 0xFF);
    regs_[144] = static_cast<uint8_t>((links_ >> 8) & 0x0F);
}

void FpgaSim::setPortSink(PortSink sink)
{
    std::lock_guard<std::mutex> lock(mutex_);
    portSink_ = std::move(sink);
}

void FpgaSim::queueAnswer(int port, const std::vector<uint8_t> &packet)
{
    // Answers with a port out of range, empty answers, answers over 1024 bytes and answers sent
    // while the FPGA is not running are dropped.
    if (port < 0 || port >= 2 * kReceivePairs || packet.empty() || packet.size() > kMaxPacket)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!runningLocked())
        return;
    // Ports 2k and 2k+1 share pair k's queue. Only the first answer of a queue is loaded; later
    // ones wait for an acknowledge.
    const int pair = port / 2;
    auto &q = receive_[static_cast<size_t>(pair)];
    q.push_back(packet);
    if (q.size() == 1)
        loadReceive(pair);
    updatePad();
}

size_t FpgaSim::pendingAnswers(int pair) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pair >= 0 && pair < kReceivePairs ? receive_[static_cast<size_t>(pair)].size() : 0;
}

void FpgaSim::setBusyTime(int port, std::chrono::milliseconds busy)
{
    if (port < 0 || port >= kPorts)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    busyTime_[static_cast<size_t>(port)] = busy;
}

uint64_t FpgaSim::packetsSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return packetsSent_;
}

uint64_t FpgaSim::packetsSentWhileBusy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sentWhileBusy_;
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
