#pragma once
// Command layer of the control frame protocol. A link hands a checked,
// unescaped frame (without its check byte) to message_group_deal; the command
// table (message_deal.cpp) chooses the handler by byte 9 and checks that the
// frame holds the command's fields (a frame too short for them gets the
// command's refusal, status 1 for most). The handler rewrites the same buffer
// into the answer (status in byte 10, data from byte 11) and returns the
// number of answer bytes from byte 10. 0 means no answer. Fields whose place
// or size depends on the request (data of an announced length) are checked by
// the handler before it reads them.
//
// Each command group has its handlers in a file of its own
// (message_deal_<group>.cpp) and one entry in the table; a group with
// sub-commands dispatches them from a table of its own in its file.
//
// The buffer handed in must hold FRAME_CAPACITY bytes: answers may be longer
// than the request (reads of up to 65535 bytes).
#include "core/hook.h"
#include "protocol/text_command_set.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>

class CommandTable;

class message_deal {
public:
    // Links: 1 RS-485, 2 TCP, 3 UDP, 4 4G module.
    enum Link : uint32_t { LinkSerial = 1, LinkTcp = 2, LinkUdp = 3, Link4G = 4 };
    static constexpr uint32_t FRAME_CAPACITY = 0x20000 + 64;

    message_deal();
    ~message_deal();
    message_deal(const message_deal &) = delete;
    message_deal &operator=(const message_deal &) = delete;

    uint32_t message_group_deal(uint8_t *frame, uint32_t length, uint32_t link);

    // The command table: code (byte 9), minimum frame length, handler.
    static const CommandTable &commands();

    // Shows or hides the upgrade screen on the GUI thread (the start-up hands
    // the main window's in). Unset, the upgrade display requests only track
    // g_update_flag.
    static Hook<void(bool on)> upgrade_display;

    // What file transfer tells the pages (carried out on the GUI thread by
    // the hook the GUI sets; without it nothing is refreshed): a recovery
    // file or a mapping file was stored, the mapping files or the recovery
    // files were deleted.
    enum class FilePages { RecoveryUploaded, MappingUploaded, MappingDeleted, RecoveryDeleted };
    // Tells the GUI that file transfer changed the files of these pages (set by
    // the start-up; unset, nobody is told).
    static Hook<void(FilePages what)> file_pages;

    // The most bytes a reply may take on the wire on each link (escaped,
    // with lead-in and end byte).
    static uint32_t wire_limit(uint32_t link);

    // A copy of the Wi-Fi manager's settings record for the device
    // information: its seventeen text fields in their order, and true; false
    // while no Wi-Fi manager exists (set by the start-up).
    static Hook<bool(QStringList &fields)> wifi_record;

    // Makes the 4G text command set (0xC4) each dispatcher owns; set by the
    // start-up. Unset, 0xC4 frames get no answer.
    static Hook<TextCommandSet *()> text_command_set;

    // g_reconfig_4g, the request for the 4G module to take new cloud settings.
    // Each raise gets a number (never 0) and wakes the 4G link through
    // reconfig_4g_wake. clear_reconfig_4g clears the flag only while `raise`
    // is the newest raise, so a reply clears what its own frame raised and
    // never one raised elsewhere since; take_reconfig_4g clears a raised flag
    // and says whether it was raised. All under one mutex of their own.
    static uint32_t raise_reconfig_4g();
    static bool clear_reconfig_4g(uint32_t raise);
    static bool take_reconfig_4g();
    // Wakes the 4G link after a raise (set by the start-up).
    static Hook<void()> reconfig_4g_wake;
    // The raise the frame handled last made (0: it raised none).
    uint32_t reconfig_4g_raised() const { return reconfig4gRaised_; }

    // Refresh the extended status RAM before a read (time, FPGA status, the
    // operating-time record).
    void FPGA_Ex_ram_update();
    void Time_to_RAM();

    // Frame addressed to the controller itself (destination 0xF100 or 0xF101).
    static bool to_controller(const uint8_t *frame);

private:
    // The link of the frame being handled.
    uint32_t link_ = LinkTcp;
    uint32_t reconfig4gRaised_ = 0;
    std::unique_ptr<TextCommandSet> textCommands_;

    // True when the reply of answer length `n` to `frame` fits this link.
    bool reply_fits(const uint8_t *frame, uint32_t n) const;

    // The handlers are reached through the tables only, which have checked
    // the frame's length against the command's fields.

    // --- flash and device commands (0x70-0x72, 0x81-0x84): message_deal_flash.cpp ---
    uint32_t cmd_erase_flash(uint8_t *frame, uint32_t length);
    uint32_t cmd_write_flash(uint8_t *frame, uint32_t length);
    uint32_t cmd_read_flash(uint8_t *frame, uint32_t length);
    uint32_t param_save(uint8_t *frame, uint32_t length);
    uint32_t get_card_version(uint8_t *frame, uint32_t length);
    uint32_t get_card_uid(uint8_t *frame, uint32_t length);
    uint32_t start_update(uint8_t *frame, uint32_t length);

