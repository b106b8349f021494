#include "protocol/message_deal.h"

#include "core/global.h"
#include "protocol/command_table.h"

#include <cstdio>

Hook<void(bool on)> message_deal::upgrade_display{"message_deal::upgrade_display"};
Hook<void(message_deal::FilePages)> message_deal::file_pages{"message_deal::file_pages"};
Hook<TextCommandSet *()> message_deal::text_command_set{"message_deal::text_command_set"};

message_deal::message_deal() = default;
message_deal::~message_deal() = default;

bool message_deal::to_controller(const uint8_t *frame)
{
    const uint16_t dst = static_cast<uint16_t>(frame[0] | frame[1] << 8);
    return dst == 0xF100 || dst == 0xF101;
}

const CommandTable &message_deal::commands()
{
    using Short = CommandTable::ShortAnswer;
    // Minimum: the frame up to the command's last fixed field.
    static const CommandTable table(9, {
        // address 10-13, length 14-15, two unread bytes, data from 18
        {0x60, 18, &message_deal::write_ram},
        // address 10-13, length 14-15
        {0x61, 16, &message_deal::read_ram, Short::Status1NoData},
        // address 10-13, erase unit 14, count 15
        {0x70, 16, &message_deal::cmd_erase_flash},
        // address 10-13, length 14-15, two unread bytes; data from 18
        {0x71, 18, &message_deal::cmd_write_flash},
        // address 10-13, length 14-15
        {0x72, 16, &message_deal::cmd_read_flash},
        // the FPGA selector in the header
        {0x81, 10, &message_deal::param_save},
        {0x82, 10, &message_deal::get_card_version},
        {0x83, 10, &message_deal::get_card_uid},
        // an optional byte 10
        {0x84, 10, &message_deal::start_update},
        // seven BCD bytes 10-16
        {0x87, 17, &message_deal::write_rtc_time},
        // 10 = 1 asks for the module's state
        {0x8E, 11, &message_deal::get_yp_module_info},
        // no fields
        {0x8F, 10, &message_deal::check_yp_module},
        // register 10, mask 11, unread 12, value 13
        {0xA0, 14, &message_deal::write_register},
        // register 10
        {0xA1, 11, &message_deal::read_register},
        // sub-command 10; without it no answer
        {0xA2, 11, &message_deal::barcode_group, Short::None},
        {0xA4, 11, &message_deal::net_eth_group, Short::None},
        // 0x31 marker 10, unread 11, first item from 12
        {0xB0, 14, &message_deal::vedio_write_single_para},
        // sub-command 10; without it no answer
        {0xC0, 11, &message_deal::write_file_group, Short::None},
        {0xC1, 11, &message_deal::write_edid_table_group, Short::None},
        // sub-command 10, the text from 11; without the sub-command no answer
        {0xC4, 11, &message_deal::text_command_4g, Short::None},
        // id 10-11, offset 12-15, piece length 16-17; the piece from 18
        {0xC5, 18, &message_deal::YP_SendFileData},
        // id 10-11, total length 12-15
        {0xC6, 16, &message_deal::YP_SendFileEND},
        // id 10-11
        {0xC7, 12, &message_deal::YP_SendFileCancel},
        // name 10-13
        {0xC8, 14, &message_deal::YP_RecvFile},
        // id 10-11, offset 12-15
        {0xC9, 16, &message_deal::YP_RecvFileData},
        // id 10-11, length 12-15
        {0xCA, 16, &message_deal::YP_RecvFileEnd},
        // id 10-11
        {0xCB, 12, &message_deal::YP_RecvFileCancel},
        // name 10-13, length 14-17, mode 18
        {0xCC, 19, &message_deal::YP_SendFile},
    });
    return table;
}

uint32_t message_deal::wire_limit(uint32_t link)
{
    switch (link) {
    case LinkSerial:
    case Link4G:
        return 65556; // the serial links' frame record
    case LinkUdp:
        return 65507; // the largest UDP payload
    default:
        return 131072; // the TCP links' chunk record
    }
}

bool message_deal::reply_fits(const uint8_t *frame, uint32_t n) const
{
    if (uint64_t(n) + 11 > FRAME_CAPACITY)
        return false;
    // Lead-in A5 A5 A5, the escaped header, answer and check byte, the end byte.
    uint64_t wire = 4;
    uint8_t check = 0;
    auto add = [&wire](uint8_t b) { wire += (b == 0xA5 || b == 0xA6 || b == 0x5A || b == 0x5B) ? 2 : 1; };
    for (uint32_t i = 0; i < 10 + n; ++i) {
        check ^= frame[i];
        add(frame[i]);
    }
    add(check);
    return wire <= wire_limit(link_);
}

uint32_t message_deal::message_group_deal(uint8_t *frame, uint32_t length, uint32_t link)
{
    link_ = link;
    reconfig4gRaised_ = 0;
    // The ten header bytes must be there for any command.
    if (!frame || length < 10)
        return 0;
    const CommandTable &table = commands();
    if (!table.find(frame[9])) {
        if (debugOn())
            printf("message_deal: command %#x not handled\n", frame[9]);
        return 0;
    }
    return table.dispatch(*this, frame, length);
}

uint32_t message_deal::text_command_4g(uint8_t *frame, uint32_t length)
{
    if (!textCommands_)
        textCommands_.reset(text_command_set());
    return textCommands_ ? textCommands_->message_deal_4G(frame, length) : 0;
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
