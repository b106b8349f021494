#pragma once
// The default table: the image of a fresh parameter file. Bytes 0-1 are the
// marker 0xAA 0xAA; table byte j (j >= 2) is the default of block byte
// 766 + j; bytes 3330..4095 are 0.
#include "core/ram_para_block.h"

#include <array>
#include <cstdint>

const std::array<uint8_t, RamPara::FILE_SIZE> &default_para_ramlist();

// Fills block bytes 768..4095 with their defaults (bytes below stay as they are).
void ram_para_apply_defaults(RAM_PARA_BLOCK &block);
