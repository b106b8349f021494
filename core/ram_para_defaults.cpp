#include "core/ram_para_defaults.h"

#include <cstring>

using namespace RamPara;

namespace {

// Defaults laid out on a whole block; everything unlisted is 0.
RAM_PARA_BLOCK buildDefaultBlock()
{
    RAM_PARA_BLOCK b;
    std::memset(b.bytes, 0, sizeof b.bytes);

    b.setU16(WORD_770, 100);
    for (int i = 0; i < INPUT_COUNT; ++i) {
        const bool uhd = i >= 4;
        b.setU16(edidRequest(i), uhd ? 3840 : 1920);
        b.setU16(edidRequest(i) + 2, uhd ? 2160 : 1080);
        b.setU16(edidRequest(i) + 4, 60);
    }
    b.setU16(SPLICE_MODE, 4);
    b.setU16(LED_WIDTH, 1920);
    b.setU16(LED_HEIGHT, 1080);
    b.setU16(OCH_NUM_H, 1);
    b.setU16(OCH_NUM_V, 1);
    b.setU16(OCH_W, 1920);
    b.setU16(OCH_H, 1080);
    b.setU16(OUT1_W, 1920);
    b.setU16(OUT1_H, 1080);
    b.setU16(OUT2_W, 1920);
    b.setU16(OUT2_H, 1080);

    for (int k = 0; k < CROP_PATTERN_COUNT; ++k) {
        const size_t r = cropRecord(k);
        b.setU16(r + CROP_ID, 0x0002);
        b.setU16(r + CROP_W, 1920);
        b.setU16(r + CROP_H, 1080);
    }

    b.setU16(BRIGHTNESS, 100);
    b.setU16(CONTRAST, 50);
    b.setU16(SHARPNESS, 10);
    b.setU16(SATURATION, 50);
    b.setU16(COLOR_TEMP, 2);
    b.setU16(GAIN_R, 64);
    b.setU16(GAIN_G, 64);
    b.setU16(GAIN_B, 64);
    for (int w = 0; w < PRIORITY_COUNT; ++w)
        b.setU16(priority(w), uint16_t(w));
    b.setU16(WORD_2270, 1);

    static const uint16_t inputs[WINDOW_COUNT] = {2, 5, 3, 4, 1, 0};
    for (int w = 0; w < WINDOW_COUNT; ++w) {
        const size_t r = window(w);
        b.setU16(r + WIN_ON, w == 0 ? WIN_ON_BIT : 0);
        b.setU16(r + WIN_SOURCE, inputs[w]);
        b.setU16(r + WIN_W, 1920);
        b.setU16(r + WIN_H, 1080);
    }
    return b;
}

std::array<uint8_t, FILE_SIZE> buildTable()
{
    const RAM_PARA_BLOCK b = buildDefaultBlock();
    std::array<uint8_t, FILE_SIZE> t{};
    t[0] = MARKER_BYTE;
    t[1] = MARKER_BYTE;
    std::memcpy(t.data() + FILE_MARKER_SIZE, b.bytes + PERSIST_START, PERSIST_SIZE);
    return t;
}

} // namespace

const std::array<uint8_t, FILE_SIZE> &default_para_ramlist()
{
    static const std::array<uint8_t, FILE_SIZE> table = buildTable();
    return table;
}

void ram_para_apply_defaults(RAM_PARA_BLOCK &block)
{
    std::memcpy(block.bytes + PERSIST_START, default_para_ramlist().data() + FILE_MARKER_SIZE, PERSIST_SIZE);
}
