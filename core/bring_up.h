#pragma once
// The bring-up hand-offs between the source manager (input/), the FPGA
// engine (fpga/) and the scaler engine (scaler/). The three engines sit side
// by side and none includes another; each flag is one atomic word, set by
// one side and read by the others, read and written whole (no lock).
// resetProcessGlobals() puts every flag back to 0.
//
//   g_clk_state[i]        output clock generator i, the clock of FPGA i: 0 not
//                         written, 1 written, 2 done and FPGA i out of reset.
//                         Set by the source manager's clock step; the FPGA
//                         engine brings FPGA i up only at 2.
//   g_source_online       0 at start; 1 once a receiver driver first sees
//                         stable video; 2 once the source manager published
//                         the six inputs (afterwards the drivers publish each
//                         change at once). Set on the source thread; the FPGA
//                         engine shows the picture only at 2.
//   g_fpga_lcd_on         1 once both FPGAs lit up, 0 again when an FPGA
//                         starts its bring-up over. Set by the FPGA engine;
//                         the source manager's first publication waits for it.
//   g_c331_source_online  1 once the scaler re-applied an input after a port
//                         update. Set on the scaler thread; the source
//                         manager's first publication waits for it.
#include <atomic>
#include <cstdint>

struct BringUp {
    static std::atomic<uint8_t> g_clk_state[2];
    static std::atomic<uint8_t> g_source_online;
    static std::atomic<uint8_t> g_fpga_lcd_on;
    static std::atomic<uint32_t> g_c331_source_online;

    // Every flag back to its start value, 0.
    static void reset();
};
