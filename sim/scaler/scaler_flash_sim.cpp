/*
 * Runs the scaler's serial-flash controller over the bank-04 registers. written() reacts to writes
 * of the data port (52), the address's last byte (51), the read start (53) and the command
 * register (48), and the mode byte in 47 decides whether a command programs, erases or starts a
 * DMA. read() answers the live data and status registers 52-55. A program works on bytes collected
 * in pending_, an erase starts a countdown of busy status reads, and a DMA copies flash bytes into
 * the OSD engine.
 */
#include "sim/scaler/scaler_flash_sim.h"

#include <algorithm>

namespace sim {

namespace {
constexpr int kBank = 0x04;
} // namespace

void ScalerFlashSim::reset()
{
    pending_.clear();
    // The attached flash stays; the controller state, both knobs and the counters go back to zero.
    pendingAt_ = readAt_ = 0;
    eraseBusy_ = 0;
    wel_ = stuck_ = keepsWel_ = false;
    programs_ = erases_ = dmas_ = 0;
}

// Little-endian value of `count` bank-04 registers from `reg`, with the index wrapping inside
// 0..0x7F; e.g. 4E..51 holding 00 10 02 00 gives 0x00021000.
uint32_t ScalerFlashSim::field(int reg, int count) const
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= static_cast<uint32_t>(regs_[kBank][(reg + i) & 0x7F]) << (8 * i);
    return v;
}

void ScalerFlashSim::written(int reg, uint8_t value)
{
    const uint8_t mode = regs_[kBank][0x47];
    switch (reg) {
    case 0x52:
        // Bytes beyond one page are dropped. The first byte fixes the start address, taken from
        // 4E-51 as they stand at that moment.
        if (mode == 0x31 && pending_.size() < kPage) {
            if (pending_.empty())
                pendingAt_ = field(0x4E, 4);
            pending_.push_back(value);
        }
        break;
    case 0x51:
        if (mode == 0x31 && !pending_.empty())
            program();
        break;
    case 0x53:
        if (value & 1)
            readAt_ = field(0x4E, 4);
        break;
    case 0x48:
        if (value == 4 && mode == 0x01)
            erase();
        else if (value == 2 && (mode == 0x33 || mode == 0x37))
            dma();
        else if (value == 5 && regs_[kBank][0x4B] == 0x04)
            wel_ = false;
        break;
    default:
        break;
    }
}

void ScalerFlashSim::program()
{
    if (flash_ && !stuck_) {
        // A page program stays inside its page: bytes past its end wrap to
        // the page's start. Bytes not given stay as they are (0xFF programs
        // nothing).
        const uint32_t page = pendingAt_ & ~static_cast<uint32_t>(kPage - 1);
        uint8_t image[kPage];
        std::fill(image, image + kPage, 0xFF);
        for (size_t i = 0; i < pending_.size(); ++i)
            image[(pendingAt_ + i) & (kPage - 1)] = pending_[i];
        if (flash_->program(page, image, kPage))
            ++programs_;
        // WEL follows keepsWel_ whether or not the flash accepted the program.
        wel_ = keepsWel_;
    }
    // The collected bytes are dropped even without a flash or when stuck, so the next data byte
    // starts a new page.
    pending_.clear();
}

void ScalerFlashSim::erase()
{
    if (!flash_ || stuck_)
        return;
    // The write-enable opcode sets WEL before 4B is looked at, so a 0x04 in 4B still ends with WEL
    // clear.
    if (regs_[kBank][0x4C] == 0x06)
        wel_ = true;
    uint32_t unit;
    switch (regs_[kBank][0x4B]) {
    case 0x20: unit = 4096; break;
    case 0x52: unit = 32768; break;
    case 0xD8: unit = 65536; break;
    case 0x04: wel_ = false; return;
    default: return;
    }
    // A failed erase leaves the busy countdown, the counter and WEL as they are.
    if (!wel_ || !flash_->erase(field(0x4E, 4), unit))
        return;
    ++erases_;
    eraseBusy_ = kEraseBusyReads;
    wel_ = keepsWel_;
}

void ScalerFlashSim::dma()
{
    if (!flash_ || stuck_ || regs_[kBank][0x5F] != 2)
        return;
    const uint32_t from = field(0x4E, 4);
    // Bit 31 of the length is masked off. The copy is cut at the flash's end, e.g. from = size-16
    // and length 64 copies 16 bytes.
    const uint32_t length = field(0x56, 4) & 0x7FFFFFFFu;
    if (from >= flash_->size())
        return;
    std::vector<uint8_t> data(std::min<uint32_t>(length, flash_->size() - from));
    if (!flash_->read(from, data.data(), data.size()))
        return;
    switch (regs_[kBank][0x5A] & 15) {
    case 0: engine_.memory().write(field(0x11, 4), data.data(), data.size()); engine_.touch(); break;
    case 1: engine_.tableWrite(field(0x27, 2), data.data(), data.size()); break;
    case 4: engine_.paletteWrite(regs_[0x09][0x1F], data.data(), data.size()); break;
    default: return;
    }
    ++dmas_;
}

uint8_t ScalerFlashSim::read(int reg, uint8_t stored)
{
    switch (reg) {
    // The read address advances on every read, even without a flash (which reads 0xFF).
    case 0x52: {
        uint8_t b = 0xFF;
        if (flash_)
            flash_->read(readAt_, &b, 1);
        ++readAt_;
        return b;
    }
    case 0x53:
        if (stuck_)
            return 0x80;
        return pending_.empty() ? 0x20 : 0x00;
    case 0x54: {
        if (stuck_)
            return 0x0B;
        // 54 and 55 share one countdown, and each read of either uses up one step, so three status
        // reads in all show the erase.
        if (eraseBusy_ > 0) {
            --eraseBusy_;
            return 0x08;
        }
        const bool busy = flash_ && flash_->pollBusy();
        return busy ? 0x0A : 0x00;
    }
    case 0x55: {
        if (stuck_)
            return 0x03;
        const bool erasing = eraseBusy_ > 0;
        if (erasing)
            --eraseBusy_;
        const bool busy = erasing || (flash_ && flash_->busy());
        return static_cast<uint8_t>((busy ? 0x01 : 0x00) | (wel_ ? 0x02 : 0x00));
    }
    default:
        return stored;
    }
}

} // namespace sim
