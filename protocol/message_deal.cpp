#include "protocol/message_deal.h"

#include "core/global.h"

#include <cstdio>

Hook<void(bool on)> message_deal::upgrade_display;

message_deal::message_deal() = default;
message_deal::~message_deal() = default;

bool message_deal::to_controller(const uint8_t *frame)
{
    const uint16_t dst = static_cast<uint16_t>(frame[0] | frame[1] << 8);
    return dst == 0xF100 || dst == 0xF101;
}

uint32_t message_deal::message_group_deal(uint8_t *frame, uint32_t length, uint32_t link)
{
    (void)link;
    // The ten header bytes must be there for any command.
    if (!frame || length < 10)
        return 0;
    switch (frame[9]) {
    case 0x60: return write_ram(frame, length);
    case 0x61: return read_ram(frame, length);
    case 0x87: return write_rtc_time(frame, length);
    case 0xA0: return write_register(frame, length);
    case 0xA1: return read_register(frame, length);
    case 0xA2: return barcode_group(frame, length);
    case 0xA4: return net_eth_group(frame, length);
    case 0xB0: return vedio_write_single_para(frame, length);
    default:
        if (debugOn())
            printf("message_deal: command %#x not handled\n", frame[9]);
        return 0;
    }
}

void message_deal::upgrade_display_set(bool on)
{
    if (on) {
        if (g_update_flag.load() == 0)
            upgrade_display(true);
        g_update_flag = 1;
    } else {
        if (g_update_flag.load() != 0)
            upgrade_display(false);
        g_update_flag = 0;
    }
}
