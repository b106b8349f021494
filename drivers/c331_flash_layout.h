#pragma once
// Where things lie in the scaler's serial flash (32 MiB, NOR): the four OSD
// fonts, each a 35-byte header followed by its glyphs, then the caption
// bitmap and its palette. One layout for every writer and reader of that
// flash: the scaler's flash code and the USB upgrade, which writes fonts.
#include <cstdint>

namespace C331FlashLayout {

constexpr uint32_t kFlashSize = 32u << 20;

// The fonts, in the order 32ASCII, 32CHN, 64ASCII, 64CHN: where each header
// lies, and the size of its glyphs (behind the header).
constexpr int k32Ascii = 0, k32Chn = 1, k64Ascii = 2, k64Chn = 3;
constexpr uint32_t kFontHeaderSize = 35;
constexpr uint32_t kFontAt[4] = {0x000000, 0x010000, 0x410000, 0x450000};
constexpr uint32_t kGlyphSize[4] = {0x3000, 0x290000, 0xC000, 0xA40000};

// The caption bitmap (one palette index per pixel) and its palette.
constexpr uint32_t kBitmapAt = 0xED9800;
constexpr uint32_t kPaletteAt = 0x10D3C00;
constexpr uint32_t kPaletteBytes = 816;

// Where the area that holds `address` ends: the start of the next area
// (a font, the bitmap, the palette), or the flash's end.
constexpr uint32_t areaEnd(uint32_t address)
{
    const uint32_t starts[] = {kFontAt[0], kFontAt[1], kFontAt[2], kFontAt[3], kBitmapAt, kPaletteAt};
    uint32_t end = kFlashSize;
    for (uint32_t s : starts)
        if (s > address && s < end)
            end = s;
    return end;
}

} // namespace C331FlashLayout
