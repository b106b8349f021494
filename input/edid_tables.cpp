/*
 * Composes 22 EDID images from field helpers on first use and keeps them for the life of the
 * program. Each make function writes the base block with putBase, fills its four descriptor slots
 * with timing, text, range or empty descriptors, builds the CEA extension from data blocks
 * followed by timing descriptors, and closes both blocks with their checksums last, since any
 * later write would break the sums. encodeTiming, sum8, closeBlock and baseBlockGood are public as
 * well.
 */
#include "input/edid_tables.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Fields in Timing order: width, height, refresh, pixel clock, then horizontal and vertical front
// porch, sync and back porch; 1920 x 1080 has blanking 88 + 44 + 148 = 280 and 4 + 5 + 36 = 45 at
// a pixel clock of 148.5 MHz.
const edid_tables::Timing edid_tables::kPrepared[8] = {
    {1280, 720, 60, 7425, 110, 40, 220, 5, 5, 20},
    {1440, 480, 60, 5405, 32, 124, 120, 9, 6, 30},
    {1680, 720, 60, 9900, 260, 40, 220, 5, 5, 20},
    {1920, 1080, 60, 14850, 88, 44, 148, 4, 5, 36},
    {2560, 1080, 60, 19800, 248, 44, 148, 4, 5, 11},
    {2880, 480, 60, 10811, 64, 248, 240, 9, 6, 30},
    {3840, 2160, 30, 29700, 176, 88, 296, 8, 10, 72},
    {3840, 2160, 60, 59400, 176, 88, 296, 8, 10, 72},
};

// Only the porch and sync fields are filled; size, refresh and pixel clock are zero.
const edid_tables::Timing edid_tables::kBuiltBlanking[2] = {
    {0, 0, 0, 0, 48, 32, 80, 3, 10, 49},
    {0, 0, 0, 0, 176, 88, 296, 8, 10, 72},
};

