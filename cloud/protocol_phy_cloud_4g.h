#pragma once
// The "JXOC" frame of the cloud link: a 27-byte header (magic, header length
// 27, version 1, 12 identity bytes, 2 reserved bytes, body length, command
// word, CRC-16/ARC of the body, XOR of bytes 0..25; little-endian) and a JSON
// body of `body length` bytes. No trailer.
//
// data_from_cloud_4g checks one received chunk:
//   0  no frame: shorter than a header or no well-formed header start;
//   1  a header start was seen but the chunk is not one valid frame (bad
//      check byte, body length not matching the chunk, bad body CRC);
//   2  the chunk is exactly one complete, valid frame.
// Every chunk is checked from the top, whatever the previous result.
#include <cstdint>

class protocol_phy_cloud_4g {
public:
    static constexpr uint32_t HEADER_SIZE = 27;
    static constexpr uint32_t MAX_BODY = 65535;
    static constexpr uint32_t MAX_FRAME = HEADER_SIZE + MAX_BODY;
    // The first six bytes of every frame.
    static constexpr uint8_t START[6] = {'J', 'X', 'O', 'C', 27, 1};
    // Header field offsets.
    static constexpr uint32_t OFF_ID = 6;
    static constexpr uint32_t OFF_RESERVED = 18;
    static constexpr uint32_t OFF_BODY_LENGTH = 20;
    static constexpr uint32_t OFF_COMMAND = 22;
    static constexpr uint32_t OFF_CRC = 24;
    static constexpr uint32_t OFF_CHECK = 26;

    protocol_phy_cloud_4g();

    uint32_t data_from_cloud_4g(const uint8_t *data, uint32_t length);

    // True when `data` (at least 6 bytes) starts with "JXOC", 27, 1.
    static bool headerStart(const uint8_t *data);
    // True when byte 26 of the 27-byte header is the XOR of bytes 0..25.
    static bool headerCheckOk(const uint8_t *header);
    static uint16_t bodyLength(const uint8_t *header);
    static uint16_t bodyCrc(const uint8_t *header);

    // 0 waiting for a header, 1 a header was accepted (its fields below).
    uint8_t state = 0;
    uint16_t body_length = 0;
    uint16_t body_crc = 0;
};
