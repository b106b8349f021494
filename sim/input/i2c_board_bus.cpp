/*
 * Simulates the board's I2C bus. ClockGeneratorSim stores writes through the shared
 * register-pointer helper and counts as programmed once each of its 63 low registers has been
 * written. I2cBoardBus handles each message of a transfer in one of two ways: it answers a
 * multiplexer address from that multiplexer's control byte, or it passes the message to the first
 * registered device whose 7-bit address matches and whose channel is selected. Every handled
 * message is appended to a bounded log, and a transfer stops at the first unacknowledged message.
 * Each object guards its state with its own mutex; the bus keeps its lock held while it calls a
 * device.
 */
#include "sim/input/i2c_board_bus.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
// Log limit. When it is reached, the older half is dropped in one erase rather than trimming one
// entry per transfer.
constexpr size_t kI2cLogCapacity = 20000;
}

// --- clock generator ---------------------------------------------------------

bool ClockGeneratorSim::write(const uint8_t *bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    if (length == 0)
        return true;
    // The pointer is a uint8_t, so r is always inside the 256-entry table and wraps from 255 to 0.
    // Only registers below 63 count toward programmed.
    storeAtPointer(pointer_, bytes, length, [this](uint8_t r, uint8_t value) {
        regs_[r] = value;
        if (r < kRegisters)
            written_[r] = true;
    });
    // Recomputed after every write. written_ is never cleared here, not even by setAbsent, so once
    // all 63 have been seen this stays true.
    programmed_ = std::all_of(std::begin(written_), std::end(written_), [](bool w) { return w; });
    return true;
}

bool ClockGeneratorSim::read(uint8_t *out, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    for (size_t i = 0; i < length; ++i)
        out[i] = regs_[pointer_++];
    return true;
}

bool ClockGeneratorSim::programmed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !absent_ && programmed_;
}

uint8_t ClockGeneratorSim::reg(int number) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The mask keeps any int inside the table; for example, 0x13F reads register 0x3F.
    return regs_[number & 0xFF];
}

void ClockGeneratorSim::setAbsent(bool absent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    absent_ = absent;
}

bool ClockGeneratorSim::absent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return absent_;
}

// --- bus -------------------------------------------------------------------

I2cBoardBus::I2cBoardBus()
{
    // Both generators sit at 0xD0 behind 0xE0, on channel bits 0x80 and 0x40. The control byte
    // decides which one answers, and if both bits are set, clocks_[0] is found first.
    clocks_[0] = std::make_shared<ClockGeneratorSim>();
    clocks_[1] = std::make_shared<ClockGeneratorSim>();
    addDevice(kEepromClockMux, 0x80, 0xD0, clocks_[0]);
    addDevice(kEepromClockMux, 0x40, 0xD0, clocks_[1]);
}

void I2cBoardBus::addDevice(uint8_t mux8, uint8_t channelMask, uint8_t address8, std::shared_ptr<I2cDevice> device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored as a 7-bit address, so 0xD0 becomes 0x68 and matches the addresses in messages.
    slots_.push_back({mux8, channelMask, static_cast<uint8_t>(address8 >> 1), std::move(device)});
}

std::shared_ptr<I2cDevice> I2cBoardBus::find(uint8_t address7) const
{
    // Slots are searched in the order they were added. When two devices share an address and both
    // are selected, the earlier one answers.
    for (const Slot &s : slots_) {
        if (s.address7 != address7)
            continue;
        if (s.mux8 == 0)
            return s.device;
        // Any mux8 other than kReceiverMux is taken to be the 0xE0 multiplexer.
        const uint8_t control = s.mux8 == kReceiverMux ? receiverMux_ : eepromMux_;
        if (control & s.channels)
            return s.device;
    }
    return nullptr;
}

uint8_t I2cBoardBus::muxControl(uint8_t mux8) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return mux8 == kReceiverMux ? receiverMux_ : eepromMux_;
}

bool I2cBoardBus::transfer(platform::I2cMessage *messages, size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        platform::I2cMessage &m = messages[i];
        Transfer t{m.address, m.read, {}, false};
        // The multiplexers themselves (7-bit 0x77 and 0x70) are handled by the bus. A read returns
        // the control byte in every position, and a write keeps only its last byte. Both always
        // acknowledge, even at length 0.
        if (m.address == (kReceiverMux >> 1) || m.address == (kEepromClockMux >> 1)) {
            uint8_t &control = m.address == (kReceiverMux >> 1) ? receiverMux_ : eepromMux_;
            if (m.read) {
                for (uint16_t k = 0; k < m.length; ++k)
                    m.buffer[k] = control;
            } else if (m.length > 0) {
                control = m.buffer[m.length - 1];
            }
            t.acked = true;
        } else if (std::shared_ptr<I2cDevice> dev = find(static_cast<uint8_t>(m.address))) {
            t.acked = m.read ? dev->read(m.buffer, m.length) : dev->write(m.buffer, m.length);
        }
        // Bytes are copied after the device call, so for a read the log holds what was returned.
        if (m.buffer && m.length > 0)
            t.bytes.assign(m.buffer, m.buffer + m.length);
        // After a failed message, the remaining messages are neither delivered nor logged.
        ok = t.acked;
        if (log_.size() >= kI2cLogCapacity)
            log_.erase(log_.begin(), log_.begin() + kI2cLogCapacity / 2);
        log_.push_back(std::move(t));
    }
    return ok;
}

std::vector<I2cBoardBus::Transfer> I2cBoardBus::transfers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void I2cBoardBus::clearTransfers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

} // namespace sim
