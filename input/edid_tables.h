#pragma once
// The EDID images the input board's EEPROMs receive, composed once from
// their fields (no hand-typed hex). Every image is 256 bytes: a base block
// and one CEA extension (revision 3), each closed by its checksum.
//
// Fields the images fix beyond what the product needs are frozen here:
// input byte 0x80 (digital), screen size 80 x 45 cm, gamma 2.2, feature byte
// 0x0A, sRGB-like chromaticity, established timings 640x480/800x600/1024x768
// at 60 Hz, no standard timings; timing descriptors carry a 531 x 302 mm
// image size and digital separate sync with both polarities positive. The
// extension flags byte is 0x70 (underscan-free, basic audio, YCbCr 4:4:4 and
// 4:2:2) with the native-descriptor count 1.
#include <array>
#include <cstdint>

class edid_tables {
public:
    using Image = std::array<uint8_t, 256>;

    struct Timing {
        int width, height, refresh;
        int pclk10k;                // pixel clock in units of 10 kHz
        int hfp, hsync, hback;      // horizontal blanking = sum
        int vfp, vsync, vback;      // vertical blanking = sum
    };
    // The eight timings of the prepared images (k = 0..7).
    static const Timing kPrepared[8];
    // The fixed blanking a built descriptor gets: inputs 0-3, inputs 4-5.
    static const Timing kBuiltBlanking[2];

    // Default image of IT6602 input 0..3 and of IT6805 input 4..5.
    static const Image &default6602(int input);
    static const Image &default6805(int chip);
    // The input's own default image (0-3 the IT6602 set, 4-5 the IT6805 set).
    static const Image &defaultFor(int input);
    // Prepared image k of the 1080p set (inputs 0-3) or of the 4k set (4-5).
    static const Image &prepared(bool fourK, int k);

    // The 18-byte detailed timing descriptor's first 12 bytes (pixel clock,
    // sizes, porches and syncs; byte 11 0). False when the timing cannot be
    // held: pixel clock 0 or above 65535, an active size 0 or above 4095, a
    // blanking above 4095 or porches and syncs beyond their fields.
    static bool encodeTiming(uint8_t out[12], int pclk10k, int hact, int hblank, int vact, int vblank, int hfp,
                             int hsync, int vfp, int vsync);

    // Sum of `length` bytes added to `start`, modulo 256.
    static uint8_t sum8(uint8_t start, const uint8_t *data, int length);
    // Byte 127 (or 255) := the value that makes the block's sum 0.
    static void closeBlock(uint8_t *block128);
    // A good base block: header 00 FF FF FF FF FF FF 00 and sum 0.
    static bool baseBlockGood(const uint8_t *image);
};
