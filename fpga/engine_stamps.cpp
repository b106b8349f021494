/*
 * Defines the 47 zero-initialised atomic words that engine_stamps.h declares and indexes.
 */
#include "fpga/engine_stamps.h"

std::atomic<uint32_t> g_change[47] = {};
