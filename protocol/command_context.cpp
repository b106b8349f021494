/*
 * Implements the per-dispatcher context: the link of the frame being handled, the reply-size check
 * against that link's wire limit, the controller-address test and the upgrade display switch kept
 * with g_update_flag.
 */
#include "protocol/command_context.h"

#include "core/global.h"
#include "protocol/message_deal.h"

CommandContext::CommandContext(const void *dispatcher) : dispatcher_(dispatcher), link_(message_deal::LinkTcp) {}

void CommandContext::begin(uint32_t link)
{
    link_ = link;
    // Each frame starts with no recorded raise.
    reconfig4gRaised_ = 0;
}

bool CommandContext::to_controller(const uint8_t *frame)
{
    // The destination is little-endian in bytes 0-1: 00 F1 gives 0xF100.
    const uint16_t dst = static_cast<uint16_t>(frame[0] | frame[1] << 8);
    return dst == 0xF100 || dst == 0xF101;
}

uint32_t CommandContext::wire_limit(uint32_t link)
{
    switch (link) {
    case message_deal::LinkSerial:
    case message_deal::Link4G:
        return 65556; // the serial links' frame record
    case message_deal::LinkUdp:
        return 65507; // the largest UDP payload
    default:
        return 131072; // the TCP links' chunk record
    }
}

bool CommandContext::reply_fits(const uint8_t *frame, uint32_t n) const
{
    // The reply is 10 header bytes, n answer bytes and a check byte, all within the frame buffer.
    if (uint64_t(n) + 11 > message_deal::FRAME_CAPACITY)
        return false;
    // Lead-in A5 A5 A5, the escaped header, answer and check byte, the end byte.
    uint64_t wire = 4;
    uint8_t check = 0;
    // The four marker values take two bytes each once escaped: a header without markers, answer A5
    // 00 and a plain check byte give 4 + 10 + 3 + 1 = 18.
    auto add = [&wire](uint8_t b) { wire += (b == 0xA5 || b == 0xA6 || b == 0x5A || b == 0x5B) ? 2 : 1; };
    for (uint32_t i = 0; i < 10 + n; ++i) {
        check ^= frame[i];
        add(frame[i]);
    }
    add(check);
    return wire <= wire_limit(link_);
}

void CommandContext::upgrade_display_set(bool on)
{
    if (on) {
        if (g_update_flag.load() == 0)
            message_deal::upgrade_display(true);
        g_update_flag = 1;
    } else {
        if (g_update_flag.load() != 0)
            message_deal::upgrade_display(false);
        g_update_flag = 0;
    }
}
