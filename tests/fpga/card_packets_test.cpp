// The packets the engine builds for the receiving cards, byte for byte.
#include "fpga/card_engine.h"
#include "fpga/card_packets.h"
#include "fpga/send_para.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the XOR of every byte as the check byte. For example, {0x01, 0x02} becomes {0x01, 0x02,
// 0x03}.
Bytes closed(Bytes b)
{
    uint8_t x = 0;
    for (uint8_t c : b)
        x ^= c;
    b.push_back(x);
    return b;
}

// The builders over a work order of their own (all bytes 0 at first).
class CardPacketsTest : public ::testing::Test {
protected:
    // Bytes 12 and 13 of the work order, low byte first. The builders store the packet length
    // there, check byte included.
    uint16_t storedLength() const { return uint16_t(order[12].load() | order[13].load() << 8); }

    send_para order;
    // Declared after order, so order is constructed first and the builders get a finished work
    // order.
    card_packets packets{order};
};

TEST_F(CardPacketsTest, BuildersWriteTheCardPacketLayout)
{
    const uint8_t regs[] = {0x34, 0x12, 0x02, 0xAA, 0xBB};
    const uint8_t fw[] = {7, 8};
    const uint8_t search[] = {0x01, 0x02, 0x03};
    // One builder call together with the exact bytes it must write.
    struct Case {
        const char *name;
        Bytes expected;                 // without the check byte
        // Writes into the buffer and returns either the check byte or the length.
        std::function<int(uint8_t *)> build;
        bool returnsCheck;              // else the length
    } cases[] = {
        {"save port 0", {0xFF, 0x0F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x01, 0x00, 0x81, 0xFF, 0x00},
         [this](uint8_t *o) { return packets.save_para_cmd_create(o, 0); }, true},
        {"save port 11", {0xFF, 0x0F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x0C, 0x00, 0x81, 0xFF, 0x00},
         [this](uint8_t *o) { return packets.save_para_cmd_create(o, 11); }, true},
        {"save to card 5 of port 6", {0x05, 0x20, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x00, 0x00, 0x81, 0xFF, 0x00},
         [this](uint8_t *o) { return packets.save_para2flash_cmd_create(6, 5, o, false); }, false},
        {"save to all", {0xFF, 0x0F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x00, 0x00, 0x81, 0xFF, 0x00},
         [this](uint8_t *o) { return packets.save_para2flash_cmd_create(6, 5, o, true); }, false},
        {"close of a mapping on port 2", {0xFE, 0x2F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x03, 0x00, 0xA0, 0x01, 0xFF, 0x01, 0xFF},
         [this](uint8_t *o) { return packets.ram_reset_cmd_create(o, 1, 0xFFFF, 2); }, true},
        {"registers of card 3 on port 5", {0x03, 0x10, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x00, 0x00, 0xA0, 0x34, 0x12, 0x02, 0xAA, 0xBB},
         [&](uint8_t *o) { return packets.load_write_reg_cmd_create(5, 3, regs, 5, o, false); }, false},
        {"registers of all cards", {0xFF, 0x0F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x00, 0x00, 0xA0, 0x34, 0x12, 0x02, 0xAA, 0xBB},
         [&](uint8_t *o) { return packets.load_write_reg_cmd_create(5, 3, regs, 5, o, true); }, false},
        {"user-defined 0x34", {0x01, 0x30, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x00, 0x00, 0x34, 0x12, 0x02, 0xAA, 0xBB},
         [&](uint8_t *o) { return packets.load_write_user_defined_cmd_create(7, 1, regs, 5, o, false); }, false},
        {"activate firmware", {0x09, 0x00, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x09, 0x00, 0xB4, 7, 8},
         [&](uint8_t *o) { return packets.rcv_active_firmware_cmd_create(8, 9, fw, 2, o); }, false},
        {"reconfigure", {0x09, 0x30, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x04, 0x00, 0x84, 7, 8},
         [&](uint8_t *o) { return packets.rcv_reconfig_cmd_create(3, 9, fw, 2, o); }, false},
        {"search with parameters", {0xFE, 0x1F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x02, 0x00, 0x10, 0x01, 0x02, 0x03},
         [&](uint8_t *o) { return packets.load_search_rxc_cmd_create(1, search, 3, o); }, false},
        {"write RAM of no data", {0x02, 0x10, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x06, 0x00, 0x60, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0},
         [this](uint8_t *o) { return packets.load_write_ram_cmd_create(5, 2, 0x12345678, nullptr, 0, o, false); }, true},
        {"write RAM of two bytes to all", {0xFF, 0x0F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x01, 0x00, 0x60, 0x80, 0x01, 0, 0, 2, 0, 0, 0, 7, 8},
         [&](uint8_t *o) { return packets.load_write_ram_cmd_create(0, 2, 0x180, fw, 2, o, true); }, true},
    };
    // SCOPED_TRACE names the failing case in every message inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed and larger than the longest case, which is 20 bytes plus the check byte.
        uint8_t out[64] = {};
        const int result = c.build(out);
        const Bytes want = closed(c.expected);
        // Only the packet's own bytes are compared. The zeros after it are not.
        EXPECT_EQ(Bytes(out, out + want.size()), want);
        EXPECT_EQ(result, c.returnsCheck ? int(want.back()) : int(want.size()));
        // Builders that return the check byte also store the length.
        EXPECT_EQ(storedLength(), want.size());
    }
}

