/*
 * Turns SPI transfers into operations on the shared NorFlash model. Each transfer that reaches a
 * selected chip is logged first. Its first byte then picks the operation, and when there are four
 * or more bytes, bytes 1-3 give a big-endian 24-bit address. Write enable is a latch: 0x06 sets
 * it, and 0x04 and every erase or program attempt clear it, so each modifying command needs its
 * own enable. The receive buffer is filled with 0xFF first, so anything the chip does not answer
 * reads as 0xFF.
 */
#include "sim/fpga/spi_nor_sim.h"

#include "platform/host/host_soc.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// True when the 16-bit host register at this window offset reads zero.
bool padLow(uint32_t offset)
{
    return platform::HostSoc::instance().read16(platform::HostSoc::kWindowBase + offset) == 0;
}

constexpr size_t kNorLogCapacity = 100000;

// Big-endian address from bytes 1-3: bytes 02 12 34 56 give 0x123456.
uint32_t address24(const uint8_t *tx)
{
    return (uint32_t(tx[1]) << 16) | (uint32_t(tx[2]) << 8) | tx[3];
}

} // namespace

SpiNorSim::SpiNorSim(int index, std::shared_ptr<NorFlash> flash) : index_(index), flash_(std::move(flash)) {}

std::vector<uint8_t> SpiNorSim::uid(int index)
{
    return {0xC2, 0x25, 0x17, 0x4B, 0x10, 0x20, 0x30, static_cast<uint8_t>(0x40 + index)};
}

bool SpiNorSim::selected() const
{
    // Flash 0 needs both of its pads low and flash 1 needs all three; with any one of them high
    // the transfer is ignored, unlogged.
    if (index_ == 0)
        return padLow(0x207810) && padLow(0x207860);
    return padLow(0x207900) && padLow(0x20790C) && padLow(0x207950);
}

void SpiNorSim::transfer(const uint8_t *tx, uint8_t *rx, size_t length)
{
    if (rx)
        std::memset(rx, 0xFF, length);
    if (length == 0 || !tx || !selected())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t op = tx[0];
    // Transfers shorter than four bytes log address 0. Commands that arrive while the flash is
    // busy are still logged before being ignored.
    Command c{op, length >= 4 ? address24(tx) : 0, length};
    // The log is bounded: on reaching 100000 entries the oldest half is dropped before the new
    // command is appended.
    if (log_.size() >= kNorLogCapacity)
        log_.erase(log_.begin(), log_.begin() + kNorLogCapacity / 2);
    log_.push_back(c);
    // While a program or erase runs the chip answers the status read only.
    if (op != 0x05 && flash_->busy())
        return;

    switch (op) {
    case 0x06:
        writeEnabled_ = true;
        break;
    case 0x04:
        writeEnabled_ = false;
        break;
    case 0x05: {
        const bool busy = flash_->pollBusy();
        // The status goes out in the second byte, with bit 0 busy and bit 1 write enable; a
        // one-byte transfer gets no status.
        if (rx && length >= 2)
            rx[1] = static_cast<uint8_t>((busy ? 0x01 : 0x00) | (writeEnabled_ ? 0x02 : 0x00));
        break;
    }
    case 0x20:
    case 0x52:
    case 0xD8:
        if (length >= 4 && writeEnabled_) {
            // Erase size follows the opcode and the address is rounded down to it, so 0x20 at
            // 0x012345 erases 4096 bytes from 0x012000.
            const uint32_t unit = op == 0x20 ? 4096 : (op == 0x52 ? 32768 : 65536);
            flash_->erase(c.address & ~(unit - 1), unit);
        }
        writeEnabled_ = false;
        break;
    case 0x02:
        if (length > 4 && writeEnabled_) {
            // Data wraps inside the page, as on the chip.
            const uint32_t page = c.address & ~0xFFu;
            uint32_t at = c.address & 0xFF;
            size_t i = 4;
            while (i < length) {
                // Example: address 0x0000F0 with 40 data bytes programs 16 bytes at 0xF0-0xFF,
                // then the other 24 at 0x00-0x17 of the same page.
                const size_t run = std::min<size_t>(length - i, 256 - at);
                flash_->program(page + at, tx + i, run);
                i += run;
                at = (at + static_cast<uint32_t>(run)) & 0xFF;
            }
        }
        writeEnabled_ = false;
        break;
    case 0x0B:
        // Bytes 1-3 are the address and byte 4 is a dummy, so data starts at byte 5. A read that
        // would run past kSize is left all 0xFF.
        if (length > 5 && rx) {
            const uint32_t n = static_cast<uint32_t>(length - 5);
            if (c.address + n <= kSize)
                flash_->read(c.address, rx + 5, n);
        }
        break;
    case 0x4B:
        // The unique ID follows the same five-byte header; bytes after the eight ID bytes stay
        // 0xFF.
        if (rx && length > 5) {
            const std::vector<uint8_t> id = uid(index_);
            for (size_t i = 5; i < length && i - 5 < id.size(); ++i)
                rx[i] = id[i - 5];
        }
        break;
    default:
        break;
    }
}

std::vector<SpiNorSim::Command> SpiNorSim::commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void SpiNorSim::clearCommands()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

} // namespace sim
