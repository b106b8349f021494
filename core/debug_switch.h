#pragma once
// The diagnostic switch: debug lines are printed only while it equals 254
// (its start value).
#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> g_debugSwitch;
inline bool debugOn() { return g_debugSwitch.load(std::memory_order_relaxed) == 254; }
