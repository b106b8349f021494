/*
 * Holds the 36-byte work order as separate atomic bytes and builds little-endian u16 and u32
 * fields from them; a field of several bytes is never read or written as one unit.
 */
#include "fpga/send_para.h"

send_para::send_para()
{
    for (auto &b : g_send_para)
        b = 0;
}

uint16_t send_para::u16(size_t at) const
{
    // Bytes 0x34 at `at` and 0x12 at `at + 1` give 0x1234; `at + 1` must stay below kSize.
    return static_cast<uint16_t>(g_send_para[at].load() | (g_send_para[at + 1].load() << 8));
}

void send_para::setU16(size_t at, uint16_t value)
{
    g_send_para[at] = static_cast<uint8_t>(value);
    g_send_para[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t send_para::u32(size_t at) const
{
    return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16;
}

void send_para::setU32(size_t at, uint32_t value)
{
    setU16(at, static_cast<uint16_t>(value));
    setU16(at + 2, static_cast<uint16_t>(value >> 16));
}

send_para::Bytes send_para::snapshot() const
{
    Bytes out;
    for (size_t i = 0; i < kSize; ++i)
        out[i] = g_send_para[i].load();
    return out;
}
