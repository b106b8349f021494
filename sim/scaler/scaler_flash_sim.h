#pragma once
// The scaler's serial-flash controller (bank 0x04, registers 47-60) over a
// NOR flash, as the simulated chip runs it:
//   47 mode: 0x31 byte access, 0x01 erase, 0x33 DMA (0x37 into the line buffer)
//   48 command: 2 start a DMA, 4 erase, 5 single command (0x04 in 4B clears WEL)
//   4B erase opcode: 0x20 4 KiB, 0x52 32 KiB, 0xD8 64 KiB. The erase command
//      sends the write-enable opcode (4C) and then whatever opcode 4B holds:
//      an erase opcode erases the unit at the address, and the erase keeps
//      the flash busy (54 bit 3, 55 bit 0) for its first kEraseBusyReads
//      status reads; the write-disable 0x04 clears WEL and erases nothing;
//      any other opcode leaves WEL set and erases nothing
//   4E (4) address: writing its last byte (51) in byte-access mode programs
//      the bytes collected from the data port since the last program, as one
//      page program from the address where the first of them was collected
//      (a page program wraps inside its 256-byte page)
//   52 data port: written, collects a byte to program (at most a page);
//      read, gives the next byte of a read started through 53
//   53 written 1: starts a read at the address; read: bit 7 read starting,
//      bit 5 write buffer empty
//   54 status: bit 0 DMA busy, bit 1 program busy, bit 3 erase busy
//   55 the flash's status: bit 0 write in progress, bit 1 write enabled
//   56 (4) DMA length (bit 31 set), 5A DMA target: 0 OSD memory at 04:11,
//      1 line buffer at 04:27, 4 palette from entry 09:1F
// Without a flash the controller reads 0xFF and moves nothing.
#include "sim/nor_flash.h"
#include "sim/scaler/osd_engine_sim.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

class ScalerFlashSim {
public:
    using Registers = OsdEngineSim::Registers;
    static constexpr uint32_t kSize = 32u << 20;
    static constexpr size_t kPage = 256;
    static constexpr int kEraseBusyReads = 3;

    ScalerFlashSim(Registers &regs, OsdEngineSim &engine) : regs_(regs), engine_(engine) {}

    void setFlash(std::shared_ptr<NorFlash> flash) { flash_ = std::move(flash); }
    std::shared_ptr<NorFlash> flash() const { return flash_; }
    // The controller never finishes anything (every status stays busy).
    void setStuck(bool stuck) { stuck_ = stuck; }
    // The flash keeps its write-enable bit after each program and erase
    // until a write-disable command.
    void setKeepsWriteEnable(bool keeps) { keepsWel_ = keeps; }
    void reset();

    // True for the registers this model answers.
    static bool owns(int bank, int reg) { return bank == 0x04 && reg >= 0x47 && reg <= 0x60; }
    void written(int reg, uint8_t value);
    // A read of a live register (52-55); `stored` is the register file's byte.
    uint8_t read(int reg, uint8_t stored);

    // Page programs, erases and DMAs done so far.
    uint64_t programs() const { return programs_; }
    uint64_t erases() const { return erases_; }
    uint64_t dmas() const { return dmas_; }

private:
    uint32_t field(int reg, int count) const;
    void program();
    void erase();
    void dma();

    Registers &regs_;
    OsdEngineSim &engine_;
    std::shared_ptr<NorFlash> flash_;
    std::vector<uint8_t> pending_;
    uint32_t pendingAt_ = 0;
    uint32_t readAt_ = 0;
    bool wel_ = false;
    int eraseBusy_ = 0;  // status reads left that show the erase running
    bool stuck_ = false;
    bool keepsWel_ = false;
    uint64_t programs_ = 0, erases_ = 0, dmas_ = 0;
};

} // namespace sim
