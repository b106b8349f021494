#pragma once
// The scaler's OSD drawing engine and palette, as the simulated chip runs
// them over its OSD memory. Bank 0x04 holds the engine:
//   08 command (1 paint, 2 copy, 3 character run; runs when written)
//   0B (2) fill colour (palette index in the low byte)
//   0D (4) source address, 11 (4) destination address
//   1B destination stride, 1C source stride (128-byte units; 512-byte units
//      when 22 bit 4, for the source bit 5)
//   1E (2) width - 1, 20 (2) height - 1
//   23 first entry, 24 (2) entries - 1 of a character run
//   27 (2) pointer into the character table, 29 its data port (the pointer
//      moves on with every byte); 2A glyph cell: bit 6 set 64x64 dots, else
//      32x32 (one bit per dot, first dot in the top bit)
// The character table: at 0x0A00 the cell height - 1 (bit 7: doubled), from 0
// five bytes per character: glyph number (2), foreground and background
// palette index, cell width - 1 (bit 7: doubled). Glyph n lies at the
// source address + n x the cell's bytes.
// The palette (256 entries of red, green, blue) is written through bank 0x09
// register 1F (first entry) and 20 (data port, moving on per byte) while
// bank 0xFF register 01 bit 0 is set.
#include "sim/scaler/osd_memory.h"

#include <cstdint>

namespace sim {

class OsdEngineSim {
public:
    using Registers = uint8_t[256][128];

    explicit OsdEngineSim(Registers &regs) : regs_(regs) {}

    // A register write the chip has stored; runs what it starts.
    void written(int bank, int reg, uint8_t value);
    void reset();

    OsdMemory &memory() { return mem_; }
    const OsdMemory &memory() const { return mem_; }
    // Palette entry i as 0xRRGGBB.
    uint32_t paletteColour(int i) const;
    // Palette bytes from entry `first` on (DMA into the palette).
    void paletteWrite(int first, const uint8_t *data, size_t length);
    // Character-table bytes at `address` (DMA into the line buffer).
    void tableWrite(uint32_t address, const uint8_t *data, size_t length);
    // Drawing commands run so far.
    uint64_t commands() const { return commands_; }
    // Moves on with every change of the OSD memory, the palette or a window
    // register (the picture may have changed).
    uint64_t version() const { return version_; }
    void touch() { ++version_; }

private:
    uint32_t field(int reg, int count) const;
    uint32_t stride(int reg, int unitBit) const;
    void paint();
    void copy();
    void characterRun();

    Registers &regs_;
    OsdMemory mem_;
    uint8_t table_[0x10000] = {};
    uint32_t tablePtr_ = 0;
    uint8_t palette_[256 * 3] = {};
    uint32_t palettePtr_ = 0;
    uint64_t commands_ = 0;
    uint64_t version_ = 0;
};

} // namespace sim
