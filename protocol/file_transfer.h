#pragma once
// File transfer (0xC0): uploads assembled in the transfer buffer and checked
// by their MD5 digest before they are stored, downloads of the name, caption
// and receiving-card files, and deletion of the receiving-card files. The
// transfer itself (g_zuv_file_deal_para) is one for the whole process; a
// start makes it belong to the link of this group's dispatcher.
#include <cstdint>
#include <string>

class CommandContext;

class FileTransfer {
public:
    explicit FileTransfer(const CommandContext &context) : context_(context) {}

    // Dispatches the sub-command in byte 10; one not listed answers nothing.
    uint32_t write_file_group(uint8_t *frame, uint32_t length);

private:
    // Reached through the group's table only, which has checked the length.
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

    const CommandContext &context_;
};
