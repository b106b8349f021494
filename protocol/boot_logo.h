#pragma once
// The boot-logo partition's image: a fixed 372-byte header ("SSTAR", "DISP",
// the panel "LMT050_NAD", "LOGO" and its fixed panel parameters) with the
// picture length at byte 360, then the picture, then zeros up to the image
// size the partition always receives.
#include <array>
#include <cstdint>

class BootLogo {
public:
    static constexpr uint32_t kHeaderSize = 372;
    static constexpr uint32_t kLengthAt = 360;
    static constexpr uint32_t kImageSize = 0x60000;
    // The largest picture the image holds.
    static constexpr uint32_t kMaxPicture = kImageSize - kHeaderSize;

    // The header as stored before any upload (default length 0x17990).
    static const std::array<uint8_t, kHeaderSize> &header();
    // Writes the header with `pictureLength` into out[0..371].
    static void fillHeader(uint8_t *out, uint32_t pictureLength);
};
