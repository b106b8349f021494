// Register and RAM access to the two FPGAs, the mirrors, the reset lines and
// the readiness test.
#include "fpga/fpga_bus.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "drivers/fpga_drv.h"
#include "drivers/fpga_pad_lines.h"
#include "drivers/spi_bus.h"
#include "fpga/engine_block.h"
#include "platform/line_log.h"

#include <QMutexLocker>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Command type, placed in bits 1-4 of the SPI command word.
constexpr uint8_t TYPE_RAM = 1;
constexpr uint8_t TYPE_REG = 2;

enum RegClass { FPGA_REG, CONTROLLER_REG, NO_REG };

RegClass classOf(uint8_t reg)
{
    // Classifies a register number: for example 150 is FPGA_REG, 80 CONTROLLER_REG and 100 or 200
    // NO_REG.
    if (reg <= 63 || (reg >= 128 && reg <= 169))
        return FPGA_REG;
    if (reg >= 64 && reg <= 96)
        return CONTROLLER_REG;
    return NO_REG;
}

} // namespace

fpga_bus::fpga_bus() : drv_(new fpga_drv) {}

fpga_bus::~fpga_bus() = default;

int fpga_bus::open()
{
    for (int i = 0; i < 2; ++i) {
        // Driver index i opens FPGA i's SPI node and i + 2 its flash node, matching flashOf;
        // spiAccess skips an FPGA whose descriptor is negative.
        spiFd_[i] = drv_->initialize_vbyne1(i);
        flashFd_[i] = drv_->initialize_vbyne1(i + 2);
    }
    if (debugOn()) {
        platform::LineLog::print("\n fpga_vbyone1_fd fd = %d \n", spiFd_[0]);
        platform::LineLog::print("\n fpga_vbyone1_flash_fd fd = %d \n", flashFd_[0]);
    }
    // The flash descriptors reach the driver before the pad-line map, so they are set even when
    // open returns 255.
    drv_->set_flash_fds(flashFd_[0], flashFd_[1]);
    // Only a failed pad-line map marks the bus unavailable; an SPI node that did not open leaves
    // it available.
    if (FpgaPadLines::instance()->map() != 0) {
        available_ = false;
        return 255;
    }
    available_ = true;
    return 0;
}

void fpga_bus::setEffects(Effects effects)
{
    effects_ = std::move(effects);
}

uint32_t fpga_bus::fpga_cmd_to_spi_data(uint8_t type, uint8_t block, uint32_t address, uint8_t read)
{
    address &= 0xFF0FFF;
    // Layout: bit 0 read, bits 1-4 type, bits 8-15 block, bits 16-27 the address's low 12 bits.
    // For example type 1, block 3, address 0x123, read gives 0x01230303.
    return (read ? 1u : 0u) | (uint32_t(type & 0x0F) << 1) | (uint32_t(block) << 8) | ((address & 0xFFF) << 16);
}

uint32_t fpga_bus::fpga_reg_cmd_to_spi_data(uint8_t type, uint8_t block, uint8_t reg, uint8_t read, uint8_t mask)
{
    (void)block;
    // Register word: bit 0 read, bits 1-4 type, bits 16-23 register, and for writes the mask in
    // bits 24-31; block is not used. A write of register 2 with mask 0x04 gives 0x04020004.
    return (read ? 1u : 0u) | (uint32_t(type & 0x0F) << 1) | (uint32_t(reg) << 16) |
           (read ? 0u : uint32_t(mask) << 24);
}

