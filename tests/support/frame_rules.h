#pragma once
// The frame format's rules read one byte at a time, exactly as they are
// written: what the codec's unescaping and the frame collectors must give
// for any input. Tests, fuzz targets and the codec's benchmark compare the
// program's faster forms with these.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace frame_rules {

// Unescapes `len` wire bytes into `out` (room for `len`); the count written,
// *done 1 when an end byte was met.
inline uint32_t unescape(const uint8_t *in, uint8_t *out, uint32_t len, uint8_t *done)
{
    enum : uint8_t { Outside = 0, Inside = 1, AfterA6 = 2, After5B = 4 };
    uint8_t state = Outside;
    uint32_t count = 0;
    *done = 0;
    for (uint32_t i = 0; i < len; ++i) {
        const uint8_t b = in[i];
        if (b == 0xA5) {
            state = Inside;
            *done = 0;
            count = 0;
            continue;
        }
        if (state == Outside)
            continue;
        if (b == 0x5A) {
            *done = 1;
            break;
        }
        if (b == 0xA6 || b == 0x5B) {
            state = b == 0xA6 ? AfterA6 : After5B;
            continue;
        }
        if (b == 0x01)
            out[count++] = state == AfterA6 ? 0xA6 : state == After5B ? 0x5B : 0x01;
        else if (b == 0x02)
            out[count++] = state == AfterA6 ? 0xA5 : state == After5B ? 0x5A : 0x02;
        else
            out[count++] = b;
        state = Inside;
    }
    return count;
}

// A frame collector read byte by byte: a start byte opens a frame (dropping
// an open one), an end byte closes it, a frame longer than `maxFrame` bytes
// (start and end byte included) is dropped and the bytes up to the next
// start byte are skipped.
class Collector {
public:
    explicit Collector(size_t maxFrame) : maxFrame_(maxFrame) {}

    void feed(const uint8_t *data, size_t len, std::vector<std::vector<uint8_t>> &frames)
    {
        for (size_t i = 0; i < len; ++i) {
            const uint8_t b = data[i];
            if (b == 0xA5) {
                open_ = true;
                frame_.assign(1, b);
                continue;
            }
            if (!open_)
                continue;
            frame_.push_back(b);
            if (b == 0x5A) {
                frames.push_back(frame_);
                open_ = false;
            } else if (frame_.size() > maxFrame_ - 1) {
                ++overlong;
                open_ = false;
            }
        }
    }

    size_t overlong = 0;

private:
    size_t maxFrame_;
    bool open_ = false;
    std::vector<uint8_t> frame_;
};

} // namespace frame_rules