namespace {

using Image = edid_tables::Image;

// Descriptor slots of the base block.
constexpr int kSlots[4] = {54, 72, 90, 108};

// The fields of the base block that differ between images.
struct Base {
    const char *maker;      // three letters
    uint16_t product;
    uint32_t serial;
    int week, year;
    int revision;           // 3 or 4
};

void putMaker(uint8_t *b, const char *m)
{
    // Each letter becomes 5 bits with 'A' = 1; "VRD" gives (22 << 10) | (18 << 5) | 4 = 0x5A44,
    // stored big-endian in bytes 8 and 9.
    const uint16_t v = static_cast<uint16_t>(((m[0] - '@') << 10) | ((m[1] - '@') << 5) | (m[2] - '@'));
    b[8] = static_cast<uint8_t>(v >> 8);
    b[9] = static_cast<uint8_t>(v);
}

void putBase(uint8_t *b, const Base &base)
{
    static const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    static const uint8_t colour[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
    std::memcpy(b, header, 8);
    putMaker(b, base.maker);
    // Product code and serial are stored little-endian, unlike the maker.
    b[10] = static_cast<uint8_t>(base.product);
    b[11] = static_cast<uint8_t>(base.product >> 8);
    for (int i = 0; i < 4; ++i)
        b[12 + i] = static_cast<uint8_t>(base.serial >> (8 * i));
    b[16] = static_cast<uint8_t>(base.week);
    // The year byte counts from 1990, so 2018 gives 28; bytes 18 and 19 hold version 1 and the
    // revision from Base.
    b[17] = static_cast<uint8_t>(base.year - 1990);
    b[18] = 1;
    b[19] = static_cast<uint8_t>(base.revision);
    b[20] = 0x80;
    b[21] = 80;
    b[22] = 45;
    b[23] = 0x78;
    b[24] = 0x0A;
    std::memcpy(b + 25, colour, 10);
    b[35] = 0x21;
    b[36] = 0x08;
    b[37] = 0x00;
    for (int i = 38; i < 54; ++i)
        b[i] = 0x01;
    // Byte 126 gives the number of extension blocks that follow.
    b[126] = 1;
}

void putTiming(uint8_t *d, const edid_tables::Timing &t)
{
    // The blanking passed on is the sum of front porch, sync and back porch; the other descriptor
    // fields come from Timing as they stand.
    edid_tables::encodeTiming(d, t.pclk10k, t.width, t.hfp + t.hsync + t.hback, t.height, t.vfp + t.vsync + t.vback,
                              t.hfp, t.hsync, t.vfp, t.vsync);
    // 531 = 0x213 and 302 = 0x12E: the low bytes go into 12 and 13, the high nibbles 2 and 1
    // together into 14.
    d[12] = 0x13;  // 531 x 302 mm
    d[13] = 0x2E;
    d[14] = 0x21;
    d[15] = 0;
    d[16] = 0;
    d[17] = 0x1E;
}

edid_tables::Timing timing(int w, int h, int pclk10k, int hfp, int hs, int hb, int vfp, int vs, int vb)
{
    // Refresh is left 0; a descriptor does not carry it.
    return {w, h, 0, pclk10k, hfp, hs, hb, vfp, vs, vb};
}

// A display descriptor: 00 00 00 tag 00, then 13 bytes of text ended by a
// line feed and padded with spaces.
void putText(uint8_t *d, uint8_t tag, const char *text)
{
    std::memset(d, 0, 18);
    d[3] = tag;
    const size_t n = std::strlen(text);
    // Text longer than 13 characters is cut off; "ZUV_K48HDMI20" is exactly 13, so it gets no line
    // feed.
    for (size_t i = 0; i < 13; ++i)
        d[5 + i] = i < n ? static_cast<uint8_t>(text[i]) : (i == n ? '\n' : ' ');
}

void putRange(uint8_t *d, int vmin, int vmax, int hmin, int hmax, int maxMHz)
{
    std::memset(d, 0, 18);
    d[3] = 0xFD;
    d[5] = static_cast<uint8_t>(vmin);
    d[6] = static_cast<uint8_t>(vmax);
    d[7] = static_cast<uint8_t>(hmin);
    d[8] = static_cast<uint8_t>(hmax);
    // The maximum pixel clock is stored in 10 MHz units: 300 gives 30, 600 gives 60.
    d[9] = static_cast<uint8_t>(maxMHz / 10);
    d[10] = 0x00;  // default timing formula
    d[11] = 0x0A;
    for (int i = 12; i < 18; ++i)
        d[i] = 0x20;
}

void putEmpty(uint8_t *d)
{
    std::memset(d, 0, 18);
    // Tag 0x10 with every other byte 0 marks an unused descriptor slot.
    d[3] = 0x10;
}

// The extension block: data blocks, then timing descriptors, then padding.
void putExtension(uint8_t *e, const std::vector<std::vector<uint8_t>> &blocks,
                  const std::vector<edid_tables::Timing> &timings)
{
    std::memset(e, 0, 128);
    e[0] = 0x02;
    e[1] = 0x03;
    e[3] = 0x71;
    int at = 4;
    for (const std::vector<uint8_t> &b : blocks) {
        std::memcpy(e + at, b.data(), b.size());
        at += static_cast<int>(b.size());
    }
    // Byte 2 is the offset of the first timing descriptor, 4 plus the sizes of all data blocks;
    // bytes after the last descriptor stay 0 as padding until the checksum.
    e[2] = static_cast<uint8_t>(at);
    for (const edid_tables::Timing &t : timings) {
        putTiming(e + at, t);
        at += 18;
    }
}

std::vector<uint8_t> dataBlock(int tag, std::initializer_list<uint8_t> payload)
{
    std::vector<uint8_t> b;
    // Tag in the top 3 bits and length in the low 5, so a payload holds at most 31 bytes; the
    // audio block's header is (1 << 5) | 3 = 0x23.
    b.push_back(static_cast<uint8_t>((tag << 5) | payload.size()));
    b.insert(b.end(), payload);
    return b;
}

std::vector<uint8_t> videoBlock(const std::vector<uint8_t> &vics)
{
    std::vector<uint8_t> b;
    // Tag 2 with one byte per video code; the 4k prepared list has 13 + 10 + 4 = 27 codes and the
    // IT6805 list 22, both within 31.
    b.push_back(static_cast<uint8_t>((2 << 5) | vics.size()));
    b.insert(b.end(), vics.begin(), vics.end());
    return b;
}

// Two-channel LPCM at 32/44.1/48 kHz, 16/20/24 bit; front left/right.
std::vector<uint8_t> audioBlock() { return dataBlock(1, {0x09, 0x07, 0x07}); }
std::vector<uint8_t> speakerBlock() { return dataBlock(4, {0x01, 0x00, 0x00}); }
// HDMI vendor block: physical address 1.0.0.0, maximum TMDS clock.
std::vector<uint8_t> hdmiBlock(int maxMHz)
{
    // The last payload byte is the TMDS clock in 5 MHz units, 300 giving 60.
    return dataBlock(3, {0x03, 0x0C, 0x00, 0x10, 0x00, 0x00, static_cast<uint8_t>(maxMHz / 5)});
}
// HDMI Forum block: version 1, 600 MHz, SCDC present.
std::vector<uint8_t> forumBlock() { return dataBlock(3, {0xD8, 0x5D, 0xC4, 0x01, 0x78, 0x80}); }

void close(Image &img)
{
    // Both checksums are written only after every other byte is in place.
    edid_tables::closeBlock(img.data());
    edid_tables::closeBlock(img.data() + 128);
}

const edid_tables::Timing k1080p = timing(1920, 1080, 14850, 88, 44, 148, 4, 5, 36);

Image make6602(int input)
{
    static const char *const names[4] = {"ZUV-EXT", "ZUV-DVI", "ZUV-HD1", "ZUV-HD2"};
    Image img{};
    uint8_t *b = img.data();
    // The four IT6602 images differ only in the product-name text chosen by input & 3.
    putBase(b, {"VRD", 0x0001, 0x01010101, 4, 2018, 4});
    putTiming(b + kSlots[0], k1080p);
    putRange(b + kSlots[1], 23, 120, 15, 133, 300);
    putTiming(b + kSlots[2], timing(2560, 1600, 26850, 48, 32, 80, 3, 6, 37));
    putText(b + kSlots[3], 0xFC, names[input & 3]);
    // The extension carries the 1080p timing twice after its data blocks.
    putExtension(b + 128, {videoBlock({0x01}), audioBlock(), speakerBlock(), hdmiBlock(300)}, {k1080p, k1080p});
    close(img);
    return img;
}

Image make6805(int chip)
{
    Image img{};
    uint8_t *b = img.data();
    const edid_tables::Timing k4k60 = timing(3840, 2160, 59400, 176, 88, 296, 8, 10, 72);
    const edid_tables::Timing k4k30 = timing(3840, 2160, 29700, 176, 88, 296, 8, 10, 72);
    const edid_tables::Timing k720 = timing(1280, 720, 7425, 110, 40, 220, 5, 5, 20);
    putBase(b, {"ZUV", 0x6805, 0x87654321, 46, 2015, 3});
    putTiming(b + kSlots[0], k4k60);
    putText(b + kSlots[1], 0xFF, "ZUV_K48HDMI20");
    putText(b + kSlots[2], 0xFC, (chip & 1) ? "ZUV_K48HD4" : "ZUV_K48HD3");
    putRange(b + kSlots[3], 29, 75, 31, 140, 600);
    std::vector<uint8_t> vics;
    // Video codes 93 to 102 come first, then the lower codes.
    for (int v = 93; v <= 102; ++v)
        vics.push_back(static_cast<uint8_t>(v));
    for (uint8_t v : {1, 2, 3, 4, 5, 16, 17, 18, 19, 20, 31, 32})
        vics.push_back(v);
    putExtension(b + 128, {videoBlock(vics), audioBlock(), speakerBlock(), hdmiBlock(300), forumBlock()},
                 {k4k30, k1080p, k720});
    close(img);
    return img;
}

Image makePrepared(bool fourK, int k)
{
    // One product code per prepared timing, indexed like kPrepared.
    static const uint8_t products[8] = {0x41, 0x40, 0x39, 0x43, 0x39, 0x39, 0x38, 0x37};
    Image img{};
    uint8_t *b = img.data();
    putBase(b, {"VRD", products[k & 7], 0x01010101, 42, 2024, 4});
    putTiming(b + kSlots[0], edid_tables::kPrepared[k & 7]);
    putEmpty(b + kSlots[1]);
    putEmpty(b + kSlots[2]);
    putText(b + kSlots[3], 0xFC, "ZUV-HDMI");
    std::vector<uint8_t> vics = {5, 0x84, 3, 1, 18, 19, 20, 22, 7, 0x90, 31, 32, 34};
    // The 4k set inserts ten codes between the common list and its last four codes.
    if (fourK) {
        for (uint8_t v : {93, 95, 96, 97, 98, 100, 101, 102, 94, 99})
            vics.push_back(v);
    }
    for (uint8_t v : {2, 6, 17, 21})
        vics.push_back(v);
    putExtension(b + 128, {videoBlock(vics), audioBlock(), speakerBlock(), hdmiBlock(300)}, {k1080p});
    close(img);
    return img;
}

struct Set {
    Image d6602[4];
    Image d6805[2];
    Image prep[2][8];
    // Builds all 4 + 2 + 16 images at once.
    Set()
    {
        for (int i = 0; i < 4; ++i)
            d6602[i] = make6602(i);
        for (int i = 0; i < 2; ++i)
            d6805[i] = make6805(i);
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 8; ++k)
                prep[s][k] = makePrepared(s == 1, k);
    }
};

const Set &images()
{
    // A function-local static, so the set is built on the first call of any accessor, and C++
    // initializes it exactly once even with concurrent first calls.
    static const Set set;
    return set;
}

} // namespace

