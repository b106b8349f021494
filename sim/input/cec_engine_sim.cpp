/*
 * Models the CEC engine's registers behind the I2C device interface. A write is handed to
 * storeAtPointer with onWrite as the per-register store. A read either streams consecutive
 * registers or, at the three port registers, reads one port repeatedly, whose values come from the
 * receive FIFO. Incoming frames wait in a FIFO of at most 15 frames: reading 0x4D pops one into
 * current_ and returns its three header bytes, after which 0x50 hands out its operands. One mutex
 * guards everything, and onWrite and readOne expect it held.
 */
#include "sim/input/cec_engine_sim.h"

namespace sim {

namespace {
constexpr size_t kFifoFrames = 15;
constexpr size_t kSentCapacity = 256;
}

void CecEngineSim::receive(const Frame &frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A full FIFO drops the new frame silently and raises no interrupt.
    if (fifo_.size() >= kFifoFrames)
        return;
    fifo_.push_back(frame);
    regs_[0x4C] |= 0x10;
}

void CecEngineSim::receive(const std::vector<uint8_t> &bytes)
{
    Frame f;
    f.header = bytes.size() > 0 ? bytes[0] : 0;
    f.opcode = bytes.size() > 1 ? bytes[1] : 0;
    if (bytes.size() > 2)
        f.operands.assign(bytes.begin() + 2, bytes.end());
    // The status is the byte count in bits 0-4, so a 3-byte frame gets status 3 with no error
    // bits; counts above 31 wrap.
    f.status = uint8_t(bytes.size() & 0x1F);
    receive(f);
}

void CecEngineSim::setReceiveStatus(uint8_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    receiveStatus_ = status;
}

std::vector<std::vector<uint8_t>> CecEngineSim::sent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

void CecEngineSim::clearSent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.clear();
}

size_t CecEngineSim::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fifo_.size();
}

uint8_t CecEngineSim::reg(uint8_t r) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return regs_[r];
}

void CecEngineSim::setAbsent(bool absent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    absent_ = absent;
}

void CecEngineSim::onWrite(uint8_t r, uint8_t value)
{
    if (r == 0x4C) {
        // Write-one-to-clear: writing 0x30 clears both interrupt bits and leaves the others as
        // they were.
        regs_[r] = uint8_t(regs_[r] & ~value);
        return;
    }
    if (r == 0x52) {
        const uint8_t expect[3] = {0x60, 0xE0, 0x80};
        // The step advances only on the expected byte and any other byte restarts it. 0x60 counts
        // as the first step again, so 0x60, 0x60, 0xE0, 0x80 still empties the FIFO.
        resetStep_ = value == expect[resetStep_] ? uint8_t(resetStep_ + 1) : (value == 0x60 ? 1 : 0);
        if (resetStep_ == 3) {
            fifo_.clear();
            // Marking the current frame's header and operands as used up makes the next 0x4D read
            // pop a fresh frame.
            headerRead_ = 3;
            operandRead_ = current_.operands.size();
            resetStep_ = 0;
        }
        regs_[r] = value;
        return;
    }
    const uint8_t before = regs_[r];
    regs_[r] = value;
    // Sending fires only on the edge: bit 3 set and bit 7 clear before, both set after. Writing
    // 0x88 again while it already holds 0x88 sends nothing. The size from 0x23 is capped at 16.
    if (r == 0x08 && (before & 0x88) == 0x08 && (value & 0x88) == 0x88) {
        const uint8_t size = regs_[0x23] > 16 ? 16 : regs_[0x23];
        std::vector<uint8_t> frame(regs_ + 0x10, regs_ + 0x10 + size);
        // Capture stops at 256 frames, but the done status and interrupt still follow.
        if (sent_.size() < kSentCapacity)
            sent_.push_back(frame);
        regs_[0x54] = 0x00;
        regs_[0x4C] |= 0x20;
    }
}

uint8_t CecEngineSim::readOne(uint8_t r, size_t index)
{
    switch (r) {
    case 0x51:
        // 0x51 is read as a sequence: byte 0 is the receive status, byte 1 the frame count modulo
        // 16, and later bytes 0.
        return index == 0 ? receiveStatus_ : index == 1 ? uint8_t(fifo_.size() & 0x0F) : 0;
    case 0x4D: {
        // headerRead_ at 3, the starting state, means the current header is used up. With nothing
        // queued the read returns 0 and stays in that state.
        if (headerRead_ >= 3) {
            if (fifo_.empty())
                return 0;
            current_ = fifo_.front();
            fifo_.pop_front();
            headerRead_ = 0;
            operandRead_ = 0;
        }
        const uint8_t bytes[3] = {current_.header, current_.opcode, current_.status};
        return bytes[headerRead_++];
    }
    case 0x50:
        // Operands past the end read 0.
        return operandRead_ < current_.operands.size() ? current_.operands[operandRead_++] : 0;
    default:
        return regs_[r];
    }
}

bool CecEngineSim::write(const uint8_t *bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    // An empty write is acknowledged but changes nothing.
    if (length == 0)
        return true;
    storeAtPointer(pointer_, bytes, length, [this](uint8_t r, uint8_t value) { onWrite(r, value); });
    return true;
}

bool CecEngineSim::read(uint8_t *out, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    const uint8_t start = pointer_;
    // Port registers are read repeatedly at the same address and leave the pointer where it was;
    // other reads advance it, wrapping at 256.
    const bool port = start == 0x51 || start == 0x4D || start == 0x50;
    for (size_t i = 0; i < length; ++i)
        out[i] = readOne(port ? start : uint8_t(start + i), i);
    if (!port)
        pointer_ = uint8_t(start + length);
    return true;
}

} // namespace sim
