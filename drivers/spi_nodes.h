#pragma once
// The SPI nodes a driver has opened, reached by a small integer descriptor
// (the drivers keep the descriptor-style calls of the board's code).
#include "platform/spi.h"

#include <cstddef>
#include <cstdint>
#include <string>

class SpiNodes {
public:
    // Opens `node` with the given settings; the descriptor (>= 3) or -1.
    static int open(const std::string &node, uint8_t mode, uint8_t bitsPerWord, uint32_t speedHz);
    // One full-duplex transfer; false when the descriptor is unknown or the transfer failed.
    static bool transfer(int fd, const uint8_t *tx, uint8_t *rx, size_t length);
    // Forget every node (tests build a fresh board per case).
    static void closeAll();
};
