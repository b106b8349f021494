#pragma once
// EDID tables (0xC1): a host's EDID image per input stored and handed to the
// source manager (sub-command 1), and the stored image read back (2).
#include <cstdint>

class EdidCommands {
public:
    // Dispatches the sub-command in byte 10; one not listed answers nothing.
    uint32_t write_edid_table_group(uint8_t *frame, uint32_t length);

private:
    // Reached through the group's table only, which has checked the length.
    uint32_t write_edid_table(uint8_t *frame, uint32_t length);
    uint32_t read_edid_table(uint8_t *frame, uint32_t length);
};
