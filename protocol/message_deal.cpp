#include "protocol/message_deal.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "protocol/command_table.h"

#include <QMutexLocker>
#include <cstdio>

Hook<void(bool on)> message_deal::upgrade_display{"message_deal::upgrade_display"};
Hook<void(message_deal::FilePages)> message_deal::file_pages{"message_deal::file_pages"};
Hook<TextCommandSet *()> message_deal::text_command_set{"message_deal::text_command_set"};
Hook<bool(QStringList &)> message_deal::wifi_record{"message_deal::wifi_record"};
Hook<void()> message_deal::reconfig_4g_wake{"message_deal::reconfig_4g_wake"};

namespace {

// Guards g_reconfig_4g's changes and the number of its newest raise.
QMutex g_reconfig4gMutex;
uint32_t g_reconfig4gRaises = 0;

} // namespace

message_deal::message_deal() = default;
message_deal::~message_deal() = default;

const CommandTable<message_deal> &message_deal::commands()
{
    using Table = CommandTable<message_deal>;
    using Short = Table::ShortAnswer;
    // Minimum: the frame up to the command's last fixed field.
    static const Table table(9, {
        // address 10-13, length 14-15, two unread bytes, data from 18
        {0x60, 18, Table::group<&message_deal::ram_, &RamCommands::write_ram>},
        // address 10-13, length 14-15
        {0x61, 16, Table::group<&message_deal::ram_, &RamCommands::read_ram>, Short::Status1NoData},
        // address 10-13, erase unit 14, count 15
        {0x70, 16, Table::group<&message_deal::flash_, &FlashCommands::cmd_erase_flash>},
        // address 10-13, length 14-15, two unread bytes; data from 18
        {0x71, 18, Table::group<&message_deal::flash_, &FlashCommands::cmd_write_flash>},
        // address 10-13, length 14-15
        {0x72, 16, Table::group<&message_deal::flash_, &FlashCommands::cmd_read_flash>},
        // the FPGA selector in the header
        {0x81, 10, Table::group<&message_deal::flash_, &FlashCommands::param_save>},
        {0x82, 10, Table::group<&message_deal::flash_, &FlashCommands::get_card_version>},
        {0x83, 10, Table::group<&message_deal::flash_, &FlashCommands::get_card_uid>},
        // an optional byte 10
        {0x84, 10, Table::group<&message_deal::flash_, &FlashCommands::start_update>},
        // seven BCD bytes 10-16
        {0x87, 17, Table::group<&message_deal::clock_, &ClockCommands::write_rtc_time>},
        // 10 = 1 asks for the module's state
        {0x8E, 11, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::get_yp_module_info>},
        // no fields
        {0x8F, 10, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::check_yp_module>},
        // register 10, mask 11, unread 12, value 13
        {0xA0, 14, Table::group<&message_deal::registers_, &RegisterCommands::write_register>},
        // register 10
        {0xA1, 11, Table::group<&message_deal::registers_, &RegisterCommands::read_register>},
        // sub-command 10; without it no answer
        {0xA2, 11, Table::group<&message_deal::network_, &NetworkCommands::barcode_group>, Short::None},
        {0xA4, 11, Table::group<&message_deal::network_, &NetworkCommands::net_eth_group>, Short::None},
        // 0x31 marker 10, unread 11, first item from 12
        {0xB0, 14, Table::group<&message_deal::ram_, &RamCommands::vedio_write_single_para>},
        // sub-command 10; without it no answer
        {0xC0, 11, Table::group<&message_deal::files_, &FileTransfer::write_file_group>, Short::None},
        {0xC1, 11, Table::group<&message_deal::edid_, &EdidCommands::write_edid_table_group>, Short::None},
        // sub-command 10, the text from 11; without the sub-command no answer
        {0xC4, 11, Table::group<&message_deal::textCommands_, &TextCommandHandoff::text_command_4g>, Short::None},
        // id 10-11, offset 12-15, piece length 16-17; the piece from 18
        {0xC5, 18, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::YP_SendFileData>},
        // id 10-11, total length 12-15
        {0xC6, 16, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::YP_SendFileEND>},
        // id 10-11
        {0xC7, 12, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::YP_SendFileCancel>},
        // name 10-13
        {0xC8, 14, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::YP_RecvFile>},
        // id 10-11, offset 12-15
        {0xC9, 16, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::YP_RecvFileData>},
        // id 10-11, length 12-15
        {0xCA, 16, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::YP_RecvFileEnd>},
        // id 10-11
        {0xCB, 12, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::YP_RecvFileCancel>},
        // name 10-13, length 14-17, mode 18
        {0xCC, 19, Table::group<&message_deal::cloudFiles_, &CloudFileCommands::YP_SendFile>},
    });
    return table;
}

uint32_t message_deal::message_group_deal(uint8_t *frame, uint32_t length, uint32_t link)
{
    context_.begin(link);
    // The ten header bytes must be there for any command.
    if (!frame || length < 10)
        return 0;
    const CommandTable<message_deal> &table = commands();
    if (!table.find(frame[9])) {
        if (debugOn())
            platform::LineLog::print("message_deal: command %#x not handled\n", frame[9]);
        return 0;
    }
    return table.dispatch(*this, frame, length);
}

uint32_t message_deal::raise_reconfig_4g()
{
    uint32_t raise;
    {
        QMutexLocker lock(&g_reconfig4gMutex);
        raise = ++g_reconfig4gRaises;
        if (raise == 0)
            raise = ++g_reconfig4gRaises;
        g_reconfig_4g = 1;
    }
    reconfig_4g_wake();
    return raise;
}

bool message_deal::clear_reconfig_4g(uint32_t raise)
{
    QMutexLocker lock(&g_reconfig4gMutex);
    if (raise == 0 || raise != g_reconfig4gRaises || g_reconfig_4g.load() == 0)
        return false;
    g_reconfig_4g = 0;
    return true;
}

bool message_deal::take_reconfig_4g()
{
    if (g_reconfig_4g.load() == 0)
        return false;
    QMutexLocker lock(&g_reconfig4gMutex);
    return g_reconfig_4g.exchange(0) != 0;
}
