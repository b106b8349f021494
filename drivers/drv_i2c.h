#pragma once
// Register access to the chips on the board's I2C bus "/dev/i2c-0". Device
// addresses are given in 8-bit form (write address); the bus sees
// address >> 1. Each access is one combined transfer.
#include <cstdint>

class Drv_I2C0 {
public:
    static constexpr int kMaxWrite = 255;
    static constexpr int kMaxRead = 100;

    Drv_I2C0() = default;

    // Opens the bus; the descriptor, or -1 when it cannot be opened.
    int initialize();
    // reg followed by `length` data bytes in one message; 1 or 0.
    int i2c_write(int fd, uint8_t address8, uint8_t reg, const uint8_t *data, int length);
    // A write of reg, then a read of `length` bytes after a repeated start;
    // 1 or 0. A length below 1 still performs both messages and copies nothing.
    int i2c_read(int fd, uint8_t address8, uint8_t reg, uint8_t *out, int length);

    // Forget the open buses (tests build a fresh board per case).
    static void closeAll();
};
