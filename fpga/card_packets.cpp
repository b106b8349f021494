/*
 * Builds the byte packets the card engine sends to receiving cards. A shared head writes bytes
 * 0-9, each operation's builder lays its data after it, and close appends the XOR check byte. For
 * most builders close also records the total length in the work order at u16 12, so the sender
 * knows how much to send. The position packet calls close with store false and the search and
 * sensor packets write their own check byte, so these three leave that length untouched.
 * Multi-byte fields go out low byte first through put16 and put32.
 */
#include "fpga/card_packets.h"

#include "core/debug_switch.h"
#include "core/utils.h"
#include "fpga/send_para.h"
#include "platform/line_log.h"

#include <cstdio>
#include <cstring>

namespace {

// Type byte 5 of every packet built through head.
constexpr uint8_t kType = 'g';

// Bytes 0-9 of a packet of the system's operations.
void head(uint8_t *out, uint16_t destination, uint8_t portByte, uint8_t operation)
{
    // Only the low 16 bits of the destination go out; the card's index and its place in the group
    // are already packed by address().
    out[0] = static_cast<uint8_t>(destination);
    out[1] = static_cast<uint8_t>(destination >> 8);
    out[2] = 0x00;
    out[3] = 0xF0;
    out[4] = 0x10;
    out[5] = kType;
    out[6] = 0x01;
    out[7] = portByte;
    out[8] = 0x00;
    out[9] = operation;
}

void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

uint8_t card_packets::close(uint8_t *out, uint16_t length, bool store)
{
    // The check byte is Utils::BCC over every byte before it, so the buffer must hold at least
    // `length` bytes and `length` must be 1 or more.
    out[length - 1] = Utils::BCC(out, length - 1);
    if (store)
        g_send_para.setU16(12, length);
    return out[length - 1];
}

uint16_t card_packets::dataPacket(uint8_t *out, uint16_t destination, uint8_t portByte, uint8_t op,
                                  const uint8_t *data, uint16_t len)
{
    head(out, destination, portByte, op);
    if (len)
        std::memcpy(out + 10, data, len);
    // 10 head bytes, the data and one check byte: 2 data bytes give 13.
    const uint16_t length = static_cast<uint16_t>(len + 11);
    close(out, length);
    return length;
}

uint8_t card_packets::rcv_card_cmd_create(uint8_t *out, uint8_t port, const LineType &layout)
{
    const uint16_t index = g_send_para.u16(8);
    // A RAM write of 4 bytes at 0x180 to the card named by work order u16 8; x goes to bytes
    // 18-19, y to 20-21 and the check byte to 22.
    head(out, address(port, index), static_cast<uint8_t>(port + 1), 0x60);
    put32(out + 10, 0x180);
    put16(out + 14, 4);
    out[16] = 0;
    out[17] = 0;
    uint16_t x = 0, y = 0;
    // When the layout gives no position (pattern 0 or above 16, or an empty grid) x and y stay 0,
    // so the card gets just the offsets.
    card_positions::get_rcvcard_x_y(layout, index, &x, &y);
    // The offsets are added in 16 bits and wrap past 65535.
    x = static_cast<uint16_t>(x + layout.x_offset);
    y = static_cast<uint16_t>(y + layout.y_offset);
    put16(out + 18, x);
    put16(out + 20, y);
    if (debugOn())
        platform::LineLog::print("\n rcv_card_cmd_create ,index = %d,x=%d,y=%d\n", index, x, y);
    // Not stored, so the work order's length at u16 12 keeps its earlier value.
    return close(out, 23, false);
}

uint8_t card_packets::load_write_ram_cmd_create(uint8_t port, uint16_t card, uint32_t addr, const uint8_t *data,
                                                uint16_t len, uint8_t *out, bool all)
{
    head(out, all ? kAllCards : address(port, card), static_cast<uint8_t>(port + 1), 0x60);
    put32(out + 10, addr);
    put16(out + 14, len);
    out[16] = 0;
    out[17] = 0;
    if (len)
        std::memcpy(out + 18, data, len);
    // 18 bytes before the data plus the check byte: 100 data bytes make a 119-byte packet.
    return close(out, static_cast<uint16_t>(len + 19));
}

uint16_t card_packets::load_write_reg_cmd_create(uint8_t port, uint16_t card, const uint8_t *data, uint16_t len,
                                                 uint8_t *out, bool all)
{
    return dataPacket(out, all ? kAllCards : address(port, card), 0, 0xA0, data, len);
}

uint16_t card_packets::load_write_user_defined_cmd_create(uint8_t port, uint16_t card, const uint8_t *data,
                                                          uint16_t len, uint8_t *out, bool all)
{
    // The data is copied from byte 9, so data[0] is both the operation and the first data byte;
    // with len 0 the operation is 0 and the packet is 10 bytes.
    head(out, all ? kAllCards : address(port, card), 0, len ? data[0] : 0);
    if (len)
        std::memcpy(out + 9, data, len);
    const uint16_t length = static_cast<uint16_t>(len + 10);
    close(out, length);
    return length;
}

uint16_t card_packets::rcv_active_firmware_cmd_create(uint8_t port, uint16_t card, const uint8_t *data, uint16_t len,
                                                      uint8_t *out)
{
    return dataPacket(out, address(port, card), static_cast<uint8_t>(port + 1), 0xB4, data, len);
}

uint16_t card_packets::rcv_reconfig_cmd_create(uint8_t port, uint16_t card, const uint8_t *data, uint16_t len,
                                               uint8_t *out)
{
    return dataPacket(out, address(port, card), static_cast<uint8_t>(port + 1), 0x84, data, len);
}

uint16_t card_packets::load_search_rxc_cmd_create(uint8_t port, const uint8_t *data, uint16_t len, uint8_t *out)
{
    return dataPacket(out, address(port, kPortCards), static_cast<uint8_t>(port + 1), 0x10, data, len);
}

uint8_t card_packets::save_para_cmd_create(uint8_t *out, uint8_t port)
{
    const uint8_t data[2] = {0xFF, 0x00};
    dataPacket(out, kAllCards, static_cast<uint8_t>(port + 1), 0x81, data, 2);
    // The check byte sits at index 12 of the 13-byte packet.
    return out[12];
}

uint8_t card_packets::save_para2flash_cmd_create(uint8_t port, uint16_t card, uint8_t *out, bool all)
{
    const uint8_t data[2] = {0xFF, 0x00};
    // The 13-byte length, narrowed to a byte.
    return static_cast<uint8_t>(dataPacket(out, all ? kAllCards : address(port, card), 0, 0x81, data, 2));
}

uint8_t card_packets::ram_reset_cmd_create(uint8_t *out, uint8_t value, uint16_t value16, uint8_t port)
{
    // The high byte of value16 follows the 0x01; its low byte comes before it.
    const uint8_t data[4] = {value, static_cast<uint8_t>(value16), 0x01, static_cast<uint8_t>(value16 >> 8)};
    dataPacket(out, address(port, kPortCards), static_cast<uint8_t>(port + 1), 0xA0, data, 4);
    return out[14];
}

uint8_t card_packets::mapping_enable_cmd_create(uint8_t port, uint8_t *out)
{
    // Only the low byte of the switch value is sent.
    const uint8_t data[4] = {0x03, 0x0F, 0x01, static_cast<uint8_t>(g_send_para.u32(16))};
    dataPacket(out, kAllCards, static_cast<uint8_t>(port + 1), 0xA0, data, 4);
    return out[14];
}

void card_packets::search_cmd_create(uint8_t *out, uint8_t port, uint32_t id_a, uint32_t value_b, uint8_t flag)
{
    // The zero fill leaves bytes 8, 10-15 and 28 at 0; no length is stored, so callers use
    // kSearchLength.
    std::memset(out, 0, kSearchLength);
    put16(out, address(port, kPortCards));
    out[2] = 0x00;
    out[3] = 0xF0;
    out[4] = 0x10;
    out[5] = 0xAA;
    out[6] = 0xFF;
    out[7] = static_cast<uint8_t>(port + 1);
    out[9] = 0x10;
    out[16] = static_cast<uint8_t>(flag & 1);
    put32(out + 17, id_a);
    out[21] = 0xFF;
    out[22] = 0x00;
    put32(out + 23, value_b);
    // Check byte over bytes 0-28.
    out[29] = Utils::BCC(out, 29);
}

void card_packets::sensor_read_cmd_create(uint8_t *out, uint16_t addr)
{
    const uint8_t fixed[16] = {0x00, 0xF0, 0x10, 0xBB, 0x03, 0x00, 0x00, 0x61, 0x00,
                               0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x00};
    put16(out, addr);
    std::memcpy(out + 2, fixed, 16);
    // Check byte over the two address bytes and the 16 fixed ones; no length is stored.
    out[18] = Utils::BCC(out, 18);
}
