#pragma once
// The parameter block as the FPGA engine's classes use it: one word at a time
// under para_mutex (a ParaHandoff each), and the change announcements
// (ZuvRamPara::test_signal). Without a parameter model a read gives 0 and
// nothing is written or announced.
#include <cstddef>
#include <cstdint>

class engine_block {
public:
    static uint16_t u16(size_t offset);
    static void setU16(size_t offset, uint16_t value);
    static void signal(int code);
};
