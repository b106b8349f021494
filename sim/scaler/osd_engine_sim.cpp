/*
 * Models the scaler's on-screen-display engine: written() sees every register write the chip has
 * stored and keeps the palette and character-table pointers. A write to engine register 0x08 runs
 * paint, copy or a character run over the OSD memory, using address, size and stride fields read
 * from bank 0x04. field() assembles multi-byte register values, low byte first, and stride() turns
 * a stride register into bytes. version_ advances on memory, palette and window-register changes,
 * so a reader can compare it to decide whether to redraw. reset() empties memory, table and
 * palette but does not touch the register array.
 */
#include "sim/scaler/osd_engine_sim.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sim {

namespace {
constexpr int kEngine = 0x04;
// Sits just past 512 five-byte character entries (512 * 5 = 0x0A00), so no entry can overlap it.
constexpr uint32_t kHeightEntry = 0x0A00;
} // namespace

void OsdEngineSim::reset()
{
    mem_.clear();
    std::memset(table_, 0, sizeof table_);
    std::memset(palette_, 0, sizeof palette_);
    tablePtr_ = palettePtr_ = 0;
    commands_ = 0;
    // Bumped so a cleared screen counts as a changed picture.
    ++version_;
}

uint32_t OsdEngineSim::field(int reg, int count) const
{
    // Low byte comes from `reg`, and the register index wraps at 0x7F. For example, 0x1E = 0x7F
    // and 0x1F = 0x02 give 0x027F, a width of 640 after the +1.
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= static_cast<uint32_t>(regs_[kEngine][(reg + i) & 0x7F]) << (8 * i);
    return v;
}

uint32_t OsdEngineSim::stride(int reg, int unitBit) const
{
    // Bit `unitBit` of register 0x22 selects the unit. For example, a stride register of 5 gives
    // 640 bytes with the bit clear and 2560 with it set.
    const uint32_t unit = (regs_[kEngine][0x22] >> unitBit) & 1 ? 512 : 128;
    return regs_[kEngine][reg] * unit;
}

void OsdEngineSim::written(int bank, int reg, uint8_t value)
{
    if (bank == 0x09 && reg == 0x1F) {
        // Entries are three bytes each, so entry 2 starts at byte 6.
        palettePtr_ = value * 3u;
    } else if (bank == 0x09 && reg == 0x20) {
        // Bytes are taken only while bank 0xFF register 01 bit 0 is set. Bytes past the 768-byte
        // palette are dropped, and the pointer stops at the end.
        if ((regs_[0xFF][0x01] & 1) && palettePtr_ < sizeof palette_) {
            palette_[palettePtr_++] = value;
            ++version_;
        }
    } else if (bank == kEngine && (reg == 0x27 || reg == 0x28)) {
        // A write to either byte reloads the whole 16-bit pointer, so writing low then high leaves
        // the complete address.
        tablePtr_ = field(0x27, 2);
    } else if (bank == kEngine && reg == 0x29) {
        // The pointer wraps at 64 KiB, the size of the table.
        table_[tablePtr_ & 0xFFFF] = value;
        tablePtr_ = (tablePtr_ + 1) & 0xFFFF;
    } else if (bank == kEngine && reg == 0x08) {
        // Unknown command values return before the counters, so they change neither commands_ nor
        // version_.
        if (value == 1)
            paint();
        else if (value == 2)
            copy();
        else if (value == 3)
            characterRun();
        else
            return;
        ++commands_;
        ++version_;
    } else if ((bank & 0x0F) == 0x09 || (bank & 0x0F) == 0x08) {
        // Matches any bank whose low nibble is 8 or 9, such as 0x18 or 0x29, including bank 0x09
        // registers other than 1F and 20.
        ++version_; // window registers of a channel
    }
}

void OsdEngineSim::paint()
{
    const uint8_t colour = regs_[kEngine][0x0B];
    // Width and height are stored minus one, so 0 means one dot or line.
    const uint32_t w = field(0x1E, 2) + 1, h = field(0x20, 2) + 1;
    const uint32_t dst = field(0x11, 4), pitch = stride(0x1B, 4);
    // Row y starts at dst + y * pitch. A pitch of 0 repaints the same row h times.
    for (uint32_t y = 0; y < h; ++y)
        mem_.fill(dst + y * pitch, colour, w);
}

