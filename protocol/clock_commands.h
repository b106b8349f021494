#pragma once
// The clock command (0x87): the system clock and the hardware clock set from
// seven BCD bytes.
#include <cstdint>

class ClockCommands {
public:
    uint32_t write_rtc_time(uint8_t *frame, uint32_t length);
};
