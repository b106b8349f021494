#pragma once
// The 4096-byte parameter block, its named offsets, the user-mode slot and
// the crop record. All words are little-endian; offsets are byte offsets from
// the start of the block. Bytes 768..4095 are persisted in the parameter file,
// bytes 896..4095 form the mode image kept in the user-mode slots.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RamPara {

// --- sizes and ranges ------------------------------------------------------
constexpr size_t BLOCK_SIZE = 4096;
constexpr size_t PERSIST_START = 768;                          // first persisted byte
constexpr size_t PERSIST_SIZE = BLOCK_SIZE - PERSIST_START;    // 3328
constexpr size_t MODE_IMAGE_START = 896;                       // first byte of the mode image
constexpr size_t MODE_IMAGE_SIZE = BLOCK_SIZE - MODE_IMAGE_START;  // 3200

// Parameter file: marker, then block bytes 768..4095, then the default
// table's tail (zeros).
constexpr size_t FILE_SIZE = 4096;
constexpr size_t FILE_MARKER_SIZE = 2;
constexpr uint8_t MARKER_BYTE = 0xAA;
constexpr uint8_t EMPTY_BYTE = 0xFF;
constexpr size_t FILE_PERSIST_END = FILE_MARKER_SIZE + PERSIST_SIZE;  // 3330

// --- not persisted ---------------------------------------------------------
constexpr size_t SCRATCH = 0;             // 256 bytes host scratch
constexpr size_t SCRATCH_SIZE = 256;
constexpr size_t INPUT_SUMMARY = 256;     // + 6 * input: u16 w, u16 h, u8 Hz, u8 status
constexpr size_t INPUT_SUMMARY_SIZE = 6;
constexpr int INPUT_COUNT = 6;

// --- control words ---------------------------------------------------------
constexpr size_t LANGUAGE = 768;          // u16
constexpr size_t WORD_770 = 770;          // u16, no reader
constexpr size_t LOCK_FLAG = 772;         // u16
constexpr size_t WIFI_SWITCH = 774;       // u8
constexpr size_t TEST_PATTERN = 864;      // u8
constexpr size_t CURRENT_MODE = 866;      // u16, 1..16, 0 none
constexpr size_t SAVE_REQUEST = 868;      // u16, 1..16, 0 none

// --- mode image ------------------------------------------------------------
constexpr size_t EDID_REQUEST = 896;      // + 6 * input: u16 width, height, rate
constexpr size_t EDID_REQUEST_SIZE = 6;
constexpr size_t SPLICE_MODE = 1376;
constexpr size_t LED_WIDTH = 1378;
constexpr size_t LED_HEIGHT = 1380;
constexpr size_t LED_X = 1382;
constexpr size_t LED_Y = 1384;
constexpr size_t OCH_NUM_H = 1386;
constexpr size_t OCH_NUM_V = 1388;
constexpr size_t OCH_W = 1390;
constexpr size_t OCH_H = 1392;
constexpr size_t OUTPUT_BANDWIDTH = 1394;
constexpr size_t OUT1_X = 1408;
constexpr size_t OUT1_Y = 1410;
constexpr size_t OUT1_W = 1412;
constexpr size_t OUT1_H = 1414;
constexpr size_t OUT2_X = 1416;
constexpr size_t OUT2_Y = 1418;
constexpr size_t OUT2_W = 1420;
constexpr size_t OUT2_H = 1422;

constexpr size_t CROP_RECORD = 1472;      // + 10 * k
constexpr size_t CROP_RECORD_SIZE = 10;
constexpr int CROP_COUNT = 40;
constexpr int CROP_PATTERN_COUNT = 64;    // the default table fills 1472..2111
constexpr size_t CROP_ID = 0, CROP_X = 2, CROP_Y = 4, CROP_W = 6, CROP_H = 8;
constexpr uint16_t CROP_IN_USE = 0x8000;
constexpr uint16_t CROP_NUMBER_MASK = 0x7F;   // bits 8..14: crop number - 1
constexpr int CROP_NUMBER_SHIFT = 8;
constexpr uint16_t CROP_INPUT_MASK = 0x0F;    // the input is the low 4 bits
constexpr int CROP_NUMBERS = 40;              // crop numbers 1..40 per input

constexpr size_t AUDIO_WINDOW = 2112;
constexpr size_t DOT_BY_DOT = 2114;
constexpr size_t BLACKOUT = 2116;
constexpr size_t SWITCH_EFFECT = 2118;
constexpr size_t OSD_ENABLE = 2124;

constexpr size_t BRIGHTNESS = 2176;
constexpr size_t CONTRAST = 2178;
constexpr size_t SHARPNESS = 2180;
constexpr size_t SATURATION = 2182;
constexpr size_t COLOR_TEMP = 2184;
constexpr size_t GAIN_R = 2186;
constexpr size_t GAIN_G = 2188;
constexpr size_t GAIN_B = 2190;

constexpr size_t PRIORITY = 2208;         // + 2 * w, w = 0..15
constexpr int PRIORITY_COUNT = 16;
constexpr size_t WORD_2270 = 2270;        // u16, no reader

