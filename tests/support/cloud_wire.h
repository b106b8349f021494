#pragma once
// The cloud service's side of the "JXOC" frames, written for the tests apart
// from the program's own codec: a 27-byte header ("JXOC", 27, 1, 12 identity
// bytes, 2 reserved bytes, u16 body length, u16 command word, u16 CRC-16/ARC
// of the body, XOR of bytes 0..25; little-endian) and the JSON body.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cloudwire {

using Bytes = std::vector<uint8_t>;
using Id = std::array<uint8_t, 12>;

constexpr size_t kHeader = 27;

// The barcode file's image: 0xAA, the text's length (u16, high byte first), the text.
inline std::string barcodeImage(const std::string &text)
{
    return std::string{char(0xAA), char(text.size() >> 8), char(text.size() & 0xFF)} + text;
}

// CRC-16/ARC bit by bit: reflected polynomial 0xA001, initial 0, no final XOR.
inline uint16_t crc16Arc(const uint8_t *data, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

inline uint8_t xorOf(const uint8_t *data, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i)
        x ^= data[i];
    return x;
}

// A whole frame with a correct header check and body CRC.
inline Bytes frame(uint16_t command, const std::string &body, const Id &id = Id{}, uint16_t reserved = 0)
{
    Bytes f;
    f.reserve(27 + body.size());
    for (uint8_t b : {uint8_t('J'), uint8_t('X'), uint8_t('O'), uint8_t('C'), uint8_t(27), uint8_t(1)})
        f.push_back(b);
    for (uint8_t b : id)
        f.push_back(b);
    const uint16_t len = uint16_t(body.size());
    const uint16_t crc = crc16Arc(reinterpret_cast<const uint8_t *>(body.data()), body.size());
    for (uint16_t v : {reserved, len, command, crc}) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    }
    f.push_back(xorOf(f.data(), 26));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

inline uint16_t u16At(const Bytes &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// One frame as the server received it.
struct Frame {
    Bytes bytes;
    uint16_t command() const { return u16At(bytes, 22); }
    uint16_t bodyLength() const { return u16At(bytes, 20); }
    uint16_t reserved() const { return u16At(bytes, 18); }
    Id id() const
    {
        Id out{};
        std::memcpy(out.data(), bytes.data() + 6, 12);
        return out;
    }
    std::string body() const { return std::string(bytes.begin() + kHeader, bytes.end()); }
    bool headerOk() const { return xorOf(bytes.data(), 26) == bytes[26]; }
    bool crcOk() const { return crc16Arc(bytes.data() + kHeader, bytes.size() - kHeader) == u16At(bytes, 24); }
};

// Takes the whole frames off the front of a received byte stream; bytes that
// cannot start a frame are dropped and counted in *garbage.
inline std::vector<Frame> takeFrames(Bytes &stream, size_t *garbage = nullptr)
{
    std::vector<Frame> out;
    size_t pos = 0;
    while (stream.size() - pos >= 6) {
        if (std::memcmp(stream.data() + pos, "JXOC\x1b\x01", 6) != 0) {
            ++pos;
            if (garbage)
                ++*garbage;
            continue;
        }
        if (stream.size() - pos < kHeader)
            break;
        const size_t total = kHeader + u16At(stream, pos + 20);
        if (stream.size() - pos < total)
            break;
        out.push_back(Frame{Bytes(stream.begin() + long(pos), stream.begin() + long(pos + total))});
        pos += total;
    }
    stream.erase(stream.begin(), stream.begin() + long(pos));
    return out;
}

} // namespace cloudwire
