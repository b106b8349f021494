#pragma once
// The FPGA engine's tick stamps, phases and small flags. Words used: 2 progress
// stamp and 46 progress counter of a card job; 36 + f receive interrupt
// pending on FPGA f, 38 + f stamp of a detected FPGA restart, 40 + f and
// 42 + f stamp and phase of the receive poll while a host is active.
#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> g_change[47];
