#pragma once
// The device identity: 32 lower-case hexadecimal characters derived from the
// SoC's three chip-ID words.
#include <cstdint>

class DeviceIdentity {
public:
    static constexpr uint32_t kWindowBase = 0x1F000000;
    static constexpr uint32_t kWindowLength = 0x2B0000;
    static constexpr uint32_t kControlOffset = 0x400C;   // bit 8 cleared before the read
    static constexpr uint32_t kIdOffsets[3] = {0x4058, 0x405C, 0x4060};

    // Reads the chip-ID words through the SoC window and writes the identity
    // into `pid` (32 bytes, no terminator). False, with `pid` untouched, when
    // the window cannot be opened.
    static bool load(char pid[32]);

    // The identity of three chip-ID words: the MD5 digest of their twelve
    // little-endian bytes as 32 lower-case hexadecimal characters.
    static void fromWords(const uint32_t words[3], char pid[32]);
};
