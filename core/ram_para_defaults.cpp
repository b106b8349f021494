/*
 * Builds the factory defaults once. A zeroed block is filled with the listed values, and its
 * persisted range, bytes 768..4095, is copied behind a two-byte marker into a file-sized table.
 * That table is kept as a function-local static. ram_para_apply_defaults copies the table's
 * persisted range back into a live block, leaving bytes below 768 untouched.
 */
#include "core/ram_para_defaults.h"

#include <cstring>

namespace {

// Defaults laid out on a whole block; everything unlisted is 0.
RAM_PARA_BLOCK buildDefaultBlock()
{
    RAM_PARA_BLOCK b;
    // The block has no initializer, so it is zeroed first; every field not set below stays 0.
    std::memset(b.bytes, 0, sizeof b.bytes);

    b.setU16(RamPara::WORD_770, 100);
    for (int i = 0; i < RamPara::INPUT_COUNT; ++i) {
        // Inputs 4 and 5 request 3840x2160 at 60; inputs 0..3 request 1920x1080 at 60.
        const bool uhd = i >= 4;
        b.setU16(RamPara::edidRequest(i), uhd ? 3840 : 1920);
        b.setU16(RamPara::edidRequest(i) + 2, uhd ? 2160 : 1080);
        b.setU16(RamPara::edidRequest(i) + 4, 60);
    }
    b.setU16(RamPara::SPLICE_MODE, 4);
    b.setU16(RamPara::LED_WIDTH, 1920);
    b.setU16(RamPara::LED_HEIGHT, 1080);
    b.setU16(RamPara::OCH_NUM_H, 1);
    b.setU16(RamPara::OCH_NUM_V, 1);
    b.setU16(RamPara::OCH_W, 1920);
    b.setU16(RamPara::OCH_H, 1080);
    b.setU16(RamPara::OUT1_W, 1920);
    b.setU16(RamPara::OUT1_H, 1080);
    b.setU16(RamPara::OUT2_W, 1920);
    b.setU16(RamPara::OUT2_H, 1080);

    // All 64 pattern records are filled, beyond the 40 of CROP_COUNT, covering 1472..2111 (1472 +
    // 64 * 10 = 2112).
    for (int k = 0; k < RamPara::CROP_PATTERN_COUNT; ++k) {
        const size_t r = RamPara::cropRecord(k);
        // Id 0x0002 decodes to input 2 and crop number 1, with the in-use bit clear.
        b.setU16(r + RamPara::CROP_ID, 0x0002);
        b.setU16(r + RamPara::CROP_W, 1920);
        b.setU16(r + RamPara::CROP_H, 1080);
    }

    b.setU16(RamPara::BRIGHTNESS, 100);
    b.setU16(RamPara::CONTRAST, 50);
    b.setU16(RamPara::SHARPNESS, 10);
    b.setU16(RamPara::SATURATION, 50);
    b.setU16(RamPara::COLOR_TEMP, 2);
    b.setU16(RamPara::GAIN_R, 64);
    b.setU16(RamPara::GAIN_G, 64);
    b.setU16(RamPara::GAIN_B, 64);
    for (int w = 0; w < RamPara::PRIORITY_COUNT; ++w)
        b.setU16(RamPara::priority(w), uint16_t(w));
    b.setU16(RamPara::WORD_2270, 1);

    // Only window 0 is switched on. Window w takes inputs[w] as its source with bit 15 clear, so
    // the source is an input, not a crop.
    static const uint16_t inputs[RamPara::WINDOW_COUNT] = {2, 5, 3, 4, 1, 0};
    for (int w = 0; w < RamPara::WINDOW_COUNT; ++w) {
        const size_t r = RamPara::window(w);
        b.setU16(r + RamPara::WIN_ON, w == 0 ? RamPara::WIN_ON_BIT : 0);
        b.setU16(r + RamPara::WIN_SOURCE, inputs[w]);
        b.setU16(r + RamPara::WIN_W, 1920);
        b.setU16(r + RamPara::WIN_H, 1080);
    }
    return b;
}

std::array<uint8_t, RamPara::FILE_SIZE> buildTable()
{
    const RAM_PARA_BLOCK b = buildDefaultBlock();
    // t{} zeroes the table, so bytes 3330..4095 after the copied range stay 0.
    std::array<uint8_t, RamPara::FILE_SIZE> t{};
    t[0] = RamPara::MARKER_BYTE;
    t[1] = RamPara::MARKER_BYTE;
    std::memcpy(t.data() + RamPara::FILE_MARKER_SIZE, b.bytes + RamPara::PERSIST_START, RamPara::PERSIST_SIZE);
    return t;
}

} // namespace

const std::array<uint8_t, RamPara::FILE_SIZE> &default_para_ramlist()
{
    // Built on the first call and shared after that.
    static const std::array<uint8_t, RamPara::FILE_SIZE> table = buildTable();
    return table;
}

void ram_para_apply_defaults(RAM_PARA_BLOCK &block)
{
    // The two marker bytes are skipped: table byte 2 goes to block byte 768.
    std::memcpy(block.bytes + RamPara::PERSIST_START, default_para_ramlist().data() + RamPara::FILE_MARKER_SIZE, RamPara::PERSIST_SIZE);
}
