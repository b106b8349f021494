#pragma once
// Packets to the receiving cards. Layout (little-endian):
//   0-1 destination: bits 0-11 card index on the port's chain (0x0FFF every
//       card, 0x0FFE every card of the port), bits 12-13 the port's place in
//       its group of four (port & 3); answers to the system carry 0xF000
//   2-3 source 0xF000, 4 protocol 0x10, 5 type 'g', 6 routing mode 1,
//   7 port byte (port + 1 within the FPGA, or 0), 8 reserved 0,
//   9 operation, 10.. data, last: XOR of every byte before it.
// Each builder writes one packet into `out` and, except the position packet
// and the search and sensor packets, stores its length in the work order
// (g_send_para u16 at 12) it is bound to. `port` is the port within its FPGA
// (0-11).
#include "fpga/card_positions.h"

#include <cstdint>

class send_para;

class card_packets {
public:
    static constexpr uint16_t kAllCards = 0x0FFF;
    static constexpr uint16_t kPortCards = 0x0FFE;
    static constexpr uint8_t kSearchLength = 30;
    static constexpr uint8_t kSensorReadLength = 19;

    explicit card_packets(send_para &order) : g_send_para(order) {}

    // Destination of card `card` on `port` (its place in the group in bits 12-13).
    static uint16_t address(uint8_t port, uint16_t card) { return static_cast<uint16_t>(((port & 3) << 12) | (card & 0x0FFF)); }

    // Position of card g_send_para u16 at 8 under `layout` (write RAM at
    // 0x180: x and y plus the layout's offsets); 23 bytes; the check byte.
    uint8_t rcv_card_cmd_create(uint8_t *out, uint8_t port, const LineType &layout);
    // Write card RAM: u32 address, u16 length, two zero bytes, data; len + 19
    // bytes; the check byte.
    uint8_t load_write_ram_cmd_create(uint8_t port, uint16_t card, uint32_t address, const uint8_t *data,
                                             uint16_t len, uint8_t *out, bool all);
    // Write card registers (the data as passed: register, count, values); port
    // byte 0; len + 11 bytes; the length.
    uint16_t load_write_reg_cmd_create(uint8_t port, uint16_t card, const uint8_t *data, uint16_t len,
                                              uint8_t *out, bool all);
    // Operation data[0] with the data from byte 9; port byte 0; len + 10 bytes.
    uint16_t load_write_user_defined_cmd_create(uint8_t port, uint16_t card, const uint8_t *data, uint16_t len,
                                                       uint8_t *out, bool all);
    // Activate firmware (0xB4), reconfigure (0x84): len + 11 bytes; the length.
    uint16_t rcv_active_firmware_cmd_create(uint8_t port, uint16_t card, const uint8_t *data, uint16_t len,
                                                   uint8_t *out);
    uint16_t rcv_reconfig_cmd_create(uint8_t port, uint16_t card, const uint8_t *data, uint16_t len,
                                            uint8_t *out);
    // Search with parameters, to every card of the port; len + 11 bytes.
    uint16_t load_search_rxc_cmd_create(uint8_t port, const uint8_t *data, uint16_t len, uint8_t *out);
    // Save parameters to the cards' flash, every card (0x81 FF 00): 13 bytes;
    // the check byte.
    uint8_t save_para_cmd_create(uint8_t *out, uint8_t port);
    // The same to one card or all, port byte 0; 13.
    uint8_t save_para2flash_cmd_create(uint8_t port, uint16_t card, uint8_t *out, bool all);
    // Register write to every card of the port: `value`, the low byte of
    // `value16`, 0x01, its high byte; 15 bytes; the check byte.
    uint8_t ram_reset_cmd_create(uint8_t *out, uint8_t value, uint16_t value16, uint8_t port);
    // Mapping switch, every card: 03 0F 01 and the low byte of g_send_para
    // u32 at 16 (9 on, 0 off); 15 bytes; the check byte.
    uint8_t mapping_enable_cmd_create(uint8_t port, uint8_t *out);

    // The 30-byte search command of a port: destination 0x0FFE, type 0xAA,
    // mode 0xFF, port + 1, operation 0x10, bit 0 of byte 16 `flag`,
    // identifier `id_a` at 17, 0xFF 0x00, value `value_b` at 23.
    static void search_cmd_create(uint8_t *out, uint8_t port, uint32_t id_a, uint32_t value_b, uint8_t flag);
    // The 19-byte read of 128 bytes from a multi-function card at `address`.
    static void sensor_read_cmd_create(uint8_t *out, uint16_t address);

private:
    // Closes a packet of `length` bytes (check byte included) and, when
    // `store`, keeps its length in the work order; the check byte.
    uint8_t close(uint8_t *out, uint16_t length, bool store = true);
    uint16_t dataPacket(uint8_t *out, uint16_t destination, uint8_t portByte, uint8_t op, const uint8_t *data,
                        uint16_t len);

    send_para &g_send_para;
};
