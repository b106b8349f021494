/*
 * Byte-level register access to the transmitter at kAddress over an attached bus. The HDMITX
 * helpers fix the address and pass through the read and write wrappers, which do nothing and
 * return 0 until attach has supplied a bus and a non-negative descriptor.
 */
#include "input/sdi_it66121.h"

#include "drivers/drv_i2c.h"

int sdi_it66121::I2C2_IT66121_Read(uint8_t address, uint8_t reg, int n, uint8_t *buffer)
{
    // A zero length is refused for reads but passes for writes, where n only has to be
    // non-negative.
    if (!bus_ || fd_ < 0 || !buffer || n <= 0)
        return 0;
    return bus_->i2c_read(fd_, address, reg, buffer, n) == 1 ? 1 : 0;
}

int sdi_it66121::I2C2_IT66121_Write(uint8_t address, uint8_t reg, int n, const uint8_t *data)
{
    if (!bus_ || fd_ < 0 || n < 0)
        return 0;
    return bus_->i2c_write(fd_, address, reg, data, n) == 1 ? 1 : 0;
}

uint8_t sdi_it66121::HDMITX_ReadI2C_Byte(uint8_t reg)
{
    uint8_t v = 0;
    I2C2_IT66121_Read(kAddress, reg, 1, &v);
    return v;
}

int sdi_it66121::HDMITX_ReadI2C_ByteN(uint8_t reg, uint8_t *buffer, int n)
{
    return I2C2_IT66121_Read(kAddress, reg, n, buffer);
}

int sdi_it66121::HDMITX_WriteI2C_Byte(uint8_t reg, uint8_t value)
{
    return I2C2_IT66121_Write(kAddress, reg, 1, &value);
}

int sdi_it66121::HDMITX_SetI2C_Byte(uint8_t reg, uint8_t mask, uint8_t value)
{
    // Any mask other than 0xFF needs the old byte, and a failed read returns 0 without writing.
    if (mask != 0xFF) {
        uint8_t old = 0;
        if (!I2C2_IT66121_Read(kAddress, reg, 1, &old))
            return 0;
        value = static_cast<uint8_t>((old & ~mask) | (value & mask));
    }
    return HDMITX_WriteI2C_Byte(reg, value);
}
