#pragma once
// Register access to the SDI path's HDMI transmitter at 0x98 on the input
// board's bus (no multiplexer channel). One transfer per call.
#include <cstdint>

class Drv_I2C0;

class sdi_it66121 {
public:
    static constexpr uint8_t kAddress = 0x98;

    void attach(Drv_I2C0 *bus, int fd)
    {
        bus_ = bus;
        fd_ = fd;
    }
    // 1 on success, 0 on failure (a failed read leaves the buffer alone).
    int I2C2_IT66121_Read(uint8_t address, uint8_t reg, int n, uint8_t *buffer);
    int I2C2_IT66121_Write(uint8_t address, uint8_t reg, int n, const uint8_t *data);

    // At 0x98; a failed read gives 0.
    uint8_t HDMITX_ReadI2C_Byte(uint8_t reg);
    int HDMITX_ReadI2C_ByteN(uint8_t reg, uint8_t *buffer, int n);
    int HDMITX_WriteI2C_Byte(uint8_t reg, uint8_t value);
    // (old & ~mask) | (value & mask); mask 0xFF writes the value as it is.
    int HDMITX_SetI2C_Byte(uint8_t reg, uint8_t mask, uint8_t value);

private:
    Drv_I2C0 *bus_ = nullptr;
    int fd_ = -1;
};