const edid_tables::Image &edid_tables::default6602(int input) { return images().d6602[input & 3]; }
const edid_tables::Image &edid_tables::default6805(int chip) { return images().d6805[chip & 1]; }

const edid_tables::Image &edid_tables::defaultFor(int input)
{
    // Inputs 4 and 5 map to IT6805 chips 0 and 1; lower inputs use the IT6602 images masked to
    // 0-3.
    return input >= 4 ? default6805(input - 4) : default6602(input);
}

// k is masked to 0-7, so any value picks one of the eight images.
const edid_tables::Image &edid_tables::prepared(bool fourK, int k) { return images().prep[fourK ? 1 : 0][k & 7]; }

bool edid_tables::encodeTiming(uint8_t out[12], int pclk10k, int hact, int hblank, int vact, int vblank, int hfp,
                               int hsync, int vfp, int vsync)
{
    // All checks run before any byte is written, so on false `out` is untouched.
    if (pclk10k <= 0 || pclk10k > 65535 || hact <= 0 || hact > 4095 || vact <= 0 || vact > 4095)
        return false;
    if (hblank < 0 || hblank > 4095 || vblank < 0 || vblank > 4095 || hfp < 0 || hfp > 1023 || hsync < 0 ||
        hsync > 1023 || vfp < 0 || vfp > 63 || vsync < 0 || vsync > 63)
        return false;
    // For 1080p: 14850 = 0x3A02 gives bytes 02 3A; 1920 = 0x780 with blanking 280 = 0x118 gives
    // 80, 18 and 0x71; 1080 = 0x438 with blanking 45 gives 38, 2D and 0x40; vfp 4 and vsync 5 give
    // 0x45 in byte 10, and byte 11 is 0.
    out[0] = static_cast<uint8_t>(pclk10k);
    out[1] = static_cast<uint8_t>(pclk10k >> 8);
    out[2] = static_cast<uint8_t>(hact);
    out[3] = static_cast<uint8_t>(hblank);
    out[4] = static_cast<uint8_t>(((hact >> 8) << 4) | (hblank >> 8));
    out[5] = static_cast<uint8_t>(vact);
    out[6] = static_cast<uint8_t>(vblank);
    out[7] = static_cast<uint8_t>(((vact >> 8) << 4) | (vblank >> 8));
    out[8] = static_cast<uint8_t>(hfp);
    out[9] = static_cast<uint8_t>(hsync);
    out[10] = static_cast<uint8_t>(((vfp & 0x0F) << 4) | (vsync & 0x0F));
    out[11] = static_cast<uint8_t>(((hfp >> 8) << 6) | ((hsync >> 8) << 4) | ((vfp >> 4) << 2) | (vsync >> 4));
    return true;
}

uint8_t edid_tables::sum8(uint8_t start, const uint8_t *data, int length)
{
    // Sums in an unsigned int and truncates once at the end, which gives the same result as
    // wrapping after each byte.
    unsigned s = start;
    for (int i = 0; i < length; ++i)
        s += data[i];
    return static_cast<uint8_t>(s);
}

// The negation taken modulo 256 makes the 128 bytes sum to 0; a block whose first 127 bytes sum to
// 0x10 gets 0xF0.
void edid_tables::closeBlock(uint8_t *block128) { block128[127] = static_cast<uint8_t>(-sum8(0, block128, 127)); }

bool edid_tables::baseBlockGood(const uint8_t *image)
{
    static const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // Only the base block is checked; the extension's checksum is not.
    return std::memcmp(image, header, 8) == 0 && sum8(0, image, 128) == 0;
}
