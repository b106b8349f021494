#pragma once
// Network and identity commands: 0xA4 (MAC address, IP settings, network
// search, device information) and 0xA2 (barcode, offered GUI languages).
#include <cstdint>

class CommandContext;

class NetworkCommands {
public:
    explicit NetworkCommands(const CommandContext &context) : context_(context) {}

    // Dispatch the sub-command in byte 10; one not listed answers nothing.
    uint32_t net_eth_group(uint8_t *frame, uint32_t length);
    uint32_t barcode_group(uint8_t *frame, uint32_t length);

private:
    // Reached through the groups' tables only, which have checked the length.
    uint32_t init_MAC_address(uint8_t *frame, uint32_t length);
    uint32_t net_ip_set(uint8_t *frame, uint32_t length);
    uint32_t net_eth_search(uint8_t *frame, uint32_t length);
    uint32_t get_device_info(uint8_t *frame, uint32_t length);
    uint32_t set_barcode(uint8_t *frame, uint32_t length);
    uint32_t read_barcode(uint8_t *frame, uint32_t length);
    uint32_t set_lcd_lang_support(uint8_t *frame, uint32_t length);

    const CommandContext &context_;
};
