// On-screen text engine: the chip's drawing engine, text drawing and palette.
#include "platform/line_log.h"
#include "scaler/c331_osd.h"

#include "scaler/c331_debug.h"

#include <algorithm>
#include <cstdio>

namespace {
// Drawing engine registers (bank 0x04).
constexpr uint32_t kCommand = 0x040801, kStatus = 0x041701, kColour = 0x040B02, kSource = 0x040D04;
constexpr uint32_t kDest = 0x041104, kDstStride = 0x041B01, kSrcStride = 0x041C01, kWidth = 0x041E02;
constexpr uint32_t kHeight = 0x042002, kUnits = 0x042201, kFirst = 0x042301, kCount = 0x042401;
constexpr uint32_t kCount2 = 0x042501, kCount3 = 0x042601, kTablePtr = 0x042702, kTableData = 0x042901;
constexpr uint32_t kCell = 0x042A01;
// Table position where the cell height is written before the table pointer is set back to 0 for
// the character entries.
constexpr uint32_t kHeightEntry = 0x0A00;
// The most table entries one run sends; the rest of the text is not drawn.
constexpr int kMaxEntries = 128;

// Any code of 256 or more counts as full width, the same split the caption renderer uses for its
// wide count.
bool fullWidth(uint16_t code) { return (code >> 8) != 0; }
} // namespace

// Turns a width in dots into a line stride: 128-dot units doubled, then rounded up to a multiple
// of 4. For example, 1920 gives 15, then 30, then 32. Above 64 the stride is kept in quarters with
// the shift flag set; for example, 5000 gives 80, stored as 20 with shift 1. A negative width
// counts as 0.
void c331_osd::setMemoryWidth(int32_t width)
{
    int32_t mwi = 2 * ((std::max(width, 0) + 127) / 128);
    mwi = (mwi + 3) / 4 * 4;
    if (mwi > 64) {
        p_.g_osd_mwi = mwi / 4;
        p_.g_osd_mwi_shift = 1;
    } else {
        p_.g_osd_mwi = mwi;
        p_.g_osd_mwi_shift = 0;
    }
}

// Polls the status register for up to kEngineMs. On a timeout it logs, then sets engine_failed_,
// so paint, copy and string calls return at once until beginRedraw. The command register is
// cleared either way.
bool c331_osd::finishCommand()
{
    const c331_regs::Poll p = regs_.poll(kStatus, 0x01, false, kEngineMs);
    if (!p.done) {
        platform::LineLog::print("OSD engine busy Timeout Error!!. The caption redraw stops here (04:17 = %02x).\n",
                                 p.last);
        engine_failed_ = true;
    }
    regs_.wr(kCommand, 0);
    return p.done;
}

// Fills a w by h rectangle. The address is plane + x + y * stride, with the stride in 128-byte
// units, or in 512-byte units when shifted. For example, mwi=32, y=10 and x=5 give plane + 40960 +
// 5. Width and height are written minus one, so non-positive sizes are skipped. `chip` is unused.
void c331_osd::osd_paint(int chip, int x, int w, int y, int h, int colour, uint32_t plane)
{
    (void)chip;
    if (engine_failed_ || w <= 0 || h <= 0)
        return;
    const uint32_t line = static_cast<uint32_t>(p_.g_osd_mwi) * static_cast<uint32_t>(y);
    regs_.wr(kColour, static_cast<uint32_t>(colour));
    regs_.wr(kWidth, static_cast<uint32_t>(w - 1));
    regs_.wr(kHeight, static_cast<uint32_t>(h - 1));
    regs_.wr(kDest, plane + static_cast<uint32_t>(x) + (p_.g_osd_mwi_shift ? line << 9 : line << 7));
    regs_.wr(kSrcStride, static_cast<uint32_t>(p_.g_osd_mwi));
    regs_.wr(kDstStride, static_cast<uint32_t>(p_.g_osd_mwi));
    regs_.wr(kUnits, p_.g_osd_mwi_shift ? 48 : 0);
    regs_.wr(kCommand, 1);
    finishCommand();
}

