#pragma once
// Finds the first of a few byte values in a buffer, eight bytes at a time:
// the frame collectors look for the start and end bytes, the codec for the
// four reserved bytes. A word has a byte equal to v exactly when w ^ v...v
// has a zero byte; the lowest flagged byte of the classic zero-byte test is
// always a true one (only bytes above a zero byte can be flagged falsely), so
// on a little-endian machine the first match is the lowest flagged byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

class ByteScan {
public:
    // Index of the first byte equal to `a` or `b`, or `len` when there is none.
    static size_t findEither(const uint8_t *p, size_t len, uint8_t a, uint8_t b)
    {
        size_t i = 0;
        for (; i + 8 <= len; i += 8) {
            const uint64_t w = load(p + i);
            if (const uint64_t m = equal(w, a) | equal(w, b))
                return i + first(m, p + i, [a, b](uint8_t c) { return c == a || c == b; });
        }
        for (; i < len; ++i)
            if (p[i] == a || p[i] == b)
                return i;
        return len;
    }

    // Index of the first byte equal to one of `a`, `b`, `c`, `d`, or `len`.
    static size_t findAny(const uint8_t *p, size_t len, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
    {
        const auto is = [a, b, c, d](uint8_t x) { return x == a || x == b || x == c || x == d; };
        size_t i = 0;
        for (; i + 8 <= len; i += 8) {
            const uint64_t w = load(p + i);
            if (const uint64_t m = equal(w, a) | equal(w, b) | equal(w, c) | equal(w, d))
                return i + first(m, p + i, is);
        }
        for (; i < len; ++i)
            if (is(p[i]))
                return i;
        return len;
    }

private:
    static constexpr uint64_t kOnes = 0x0101010101010101ull;
    static constexpr uint64_t kHighs = 0x8080808080808080ull;

    static uint64_t load(const uint8_t *p)
    {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    // The high bit of each byte of `w` equal to `v` (and maybe of bytes above one).
    static uint64_t equal(uint64_t w, uint8_t v)
    {
        const uint64_t x = w ^ (kOnes * v);
        return (x - kOnes) & ~x & kHighs;
    }
    // Offset of the first matching byte of the eight at `p`, flagged in `m`.
    template <class Is> static size_t first(uint64_t m, const uint8_t *p, const Is &is)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        (void)p;
        (void)is;
        return size_t(__builtin_ctzll(m)) / 8;
#else
        (void)m;
        size_t k = 0;
        while (!is(p[k]))
            ++k;
        return k;
#endif
    }
};
