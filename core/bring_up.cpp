/*
 * Defines the hand-off flags, each starting at 0; reset() stores 0 in every one again.
 */
#include "core/bring_up.h"

std::atomic<uint8_t> BringUp::g_clk_state[2] = {};
std::atomic<uint8_t> BringUp::g_source_online{0};
std::atomic<uint8_t> BringUp::g_fpga_lcd_on{0};
std::atomic<uint32_t> BringUp::g_c331_source_online{0};

void BringUp::reset()
{
    for (std::atomic<uint8_t> &state : g_clk_state)
        state.store(0);
    g_source_online.store(0);
    g_fpga_lcd_on.store(0);
    g_c331_source_online.store(0);
}