TEST_F(CardPacketsTest, MappingSwitchCarriesTheWorkOrdersValue)
{
    for (uint8_t value : {9, 0}) {
        // The value is read from the 32-bit word at offset 16 of the work order.
        order.setU32(16, value);
        uint8_t out[16];
        // Port 0 gives port byte 0x01.
        const uint8_t check = packets.mapping_enable_cmd_create(0, out);
        const Bytes want = closed({0xFF, 0x0F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x01, 0x00, 0xA0, 0x03, 0x0F, 0x01, value});
        EXPECT_EQ(Bytes(out, out + 15), want);
        EXPECT_EQ(check, want.back());
        // 14 bytes plus the check byte.
        EXPECT_EQ(storedLength(), 15);
    }
}

TEST_F(CardPacketsTest, PositionPacketOfTheCurrentCard)
{
    // Pattern 2 (rows from the bottom, left to right), one row of three
    // cabinets 128 wide: card 2 sits at x 256. The offsets are added, and the
    // sums wrap at 16 bits. The length is not stored for this packet.
    LineType layout;
    layout.width = 128;
    layout.height = 64;
    layout.rows = 1;
    layout.columns = 3;
    layout.pattern = 2;
    struct Case {
        uint16_t index, xOffset, yOffset, x, y;
    } cases[] = {{0, 0, 0, 0, 0}, {2, 10, 20, 266, 20}, {1, 0xFFF0, 0xFFFF, 0x70, 0xFFFF}};
    for (const Case &c : cases) {
        layout.x_offset = c.xOffset;
        layout.y_offset = c.yOffset;
        // The card index is taken from the 16-bit word at offset 8 of the work order.
        order.setU16(8, c.index);
        // A marker in the length field shows that this builder leaves the field untouched (checked
        // below).
        order.setU16(12, 0xBEEF);
        uint8_t out[32];
        // Port 5 gives port byte 0x06 in the expected packet.
        const uint8_t check = packets.rcv_card_cmd_create(out, 5, layout);
        const Bytes want = closed({uint8_t(c.index), 0x10, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x06, 0x00, 0x60, 0x80, 0x01,
                                   0x00, 0x00, 0x04, 0x00, 0x00, 0x00, uint8_t(c.x), uint8_t(c.x >> 8), uint8_t(c.y),
                                   uint8_t(c.y >> 8)});
        EXPECT_EQ(Bytes(out, out + 23), want) << c.index;
        EXPECT_EQ(check, want.back());
        EXPECT_EQ(order.u16(12), 0xBEEF);
    }
}

TEST_F(CardPacketsTest, SearchAndSensorRequests)
{
    uint8_t out[32];
    // Static builders that need no work order. Port 6 gives port byte 0x07. The two words appear
    // little-endian at bytes 17 to 20 and 23 to 26.
    card_packets::search_cmd_create(out, 6, 0x44332211, 0x88776655, 3);
    EXPECT_EQ(Bytes(out, out + 30),
              closed({0xFE, 0x2F, 0x00, 0xF0, 0x10, 0xAA, 0xFF, 0x07, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0x01, 0x11, 0x22,
                      0x33, 0x44, 0xFF, 0x00, 0x55, 0x66, 0x77, 0x88, 0x00, 0x00}));
    // The argument 0x5000 appears as the first two bytes, low byte first.
    card_packets::sensor_read_cmd_create(out, 0x5000);
    EXPECT_EQ(Bytes(out, out + 19), closed({0x00, 0x50, 0x00, 0xF0, 0x10, 0xBB, 0x03, 0x00, 0x00, 0x61, 0x00, 0x00,
                                            0x00, 0x02, 0x80, 0x00, 0x00, 0x00}));
}

} // namespace
