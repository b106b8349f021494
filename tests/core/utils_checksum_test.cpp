/*
 * Checks Utils::BCC, calcCRC16 and calcCRC32 against fixed values and against a bit-by-bit
 * reference. The reference is given the reflected polynomials 0xA001 and 0xEDB88320, starts from 0
 * and inverts nothing. BCC is checked as the XOR of all bytes, and zero length must give 0 without
 * reading the buffer.
 */
#include "core/utils.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytes(const std::string &s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// The table-driven rule, bit by bit: crc = T[(crc ^ b) & 0xFF] ^ (crc >> 8),
// T built from the reflected polynomial, start 0, nothing inverted.
template <typename T>
T reference(const std::vector<unsigned char> &data, T poly)
{
    // Instead of a table, each entry is computed by eight shift-and-xor steps, which gives the
    // same values.
    T crc = 0;
    for (unsigned char b : data) {
        T entry = static_cast<T>((crc ^ b) & 0xFF);
        for (int k = 0; k < 8; ++k)
            entry = (entry & 1) ? static_cast<T>((entry >> 1) ^ poly) : static_cast<T>(entry >> 1);
        crc = static_cast<T>(entry ^ (crc >> 8));
    }
    return crc;
}

} // namespace

TEST(UtilsChecksum, KnownValues)
{
    struct Case {
        std::vector<unsigned char> data;
        unsigned bcc;
        unsigned crc16;
        unsigned crc32;
    } cases[] = {
        {{}, 0, 0, 0},
        {{0xA5, 0x5A}, 0xFF, reference<uint16_t>({0xA5, 0x5A}, 0xA001), reference<uint32_t>({0xA5, 0x5A}, 0xEDB88320u)},
        {bytes("123456789"), 0x31, 0xBB3D, 0x2DFD2D88u},
        {bytes("abc"), 0x60, 0x9738, 0xCA6598D0u},
    };
    for (const Case &c : cases) {
        const unsigned char *p = c.data.empty() ? nullptr : c.data.data();
        const unsigned len = static_cast<unsigned>(c.data.size());
        EXPECT_EQ(Utils::BCC(p, len), c.bcc);
        EXPECT_EQ(Utils::calcCRC16(p, len), c.crc16);
        EXPECT_EQ(Utils::calcCRC32(p, len), c.crc32);
    }
}

TEST(UtilsChecksum, MatchesTheTableRuleOnEveryByteValue)
{
    std::vector<unsigned char> data;
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<unsigned char>(i * 7 + 3));
    for (size_t len : {size_t(1), size_t(2), size_t(255), size_t(256), size_t(1000)}) {
        std::vector<unsigned char> part(data.begin(), data.begin() + static_cast<long>(len));
        unsigned char x = 0;
        for (unsigned char b : part)
            x ^= b;
        EXPECT_EQ(Utils::BCC(part.data(), len), x) << len;
        EXPECT_EQ(Utils::calcCRC16(part.data(), len), reference<uint16_t>(part, 0xA001)) << len;
        EXPECT_EQ(Utils::calcCRC32(part.data(), len), reference<uint32_t>(part, 0xEDB88320u)) << len;
    }
}

TEST(UtilsChecksum, ZeroLengthReadsNothing)
{
    const unsigned char one = 0x42;
    // Zero length with a valid pointer must still give 0, so the byte 0x42 is never taken in.
    EXPECT_EQ(Utils::BCC(&one, 0), 0);
    EXPECT_EQ(Utils::calcCRC16(&one, 0), 0);
    EXPECT_EQ(Utils::calcCRC32(&one, 0), 0u);
}