// The addresses are taken as given. From a bitmap, the source stride comes from w: w/128 below
// 8320, and w>>9 with 32 added to the units otherwise. For example, w=1920 gives 15 and w=9000
// gives 17. A plane-to-plane copy uses the OSD stride on both sides.
void c331_osd::osd_copy(int chip, uint32_t source, uint32_t destination, int w, int h, int from_bitmap)
{
    (void)chip;
    if (engine_failed_ || w <= 0 || h <= 0)
        return;
    uint32_t srcStride, units;
    if (from_bitmap) {
        srcStride = w < 8320 ? static_cast<uint32_t>(w) / 128 : static_cast<uint32_t>(w) >> 9;
        units = (p_.g_osd_mwi_shift ? 16 : 0) + (w >= 8320 ? 32 : 0);
    } else {
        srcStride = static_cast<uint32_t>(p_.g_osd_mwi);
        units = p_.g_osd_mwi_shift ? 48 : 0;
    }
    regs_.wr(kSource, source);
    regs_.wr(kDest, destination);
    regs_.wr(kWidth, static_cast<uint32_t>(w - 1));
    regs_.wr(kHeight, static_cast<uint32_t>(h - 1));
    regs_.wr(kSrcStride, srcStride);
    regs_.wr(kDstStride, static_cast<uint32_t>(p_.g_osd_mwi));
    regs_.wr(kUnits, units);
    regs_.wr(kCommand, 2);
    finishCommand();
}

// Writes five bytes per entry: glyph low byte, glyph high byte, fg, bg, and the width minus one in
// 7 bits with the doubling flag in bit 7. Codes 0x4E00 to 0x9FFF take glyphs after the half-width
// table at full cell width. For example, 0x4E01 becomes base+1. Printable codes 0x20 to 0x7F take
// code-0x20 at half width. Other narrow codes get glyph 0.
int c331_osd::putEntry(uint16_t code, int fg, int bg, int cell_w, int is64)
{
    const uint32_t dbl = p_.osd_char_double ? 0x80 : 0;
    const c331_sflash::Font half = is64 ? c331_sflash::F64ASCII : c331_sflash::F32ASCII;
    // The half-width table's size in 512- or 128-byte units, which is where the full-width glyphs
    // begin.
    const uint32_t base = c331_sflash::PS_CHAR_SIZE[half] / (is64 ? 512 : 128);
    uint32_t glyph = 0;
    int width = cell_w / 2;
    int cells = 1;
    if (fullWidth(code)) {
        if (code >= 0x4E00 && code <= 0x9FFF) {
            glyph = code - 0x4E00 + base;
            width = cell_w;
        } else {
            // Each blank half takes half the cell, so the pair still covers one full-width cell.
            cells = 2; // no glyph: a blank full-width cell of two blank halves
        }
    } else if (code >= 0x20 && code <= 0x7F) {
        glyph = code - 0x20;
    }
    for (int i = 0; i < cells; ++i) {
        regs_.wr(kTableData, glyph & 0xFF);
        regs_.wr(kTableData, (glyph >> 8) & 0xFF);
        regs_.wr(kTableData, static_cast<uint32_t>(fg));
        regs_.wr(kTableData, static_cast<uint32_t>(bg));
        regs_.wr(kTableData, (static_cast<uint32_t>(width - 1) & 0x7F) | dbl);
    }
    return cells;
}

// Nothing is sent for zero entries. The glyphs are read from the half-width font's address in
// flash. The destination always counts the stride in 128-byte units; strideUnits has already
// multiplied a shifted stride by 4, so this matches osd_paint's address.
void c331_osd::sendRun(int entries, int x, int y, uint32_t plane, int is64)
{
    if (entries == 0)
        return;
    const c331_sflash::Fonts f = flash_.fontsLocked();
    const uint32_t line = static_cast<uint32_t>(strideUnits()) * static_cast<uint32_t>(y);
    regs_.wr(kFirst, 0);
    regs_.wr(kCount, static_cast<uint32_t>(entries - 1));
    regs_.wr(kCount2, 0);
    regs_.wr(kCount3, 0);
    regs_.wr(kSource, f.addr[is64 ? c331_sflash::F64ASCII : c331_sflash::F32ASCII]);
    regs_.wr(kDest, plane + static_cast<uint32_t>(x) + (line << 7));
    regs_.wr(kCommand, 3);
    finishCommand();
}

void c331_osd::osd_put_unicode_string(int chip, const uint8_t *text, int x, int y, int fg, int bg, int cell_w,
                                      int cell_h, uint32_t plane, int is64)
{
    osd_put_unicode_string_1char_vardo(chip, text, 0, kLineChars, x, y, fg, bg, cell_w, cell_h, plane, is64);
}