    // --- cloud-module files (0xC5-0xCC, 0x8E, 0x8F): message_deal_cloud_files.cpp ---
    uint32_t YP_SendFile(uint8_t *frame, uint32_t length);
    uint32_t YP_SendFileData(uint8_t *frame, uint32_t length);
    uint32_t YP_SendFileEND(uint8_t *frame, uint32_t length);
    uint32_t YP_SendFileCancel(uint8_t *frame, uint32_t length);
    uint32_t YP_RecvFile(uint8_t *frame, uint32_t length);
    uint32_t YP_RecvFileData(uint8_t *frame, uint32_t length);
    uint32_t YP_RecvFileEnd(uint8_t *frame, uint32_t length);
    uint32_t YP_RecvFileCancel(uint8_t *frame, uint32_t length);
    uint32_t get_yp_module_info(uint8_t *frame, uint32_t length);
    uint32_t check_yp_module(uint8_t *frame, uint32_t length);

    // --- 4G text commands (0xC4): handed to the link's text command set ---
    uint32_t text_command_4g(uint8_t *frame, uint32_t length);

    // --- EDID tables (0xC1): message_deal_edid.cpp ---
    uint32_t write_edid_table_group(uint8_t *frame, uint32_t length);
    uint32_t write_edid_table(uint8_t *frame, uint32_t length);
    uint32_t read_edid_table(uint8_t *frame, uint32_t length);

    // --- file transfer (0xC0): message_deal_file.cpp ---
    uint32_t write_file_group(uint8_t *frame, uint32_t length);
    uint32_t write_file_start(uint8_t *frame, uint32_t length);
    uint32_t write_file_block(uint8_t *frame, uint32_t length);
    uint32_t write_file_end(uint8_t *frame, uint32_t length);
    uint32_t read_file_start(uint8_t *frame, uint32_t length);
    uint32_t read_file_block(uint8_t *frame, uint32_t length);
    uint32_t read_file_end(uint8_t *frame, uint32_t length);
    uint32_t write_defined_file_start(uint8_t *frame, uint32_t length);
    uint32_t read_defined_file_start(uint8_t *frame, uint32_t length);
    uint32_t read_dir_file_para(uint8_t *frame, uint32_t length);
    uint32_t delete_file_name(uint8_t *frame, uint32_t length);
    // The end's write of the assembled file to its target: true when stored.
    bool store_upload();
    // Opens `systemPath` as the download; answers sub-command `echo`.
    uint32_t open_download(uint8_t *frame, const std::string &systemPath, uint8_t echo);

    // --- parameter access (0x60, 0x61, 0xB0): message_deal_ram.cpp ---
    uint32_t write_ram(uint8_t *frame, uint32_t length);
    uint32_t read_ram(uint8_t *frame, uint32_t length);
    uint32_t vedio_write_single_para(uint8_t *frame, uint32_t length);

    // --- controller registers (0xA0, 0xA1): message_deal_register.cpp ---
    uint32_t write_register(uint8_t *frame, uint32_t length);
    uint32_t read_register(uint8_t *frame, uint32_t length);
    uint32_t reg_cmd_run(uint8_t reg, uint8_t mask);

    // --- clock (0x87): message_deal_clock.cpp ---
    uint32_t write_rtc_time(uint8_t *frame, uint32_t length);

    // --- network and identity (0xA4, 0xA2): message_deal_network.cpp ---
    uint32_t net_eth_group(uint8_t *frame, uint32_t length);
    uint32_t barcode_group(uint8_t *frame, uint32_t length);
    uint32_t init_MAC_address(uint8_t *frame, uint32_t length);
    uint32_t net_ip_set(uint8_t *frame, uint32_t length);
    uint32_t net_eth_search(uint8_t *frame, uint32_t length);
    uint32_t get_device_info(uint8_t *frame, uint32_t length);
    uint32_t set_barcode(uint8_t *frame, uint32_t length);
    uint32_t read_barcode(uint8_t *frame, uint32_t length);
    uint32_t set_lcd_lang_support(uint8_t *frame, uint32_t length);

    // Register actions, given the mask of the request.
    uint32_t REG_fuction(uint8_t mask);
    uint32_t REG_FLASH_STATUS1_flag(uint8_t mask);
    uint32_t REG_comm_flag(uint8_t mask);
    uint32_t REG_com1_flag(uint8_t mask);
    uint32_t REG_mcu_flag(uint8_t mask);
    uint32_t RegUpdate0E(uint8_t mask);
    uint32_t RegUpdate10(uint8_t mask);
    uint32_t RegUpdate11(uint8_t mask);
    uint8_t write_register_161(uint8_t value);
    static void upgrade_display_set(bool on);

    // 0x60 / 0x61 for frames addressed to the FPGAs (RAMs and mirrors):
    // message_deal_fpga_ram.cpp.
    uint32_t write_fpga_map(uint8_t *frame, uint32_t address, uint16_t len, const uint8_t *data);
    uint32_t read_fpga_map(uint8_t *frame, uint32_t address, uint16_t len);

    // One byte of the controller's read map (0x61); the device page and the
    // 4G mirror are read by read_ram itself.
    uint8_t read_controller_byte(uint32_t address);
    static uint8_t capability_byte(uint32_t offset);
    static uint8_t capability2_byte(uint32_t offset);
    uint8_t screenshot_header_byte(uint32_t offset) const;
};
