/*
 * Checks ByteScan::findEither and findAny against firstOf, a plain search for the first byte equal
 * to any of the given values. Both sides report the match's offset from the start of the range, or
 * the range length when nothing matches. One test plants matches at every place for each length
 * and alignment; the other uses long random buffers and many start points.
 */
#include "protocol/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Searches only [from, from + len) and returns the offset from `from`, or len when there is no
// match.
size_t firstOf(const std::vector<uint8_t> &v, size_t from, size_t len, std::initializer_list<uint8_t> values)
{
    const auto it = std::find_if(v.begin() + long(from), v.begin() + long(from + len), [&values](uint8_t c) {
        return std::find(values.begin(), values.end(), c) != values.end();
    });
    return size_t(it - (v.begin() + long(from)));
}

// Every length up to a few words, every alignment, one or two matches at every
// place, and neighbours one bit away from a match (the bytes the word-wide test
// can flag falsely above a true match): the first match, or the length.
TEST(ByteScan, FindsTheFirstMatchAtEveryPlaceAndAlignment)
{
    std::mt19937 rng(3);
    for (size_t len = 0; len <= 40; ++len) {
        for (size_t shift = 0; shift < 8; ++shift) {
            for (size_t at = 0; at <= len; ++at) {
                // The 8 extra bytes after the range are filler as well, so a scan that looked past
                // len would disagree with firstOf.
                std::vector<uint8_t> v(shift + len + 8);
                for (auto &b : v)
                    b = uint8_t((rng() % 2 ? 0xA5 : 0x5A) ^ (1u << (rng() % 8)));
                // When at equals len, no match is planted.
                if (at < len)
                    v[shift + at] = rng() % 2 ? 0xA5 : 0x5A;
                // A second match just after the planted one checks that the first is the one
                // reported.
                if (at + 1 < len && rng() % 2)
                    v[shift + at + 1] = 0xA5;
                const uint8_t *p = v.data() + shift;
                ASSERT_EQ(ByteScan::findEither(p, len, 0xA5, 0x5A), firstOf(v, shift, len, {0xA5, 0x5A}))
                    << "len " << len << " shift " << shift << " at " << at;
                ASSERT_EQ(ByteScan::findAny(p, len, 0xA5, 0x5A, 0xA6, 0x5B),
                          firstOf(v, shift, len, {0xA5, 0x5A, 0xA6, 0x5B}))
                    << "len " << len << " shift " << shift << " at " << at;
            }
        }
    }
}

TEST(ByteScan, RandomBuffersAgreeWithAPlainSearch)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> v(rng() % 500);
        for (auto &b : v)
            b = uint8_t(rng() % 97 == 0 ? 0xA6 : rng() % 300 == 0 ? 0x5B : rng() % 256 == 0 ? 0xA5 : rng());
        // Start points advance by 1 to 50 bytes, and each search runs to the end of the buffer.
        for (size_t from = 0; from < v.size(); from += 1 + rng() % 50) {
            const size_t len = v.size() - from;
            ASSERT_EQ(ByteScan::findEither(v.data() + from, len, 0xA6, 0x5B), firstOf(v, from, len, {0xA6, 0x5B}));
            ASSERT_EQ(ByteScan::findAny(v.data() + from, len, 0xA5, 0x5A, 0xA6, 0x5B),
                      firstOf(v, from, len, {0xA5, 0x5A, 0xA6, 0x5B}));
        }
    }
}

} // namespace