void fpga_bus::spiAccess(uint8_t fpga, uint32_t command, const uint8_t *tx, uint8_t *rx, uint32_t length)
{
    // Any FPGA number folds onto 0 or 1. A closed bus or negative descriptor turns the access into
    // a silent no-op, leaving rx as the caller preset it.
    fpga &= 1;
    if (!available_.load() || spiFd_[fpga] < 0)
        return;
    FpgaPadLines *pads = FpgaPadLines::instance();
    // The command word goes out least significant byte first.
    const uint8_t cmd[4] = {static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8),
                            static_cast<uint8_t>(command >> 16), static_cast<uint8_t>(command >> 24)};
    // The SPI bus mutex is held across the whole framing, so the pad-line changes and transfers of
    // two accesses never interleave.
    QMutexLocker lock(&SpiBus::mutex());
    // Before the command, the target's command lines go high, its select low and the other FPGA's
    // select high. The command lines drop again before the payload.
    if (fpga == 0) {
        pads->drive(FpgaPadLines::FPGA0_CMD, true);
        pads->drive(FpgaPadLines::FPGA0_SEL, false);
        pads->drive(FpgaPadLines::FPGA1_SEL, true);
    } else {
        pads->drive(FpgaPadLines::FPGA1_CMD_A, true);
        pads->drive(FpgaPadLines::FPGA1_CMD_B, true);
        pads->drive(FpgaPadLines::FPGA1_SEL, false);
        pads->drive(FpgaPadLines::FPGA0_SEL, true);
    }
    fpga_drv::SPI_Transfer_Write(spiFd_[fpga], cmd, 4);
    if (fpga == 0) {
        pads->drive(FpgaPadLines::FPGA0_CMD, false);
    } else {
        pads->drive(FpgaPadLines::FPGA1_CMD_A, false);
        pads->drive(FpgaPadLines::FPGA1_CMD_B, false);
    }
    // A write sends tx as it is. A read clocks out 0xFF filler and receives into rx, using a stack
    // buffer up to 64 bytes and a heap vector beyond.
    if (length > 0) {
        if (tx) {
            fpga_drv::SPI_Transfer_Write(spiFd_[fpga], tx, length);
        } else if (length <= 64) {
            uint8_t filler[64];
            std::memset(filler, 0xFF, length);
            fpga_drv::SPI_Transfer(spiFd_[fpga], filler, rx, length);
        } else {
            std::vector<uint8_t> filler(length, 0xFF);
            fpga_drv::SPI_Transfer(spiFd_[fpga], filler.data(), rx, length);
        }
    }
    // Both selects end high, whichever FPGA was addressed.
    pads->drive(FpgaPadLines::FPGA0_SEL, true);
    pads->drive(FpgaPadLines::FPGA1_SEL, true);
}

void fpga_bus::read_fpga_register(uint8_t reg, uint8_t *out, uint8_t fpga)
{
    // Preset to 0xFF, so a skipped access reports 0xFF.
    uint8_t value = 0xFF;
    spiAccess(fpga, fpga_reg_cmd_to_spi_data(TYPE_REG, 0, reg, 1, 0), nullptr, &value, 1);
    if (out)
        *out = value;
}

void fpga_bus::write_fpga_register(uint8_t reg, uint8_t value, uint8_t fpga, uint8_t mask)
{
    spiAccess(fpga, fpga_reg_cmd_to_spi_data(TYPE_REG, 0, reg, 0, mask), &value, nullptr, 1);
}

void fpga_bus::read_from_register(uint8_t reg, uint8_t fpga)
{
    // Controller and unknown registers are never read from the FPGA; their mirror bytes change
    // only through writes.
    if (classOf(reg) != FPGA_REG)
        return;
    uint8_t value = 0;
    read_fpga_register(reg, &value, fpga);
    // The byte read is merged with the full mask 0xFF.
    mirrors_.mergeReg(fpga, reg, 0xFF, value);
}

void fpga_bus::markScreenState(uint8_t reg0, uint8_t mask, bool blockSideEffects)
{
    // ScreenState is 0 while register 0 bit 2 is set and 1 while it is clear. A handshake callback
    // that was never set counts as no hand-shake running.
    ScreenState = (reg0 & 0x04) ? 0 : 1;
    // A black-out written alone goes into the block while no LED hand-shake
    // runs.
    if (blockSideEffects && mask == 0x04 && (!effects_.handshake || effects_.handshake() == 0)) {
        // The block word is 1 for bit 2 set and 0 for clear; signal(1) then announces the change.
        engine_block::setU16(RamPara::BLACKOUT, (reg0 & 0x04) ? 1 : 0);
        engine_block::signal(1);
    }
    // The mirror's screen state follows every register 0 write, with or without side effects.
    mirrors_.setScreenState(ScreenState.load());
}