void OsdEngineSim::copy()
{
    const uint32_t w = field(0x1E, 2) + 1, h = field(0x20, 2) + 1;
    const uint32_t src = field(0x0D, 4), dst = field(0x11, 4);
    const uint32_t srcPitch = stride(0x1C, 5), dstPitch = stride(0x1B, 4);
    // Each row is read whole into `line` before it is written, so source and destination may
    // overlap within a row.
    std::vector<uint8_t> line(w);
    for (uint32_t y = 0; y < h; ++y) {
        mem_.read(src + y * srcPitch, line.data(), w);
        mem_.write(dst + y * dstPitch, line.data(), w);
    }
}

void OsdEngineSim::characterRun()
{
    const uint32_t dim = (regs_[kEngine][0x2A] & 0x40) ? 64 : 32;
    // One bit per dot: 32x32 gives 128 bytes per glyph, 64x64 gives 512.
    const uint32_t cellBytes = dim * dim / 8;
    const uint8_t hEntry = table_[kHeightEntry];
    const uint32_t vScale = (hEntry & 0x80) ? 2 : 1;
    // For example, a height entry of 0x8F gives (15 + 1) * 2 = 32 output rows.
    const uint32_t rows = ((hEntry & 0x7F) + 1u) * vScale;
    const uint32_t first = regs_[kEngine][0x23];
    const uint32_t count = field(0x24, 2) + 1;
    const uint32_t font = field(0x0D, 4), dst = field(0x11, 4), pitch = stride(0x1B, 4);
    std::vector<uint8_t> glyph(cellBytes), line;
    uint32_t x = 0;
    // The bound stops at entry 511 (5 * 511 + 4 = 2559), so the height entry is never read as a
    // character.
    for (uint32_t e = first; e < first + count && 5 * e + 4 < 0x0A00; ++e) {
        const uint8_t *ent = table_ + 5 * e;
        const uint32_t index = ent[0] | ent[1] << 8;
        const uint8_t fg = ent[2], bg = ent[3];
        const uint32_t hScale = (ent[4] & 0x80) ? 2 : 1;
        // For example, a width byte of 0x8F gives 32 dots, each glyph column drawn twice.
        const uint32_t width = ((ent[4] & 0x7Fu) + 1) * hScale;
        // Glyph n is read from font + n * cellBytes.
        mem_.read(font + index * cellBytes, glyph.data(), cellBytes);
        line.assign(width, bg);
        for (uint32_t y = 0; y < rows; ++y) {
            const uint32_t gy = y / vScale;
            for (uint32_t i = 0; i < width; ++i) {
                const uint32_t gx = i / hScale;
                // Bits are taken top bit first. Dots beyond the glyph cell, when the width or rows
                // exceed `dim`, get the background colour.
                const bool on = gy < dim && gx < dim && ((glyph[gy * dim / 8 + gx / 8] >> (7 - gx % 8)) & 1);
                line[i] = on ? fg : bg;
            }
            // Characters sit side by side on the same rows; x moves right by each character's
            // width.
            mem_.write(dst + y * pitch + x, line.data(), width);
        }
        x += width;
    }
}

uint32_t OsdEngineSim::paletteColour(int i) const
{
    // An out-of-range index yields 0, which is black.
    if (i < 0 || i > 255)
        return 0;
    const uint8_t *p = palette_ + 3 * i;
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

void OsdEngineSim::paletteWrite(int first, const uint8_t *data, size_t length)
{
    // A negative `first` starts at entry 0. Copying stops at the 768-byte end, and palettePtr_ is
    // left untouched.
    size_t at = static_cast<size_t>(std::max(first, 0)) * 3;
    for (size_t i = 0; i < length && at < sizeof palette_; ++i)
        palette_[at++] = data[i];
    ++version_;
}

void OsdEngineSim::tableWrite(uint32_t address, const uint8_t *data, size_t length)
{
    // Addresses wrap at 64 KiB. version_ does not change, because the table only affects the
    // picture once a character run draws it.
    for (size_t i = 0; i < length; ++i)
        table_[(address + i) & 0xFFFF] = data[i];
}

} // namespace sim
