/*
 * Checks the LittleEndian helpers that read and write 16- and 32-bit words low byte first. Fixed
 * byte patterns are read against expected words. Writes at an offset into a filled buffer show
 * that only the word's own bytes change. Round trips run over edge values.
 */
#include "core/little_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

// Words are stored low byte first; bytes with the top bit set must not
// spread a sign into the word.
TEST(LittleEndian, ReadsLowByteFirst)
{
    struct Case {
        std::array<uint8_t, 4> bytes;
        uint16_t word16;
        uint32_t word32;
    };
    // get16 uses only the first two bytes, for example 0x78,0x56 reads as 0x5678. The rows with
    // 0x80 and 0xFF show that high bytes add no sign.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0x0000, 0x00000000u},
        {{0x34, 0x12, 0x00, 0x00}, 0x1234, 0x00001234u},
        {{0x78, 0x56, 0x34, 0x12}, 0x5678, 0x12345678u},
        {{0xFF, 0x80, 0x00, 0x80}, 0x80FF, 0x800080FFu},
        {{0x80, 0xFF, 0xFF, 0xFF}, 0xFF80, 0xFFFFFF80u},
        {{0xFE, 0xFF, 0x01, 0x00}, 0xFFFE, 0x0001FFFEu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LittleEndian::get16(c.bytes.data()), c.word16);
        EXPECT_EQ(LittleEndian::get32(c.bytes.data()), c.word32);
    }
}

TEST(LittleEndian, WritesLowByteFirstAndOnlyItsOwnBytes)
{
    std::array<uint8_t, 8> buffer;
    // The 0xAA fill marks bytes that must stay untouched: put16 at offset 1 may change only bytes
    // 1 and 2.
    buffer.fill(0xAA);
    LittleEndian::put16(buffer.data() + 1, 0xBEEF);
    EXPECT_EQ(buffer, (std::array<uint8_t, 8>{0xAA, 0xEF, 0xBE, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));

    buffer.fill(0xAA);
    LittleEndian::put32(buffer.data() + 2, 0x80C0E0F0u);
    EXPECT_EQ(buffer, (std::array<uint8_t, 8>{0xAA, 0xAA, 0xF0, 0xE0, 0xC0, 0x80, 0xAA, 0xAA}));
}

TEST(LittleEndian, WrittenWordsReadBack)
{
    std::array<uint8_t, 4> buffer{};
    // The values sit at the 8-, 16- and 31-bit edges. put16 stores only the low half, so 0x10000
    // reads back as 0.
    for (uint32_t v : {0u, 1u, 0x7Fu, 0x80u, 0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        LittleEndian::put32(buffer.data(), v);
        EXPECT_EQ(LittleEndian::get32(buffer.data()), v);
        LittleEndian::put16(buffer.data(), uint16_t(v));
        EXPECT_EQ(LittleEndian::get16(buffer.data()), uint16_t(v));
    }
}
