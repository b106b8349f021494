/*
 * Checks one received chunk against the JXOC header and body checks; the header's body length and
 * CRC are recorded as soon as a header start is seen, even when the check byte then fails.
 */
#include "cloud/protocol_phy_cloud_4g.h"

#include "core/utils.h"

#include <cstring>

namespace {
uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
} // namespace

protocol_phy_cloud_4g::protocol_phy_cloud_4g() = default;

bool protocol_phy_cloud_4g::headerStart(const uint8_t *data) { return std::memcmp(data, START, sizeof START) == 0; }

bool protocol_phy_cloud_4g::headerCheckOk(const uint8_t *header)
{
    return Utils::BCC(header, OFF_CHECK) == header[OFF_CHECK];
}

uint16_t protocol_phy_cloud_4g::bodyLength(const uint8_t *header) { return le16(header + OFF_BODY_LENGTH); }

uint16_t protocol_phy_cloud_4g::bodyCrc(const uint8_t *header) { return le16(header + OFF_CRC); }

uint32_t protocol_phy_cloud_4g::data_from_cloud_4g(const uint8_t *data, uint32_t length)
{
    if (!data || length < HEADER_SIZE || !headerStart(data))
        return 0;
    body_length = bodyLength(data);
    body_crc = bodyCrc(data);
    if (!headerCheckOk(data))
        return 1;
    state = 1;
    // The chunk must be exactly one frame: a frame followed by more bytes, or only part of a body,
    // returns 1 and leaves state at 1.
    if (body_length != length - HEADER_SIZE)
        return 1;
    if (Utils::calcCRC16(data + HEADER_SIZE, length - HEADER_SIZE) != body_crc)
        return 1;
    state = 0;
    return 2;
}