void fpga_bus::mergeRegister(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga, bool blockSideEffects)
{
    fpga &= 1;
    const RegClass cls = classOf(reg);
    if (cls == NO_REG)
        return;
    if (cls == CONTROLLER_REG) {
        mirrors_.mergeReg(fpga, reg, mask, value);
        return;
    }
    // An FPGA register is refreshed from the hardware first, so the mask merges into the FPGA's
    // current byte rather than an old image.
    read_from_register(reg, fpga);
    // The merged byte stays in the mirror even when bits are stripped from what is sent below.
    const uint8_t merged = mirrors_.mergeReg(fpga, reg, mask, value);
    uint8_t sent = merged;
    // Only through write_to_register: bit 2 set runs the mailbox instead of being sent, and bit 1
    // is never sent. For example merged 0x07 sends 0x01 and runs the mailbox, while the mirror
    // keeps 0x07.
    if (reg == 2 && blockSideEffects) {
        if (sent & 0x04) {
            sent = static_cast<uint8_t>(sent & ~0x04);
            if (effects_.mailbox)
                effects_.mailbox();
        }
        sent = static_cast<uint8_t>(sent & ~0x02);
    }
    // The screen state comes from the merged byte, not the sent one.
    if (reg == 0)
        markScreenState(merged, mask, blockSideEffects);
    // On a closed bus this write is dropped, while the mirror already holds the new value.
    write_fpga_register(reg, sent, fpga, mask);
}

void fpga_bus::write_to_register(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga)
{
    mergeRegister(reg, mask, value, fpga, true);
}

void fpga_bus::write_to_0x00_register(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga)
{
    mergeRegister(reg, mask, value, fpga, false);
}

void fpga_bus::write_fpga_ram(const uint8_t *data, uint32_t address, uint32_t length, uint8_t block, uint8_t fpga)
{
    if (!data || length == 0)
        return;
    spiAccess(fpga, fpga_cmd_to_spi_data(TYPE_RAM, block, address, 0), data, nullptr, length);
}

void fpga_bus::read_fpga_ram(uint8_t *out, uint32_t address, uint32_t length, uint8_t block, uint8_t fpga)
{
    if (!out || length == 0)
        return;
    // The output starts as all 0xFF, which is what remains when the access is skipped.
    std::memset(out, 0xFF, length);
    spiAccess(fpga, fpga_cmd_to_spi_data(TYPE_RAM, block, address, 1), nullptr, out, length);
}

void fpga_bus::FPGA_to_RAM(uint8_t fpga)
{
    // Registers 28-31 are re-read from the FPGA before they are copied.
    for (uint8_t r : {28, 29, 30, 31})
        read_from_register(r, fpga);
    // The four bytes are copied under the lock that mirrors_.lock() returns.
    auto m = mirrors_.lock();
    for (int k = 0; k < 4; ++k)
        m->MCU_RAM_CMD[12 + k] = mirrors_.reg(fpga, static_cast<uint8_t>(28 + k));
}

bool fpga_bus::get_fpga_status() const
{
    // FPGA 0 is checked first, then FPGA 1; any failed condition on either returns false. Only
    // mirrors and atomics are read, with no SPI access.
    for (int i = 0; i < 2; ++i) {
        // A reset returns the FPGA to the start of its bring-up: while its
        // reset line is held it answers nothing (every read gives 0xFF), even
        // though its mirrors still hold the running states until the release.
        if (phase_[i].resetHeld.load())
            return false;
        if (reg(i, 80) != 3 || phase_[i].bringup.load() != 7 || phase_[i].lighton.load() < 16)
            return false;
        // Register 0 bit 3 set in the mirror means the FPGA is not ready.
        if (reg(i, 0) & 0x08)
            return false;
    }
    return true;
}

uint32_t fpga_bus::get_wlan_state() const
{
    uint32_t state = 0;
    // The link words as the FPGA thread last read them (its link watch):
    // the pages ask on the GUI thread, which never waits for the bus.
    for (uint8_t i = 0; i < 2; ++i) {
        // An FPGA whose register 80 is not 3 contributes no bits.
        if (reg(i, 80) != 3)
            continue;
        // Registers 128 (low) and 144 (high) form a 12-bit port word, FPGA 1's in bits 12-23. For
        // example 0x05 and 0x01 on FPGA 1 give 0x105000.
        const uint32_t links = (reg(i, 128) | (uint32_t(reg(i, 144)) << 8)) & 0xFFF;
        state |= links << (12 * i);
    }
    return state;
}

void fpga_bus::reset_fpga_rst(uint8_t fpga)
{
    fpga &= 1;
    // The line stays low until fpga_manage::releaseResets drives it high again.
    FpgaPadLines::instance()->drive(fpga == 0 ? FpgaPadLines::FPGA0_RST : FpgaPadLines::FPGA1_RST, false);
    Phase &p = phase_[fpga];
    // The stamp is stored before resetHeld, so a reader that sees the hold also sees its stamp.
    p.resetStamp = G_timeTicks.load();
    p.resetHeld = 1;
    // Clears the light-on's link check state for the next bring-up.
    p.linkCheck = 0;
}