void c331_osd::osd_put_unicode_string_1char_vardo(int chip, const uint8_t *text, int first, int count, int x, int y,
                                                  int fg, int bg, int cell_w, int cell_h, uint32_t plane, int is64)
{
    (void)chip;
    if (engine_failed_ || !text || first < 0)
        return;
    // The cell register and the height entry must be written before the pointer goes back to 0,
    // where putEntry's entries start.
    regs_.wr(kCell, is64 ? 72 : 8);
    regs_.wr(kTablePtr, kHeightEntry);
    regs_.wr(kTableData, (static_cast<uint32_t>(cell_h - 1) & 0x7F) | (p_.osd_char_double ? 0x80 : 0));
    regs_.wr(kTablePtr, 0);
    int entries = 0;
    // Stops at the first zero code, at the end of the line, or when the next character would pass
    // kMaxEntries.
    for (int k = first; k < first + count && k < kLineChars; ++k) {
        const uint16_t code = static_cast<uint16_t>(text[2 * k] << 8 | text[2 * k + 1]);
        if (code == 0)
            break;
        // Counted beforehand like putEntry's own count, so that a two-entry blank is never cut in
        // half at the limit.
        const int need = (fullWidth(code) && (code < 0x4E00 || code > 0x9FFF)) ? 2 : 1;
        if (entries + need > kMaxEntries)
            break;
        entries += putEntry(code, fg, bg, cell_w, is64);
    }
    sendRun(entries, x, y, plane, is64);
}

void c331_osd::gen_char(int chip)
{
    if (p_.g_unicode_line == 0)
        return;
    const int cell = p_.PM_OSD_CHAR_64DOT ? 64 : 32;
    const int scale = p_.osd_char_double ? 2 : 1;
    const int bg = p_.PS_BG_TRANS ? 255 : 1;
    const int fg = 2;
    const int is64 = p_.PM_OSD_CHAR_64DOT ? 1 : 0;
    for (int i = 0; i < std::min(p_.g_unicode_line, kLines); ++i) {
        const uint8_t *text = p_.osd_unicode_text[i];
        const int y = i * cell * scale + p_.PS_CHAR_VST + p_.g_osd_v_alignment_value_vardo;
        int x = p_.PS_CHAR_HST + p_.g_osd_max_line_x_vardo[i];
        if (p_.g_osd_h_alignment_vardo != 3) {
            osd_put_unicode_string(chip, text, x, y, fg, bg, cell, cell, panel_.memOsd, is64);
            continue;
        }
        // Justify draws one character per run. Each advance is a half or full cell times scale,
        // plus the line's gap. Zero codes are skipped here rather than ending the line.
        int drawn = 0;
        for (int k = 0; k < kLineChars; ++k) {
            const uint16_t code = static_cast<uint16_t>(text[2 * k] << 8 | text[2 * k + 1]);
            if (code == 0)
                continue;
            C331_DBG("\n 1char[%d] hst= %d k=%d\n", i, x, k);
            osd_put_unicode_string_1char_vardo(chip, text, k, 1, x, y, fg, bg, cell, cell, panel_.memOsd, is64);
            x += (fullWidth(code) ? cell : cell / 2) * scale + p_.g_osd_hmargin_vardo[i];
            // drawn goes 2, 4, 6 and so on, so with a remainder of 4 the first two characters each
            // add one extra dot.
            drawn += 2;
            if (drawn <= p_.osd_line_remainder[i])
                x += 1;
        }
    }
}

// Writes the background colour, then the character colour, as three bytes each, low byte first.
// The writes sit between setting 0xFF0101 to 1 and back to 0.
void c331_osd::set_char_color(int chip)
{
    (void)chip;
    regs_.wr(0xFF0101, 1);
    regs_.wr(0x091F01, 1);
    const uint32_t colours[2] = {static_cast<uint32_t>(p_.PS_BG_COLOR), static_cast<uint32_t>(p_.PS_CHAR_COLOR)};
    for (uint32_t c : colours) {
        regs_.wr(0x092001, c & 0xFF);
        regs_.wr(0x092001, (c >> 8) & 0xFF);
        regs_.wr(0x092001, (c >> 16) & 0xFF);
    }
    regs_.wr(0xFF0101, 0);
}