constexpr size_t WINDOW = 2272;           // + 26 * w
constexpr size_t WINDOW_SIZE = 26;
constexpr int WINDOW_COUNT = 6;
// window record fields
constexpr size_t WIN_ON = 0;              // bit 0
constexpr size_t WIN_WORD2 = 2;
constexpr size_t WIN_MIRROR = 4;
constexpr size_t WIN_BACKUP = 6;
constexpr size_t WIN_SOURCE = 8;          // bit 15 crop; low byte crop index or input
constexpr size_t WIN_X = 10, WIN_Y = 12, WIN_W = 14, WIN_H = 16;
constexpr size_t WIN_FLAGS = 18;
constexpr size_t WIN_VOLUME = 20;         // u8
constexpr size_t WIN_AUDIO = 21;          // u8, bit 7 audio on
constexpr size_t WIN_DBD_MODE = 22;
constexpr size_t WIN_WORD24 = 24;
constexpr uint16_t WIN_ON_BIT = 0x0001;
constexpr uint16_t SOURCE_CROP_BIT = 0x8000;
constexpr uint16_t FLAG_BLACK = 0x0001;
constexpr uint16_t FLAG_FREEZE = 0x0002;
constexpr uint16_t FLAG_FADE = 0x0004;
constexpr uint16_t FLAG_DOT_BY_DOT = 0x0100;

constexpr size_t FADE = 2816;             // + 4 * w: u16 fade-in, u16 fade-out
constexpr int FADE_COUNT = 16;
constexpr uint8_t FADE_START_LOW = 60;

// offsets of records
constexpr size_t inputSummary(int i) { return INPUT_SUMMARY + INPUT_SUMMARY_SIZE * size_t(i); }
constexpr size_t edidRequest(int i) { return EDID_REQUEST + EDID_REQUEST_SIZE * size_t(i); }
constexpr size_t cropRecord(int k) { return CROP_RECORD + CROP_RECORD_SIZE * size_t(k); }
constexpr size_t priority(int w) { return PRIORITY + 2 * size_t(w); }
constexpr size_t window(int w) { return WINDOW + WINDOW_SIZE * size_t(w); }
constexpr size_t fade(int w) { return FADE + 4 * size_t(w); }

// --- languages -------------------------------------------------------------
constexpr int LANGUAGE_COUNT = 5;         // 0 zh-CN, 1 en, 2 ru, 3 vi, 4 zh-TW

// --- user-mode slots -------------------------------------------------------
constexpr int SLOT_COUNT = 16;
constexpr size_t SLOT_SIZE = 4098;
constexpr size_t SLOT_MARKER = 0;         // bytes 0..1
constexpr size_t SLOT_IMAGE = 2;          // bytes 2..3201: block bytes 896..4095
constexpr size_t SLOT_FILE_SIZE = 4096;   // the mode file holds slot bytes 0..4095
// The slot's copy of block word 2124 (caption switch).
constexpr size_t SLOT_CAPTION = SLOT_IMAGE + (OSD_ENABLE - MODE_IMAGE_START);  // 1230

// --- register image --------------------------------------------------------
constexpr size_t REG_SIZE = 1064;
constexpr int REG_WRITABLE = 170;         // registers 0..169

// --- protocol RAM map ------------------------------------------------------
constexpr uint32_t SLOT_ADDRESS_BASE = 0x1000;   // slot n at 0x1000 * (n + 1)
constexpr uint32_t SLOT_ADDRESS_END = 0x11000;

// The fields of a crop record's id word, and the ranges of the input and
// window indices. A host can write any byte of the block, so every index
// taken from it is checked with these before it is used.
constexpr bool cropInUse(uint16_t id) { return (id & CROP_IN_USE) != 0; }
constexpr int cropInput(uint16_t id) { return id & CROP_INPUT_MASK; }
constexpr int cropNumber(uint16_t id) { return ((id >> CROP_NUMBER_SHIFT) & CROP_NUMBER_MASK) + 1; }
constexpr bool validInput(int input) { return input >= 0 && input < INPUT_COUNT; }
constexpr bool validWindow(int w) { return w >= 0 && w < WINDOW_COUNT; }

inline uint16_t getU16(const uint8_t *p, size_t off) { return uint16_t(p[off] | (p[off + 1] << 8)); }
inline void setU16(uint8_t *p, size_t off, uint16_t v)
{
    p[off] = uint8_t(v & 0xFF);
    p[off + 1] = uint8_t(v >> 8);
}

} // namespace RamPara

// The parameter block itself: raw bytes with word helpers.
struct RAM_PARA_BLOCK {
    uint8_t bytes[RamPara::BLOCK_SIZE];

    uint8_t u8(size_t off) const { return bytes[off]; }
    void setU8(size_t off, uint8_t v) { bytes[off] = v; }
    uint16_t u16(size_t off) const { return RamPara::getU16(bytes, off); }
    void setU16(size_t off, uint16_t v) { RamPara::setU16(bytes, off, v); }
    int16_t i16(size_t off) const { return int16_t(u16(off)); }
};
static_assert(sizeof(RAM_PARA_BLOCK) == 4096, "parameter block is 4096 bytes");

// One stored user mode: marker 0xAA 0xAA (stored) or 0xFF 0xFF (empty), the
// mode image (block bytes 896..4095) and a reserved tail.
struct USER_MODE_SLOT {
    uint8_t bytes[RamPara::SLOT_SIZE];

    bool stored() const { return bytes[0] == RamPara::MARKER_BYTE && bytes[1] == RamPara::MARKER_BYTE; }
    void setMarker(uint8_t v) { bytes[0] = bytes[1] = v; }
    uint16_t caption() const { return RamPara::getU16(bytes, RamPara::SLOT_CAPTION); }
    uint8_t *image() { return bytes + RamPara::SLOT_IMAGE; }
    const uint8_t *image() const { return bytes + RamPara::SLOT_IMAGE; }
};
static_assert(sizeof(USER_MODE_SLOT) == 4098, "user-mode slot is 4098 bytes");

// A crop record as the pages see it.
struct CROP_PARA {
    int32_t id;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
