/*
 * Checks the MD5 class against known digests, including the empty input and a default-constructed
 * object. It also checks that toString() can be taken mid-stream with later update() calls
 * continuing the stream. Further tests cover that digest() gives the same bytes twice, that
 * reset() starts over, and that data fed in pieces of many sizes hashes the same as data fed
 * whole.
 */
#include "core/md5.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Hashes the whole string in one constructor call and returns the hex text.
std::string md5(const std::string &s)
{
    MD5 m(s.data(), s.size());
    return m.toString();
}

} // namespace

TEST(MD5Digest, RfcTestSuite)
{
    struct Case {
        const char *input;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(md5(c.input), c.digest) << c.input;
    // With no input at all, the digest must equal the one for the empty string.
    MD5 fresh;
    EXPECT_EQ(fresh.toString(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5Digest, DigestMidStreamThenContinue)
{
    MD5 m;
    m.update("ab", 2);
    // The digest after "ab" equals a fresh hash of "ab", and the later "c" still yields the digest
    // of "abc", so taking a digest leaves the stream intact.
    EXPECT_EQ(m.toString(), md5("ab"));
    m.update("c", 1);
    EXPECT_EQ(m.toString(), "900150983cd24fb0d6963f7d28e17f72");
    // The digest after "abc" does not end the stream: "def" continues it.
    m.update("def", 3);
    EXPECT_EQ(m.toString(), "e80b5017098950fc58aad83c8c14978e");

    // Across block boundaries: a digest after 63, 64 and 65 bytes.
    const std::string text(200, 'q');
    MD5 s;
    size_t fed = 0;
    for (size_t stop : {size_t(63), size_t(64), size_t(65), size_t(120), size_t(200)}) {
        s.update(text.data() + fed, stop - fed);
        fed = stop;
        EXPECT_EQ(s.toString(), md5(text.substr(0, stop))) << stop;
    }
}

TEST(MD5Digest, DigestTwiceGivesTheSameBytes)
{
    MD5 m("message digest", 14);
    unsigned char first[16];
    // The first result is copied out, so the comparison holds whatever the returned pointer shows
    // after the second call.
    std::memcpy(first, m.digest(), 16);
    const unsigned char *second = m.digest();
    EXPECT_EQ(std::memcmp(first, second, 16), 0);
    EXPECT_EQ(m.toString(), "f96b697d7cb7938d525a2f31aaf161d0");
    const unsigned char expected[16] = {0xf9, 0x6b, 0x69, 0x7d, 0x7c, 0xb7, 0x93, 0x8d,
                                        0x52, 0x5a, 0x2f, 0x31, 0xaa, 0xf1, 0x61, 0xd0};
    EXPECT_EQ(std::memcmp(second, expected, 16), 0);
}

TEST(MD5Digest, ResetStartsOver)
{
    MD5 m("something else", 14);
    m.digest();
    m.reset();
    m.update("abc", 3);
    EXPECT_EQ(m.toString(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Digest, OneMebibyteInOddPieces)
{
    std::vector<unsigned char> data(1 << 20);
    // A fixed seed and fixed constants make the data the same on every run. Taking x >> 16 uses
    // the higher bits of each step.
    uint32_t x = 12345;
    for (auto &b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    MD5 whole(data.data(), data.size());
    const std::string expected = whole.toString();

    MD5 pieces;
    size_t pos = 0;
    const size_t sizes[] = {1, 3, 63, 64, 65, 127, 1000, 4097, 7};
    // Piece sizes cycle through nine lengths around the 64-byte block size, and std::min clips the
    // last piece to what is left.
    for (size_t i = 0; pos < data.size(); ++i) {
        size_t n = std::min(sizes[i % 9], data.size() - pos);
        pieces.update(data.data() + pos, n);
        pos += n;
    }
    EXPECT_EQ(pieces.toString(), expected);
    // A known value: the 1 MiB of zero bytes.
    std::vector<unsigned char> zeros(1 << 20, 0);
    // A zero-filled mebibyte is checked against its known digest, independent of the pieces
    // comparison above.
    EXPECT_EQ(MD5(zeros.data(), zeros.size()).toString(), "b6d81b360a5672d80c27430f39153e2c");
}
