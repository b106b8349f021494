/*
 * Holds the diagnostic switch, starting at 254 so debug lines print.
 */
#include "core/debug_switch.h"

std::atomic<uint8_t> g_debugSwitch{254};
