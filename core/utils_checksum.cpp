// Check values of the wire formats: XOR byte, CRC-16/ARC and the CRC-32 with
// a zero start value and no final inversion.
#include "core/utils.h"

#include <boost/crc.hpp>

namespace {

// Reflected 0x8005 (table 0xA001), start 0, no final XOR.
using Crc16Arc = boost::crc_optimal<16, 0x8005, 0, 0, true, true>;
// Reflected 0x04C11DB7 (table 0xEDB88320), start 0, no final XOR.
using Crc32Zero = boost::crc_optimal<32, 0x04C11DB7, 0, 0, true, true>;

} // namespace

unsigned char Utils::BCC(const unsigned char *buf, unsigned int len)
{
    unsigned char x = 0;
    if (!buf)
        return 0;
    for (unsigned int i = 0; i < len; ++i)
        x ^= buf[i];
    return x;
}

unsigned short Utils::calcCRC16(const unsigned char *buf, unsigned int len)
{
    if (!buf || len == 0)
        return 0;
    Crc16Arc crc;
    crc.process_bytes(buf, len);
    return static_cast<unsigned short>(crc.checksum());
}

unsigned int Utils::calcCRC32(const unsigned char *buf, unsigned int len)
{
    if (!buf || len == 0)
        return 0;
    Crc32Zero crc;
    crc.process_bytes(buf, len);
    return static_cast<unsigned int>(crc.checksum());
}
