/*
 * Wraps Drv_I2C0 transfers for the receiver, EDID RAM, second-block and CEC addresses. Failures
 * are logged and reported as 1, or as kFailedRead for single reads. Receiver transfers also go
 * through noteBank, keeping a copy of bank register 0x0F so hdmirxset can skip reading it and skip
 * writes that would not change it. Writes to the receiver, EDID RAM and second block are printed
 * when trace[rx] is 1.
 */
#include "input/ite6805_i2c_rdwr.h"

#include "drivers/drv_i2c.h"
#include "platform/line_log.h"

#include <cstdio>

namespace {
// Only receiver indexes 0 and 1 can be traced; the CEC path passes -1 and never is.
bool traced(const uint8_t trace[2], int rx) { return rx >= 0 && rx < 2 && trace[rx] == 1; }
}

void ite6805_i2c_rdwr::attach(Drv_I2C0 *bus, int fd)
{
    bus_ = bus;
    fd_ = fd;
}

uint8_t ite6805_i2c_rdwr::readByte(uint8_t dev, uint8_t reg, const char *what)
{
    uint8_t v = kFailedRead;
    // A missing bus counts as a failed transfer, as does any bus result other than 1.
    if (!bus_ || bus_->i2c_read(fd_, dev, reg, &v, 1) != 1) {
        platform::LineLog::print("%s", what);
        platform::LineLog::print("=====  Read Reg0x%X=\n", reg);
        return kFailedRead;
    }
    return v;
}

int ite6805_i2c_rdwr::writeByte(uint8_t dev, uint8_t reg, uint8_t value, const char *what)
{
    if (!bus_ || bus_->i2c_write(fd_, dev, reg, &value, 1) != 1) {
        // `what` is the format string here and receives the register and value.
        platform::LineLog::print(what, reg, value);
        return 1;
    }
    return 0;
}

int ite6805_i2c_rdwr::burstRead(uint8_t dev, uint8_t reg, uint8_t *out, int length, const char *what)
{
    // A zero or negative length transfers nothing and reports success.
    if (length <= 0)
        return 0;
    if (!bus_ || bus_->i2c_read(fd_, dev, reg, out, length) != 1) {
        platform::LineLog::print("%s=====  Read Reg0x%X=\n", what, reg);
        return 1;
    }
    return 0;
}

int ite6805_i2c_rdwr::burstWrite(uint8_t dev, uint8_t reg, const uint8_t *data, int length, int rx)
{
    // Tracing prints even when the length turns out to be 0 and nothing is sent.
    if (traced(trace, rx)) {
        platform::LineLog::print("KK====  Write byteno=%X =====\n", length);
        for (int i = 0; i < length; ++i)
            platform::LineLog::print("KK====  Write Reg0x1 %X=%X =====\n", reg + i, data[i]);
    }
    if (length <= 0)
        return 0;
    if (!bus_ || bus_->i2c_write(fd_, dev, reg, data, length) != 1) {
        platform::LineLog::print("=====IT6805 I2C ERROR Write Reg0x%X=%X =====", reg, data[0]);
        return 1;
    }
    return 0;
}

// Used after a chip reset: the next change of register 0x0F then reads it before writing.
void ite6805_i2c_rdwr::forgetBank() { bankReg_[0] = bankReg_[1] = -1; }

// Keeps bankReg_ in step with a transfer over [reg, reg + length).
void ite6805_i2c_rdwr::noteBank(uint8_t reg, const uint8_t *values, int length, bool ok, int rx)
{
    // Only transfers whose range covers 0x0F count: the start at or below it and the end beyond
    // it. A 4-byte read at 0x0C caches values[3]; a failed transfer makes the bank unknown.
    if (rx < 0 || rx > 1 || reg > 0x0F || reg + length <= 0x0F)
        return;
    bankReg_[rx] = ok ? values[0x0F - reg] : int16_t(-1);
}

uint8_t ite6805_i2c_rdwr::hdmirxrd(uint8_t reg, int rx)
{
    uint8_t v = kFailedRead;
    if (!bus_ || bus_->i2c_read(fd_, kRx, reg, &v, 1) != 1) {
        platform::LineLog::print("=====HDMI Read ERROR Read Reg0x%X=", reg);
        noteBank(reg, &v, 1, false, rx);
        return kFailedRead;
    }
    noteBank(reg, &v, 1, true, rx);
    return v;
}

int ite6805_i2c_rdwr::hdmirxbrd(uint8_t reg, uint8_t *out, int length, int rx)
{
    const int failed = burstRead(kRx, reg, out, length, "HDMI Read ERROR !!!");
    noteBank(reg, out, length, failed == 0, rx);
    return failed;
}

int ite6805_i2c_rdwr::hdmirxwr(uint8_t reg, uint8_t value, int rx)
{
    if (traced(trace, rx))
        platform::LineLog::print("i2c_single_write(0x90, 0x%02X, 1, 0x%02X);\n", reg, value);
    const int failed = writeByte(kRx, reg, value, "=====HDMI I2C ERROR Write Reg0x%X=%X =====");
    noteBank(reg, &value, 1, failed == 0, rx);
    return failed;
}

int ite6805_i2c_rdwr::hdmirxbwr(uint8_t reg, const uint8_t *data, int length, int rx)
{
    const int failed = burstWrite(kRx, reg, data, length, rx);
    noteBank(reg, data, length, failed == 0, rx);
    return failed;
}

void ite6805_i2c_rdwr::hdmirxset(uint8_t reg, uint8_t mask, uint8_t value, int rx)
{
    // Only register 0x0F uses the cache. With the bank known, a request for the bank already in
    // force costs no transfer and any other costs one write.
    const bool bankKnown = reg == 0x0F && rx >= 0 && rx <= 1 && bankReg_[rx] >= 0;
    const uint8_t old = bankKnown ? uint8_t(bankReg_[rx]) : hdmirxrd(reg, rx);
    const uint8_t next = uint8_t((old & ~mask) | (value & mask));
    if (bankKnown && next == old)
        return;
    hdmirxwr(reg, next, rx);
}

void ite6805_i2c_rdwr::hdimrx_write_init(const iTE6805_INI_REG *table, int rx)
{
    // A null table applies nothing.
    for (const iTE6805_INI_REG *row = table; row && row->reg != 0xFF; ++row)
        hdmirxset(row->reg, row->mask, row->value, rx);
}

int ite6805_i2c_rdwr::edid_ram_wr(uint8_t offset, const uint8_t *data, int length, int rx)
{
    if (traced(trace, rx)) {
        for (int i = 0; i < length; ++i)
            platform::LineLog::print("i2c_single_write(0xA8, 0x%02X, 1, 0x%02X); \n", offset + i, data[i]);
    }
    if (length <= 0)
        return 0;
    if (!bus_ || bus_->i2c_write(fd_, kEdidRam, offset, data, length) != 1) {
        platform::LineLog::print("=====IT6805 I2C ERROR Write Reg0x%X=%X =====", offset, data[0]);
        return 1;
    }
    return 0;
}

int ite6805_i2c_rdwr::lvdsrxwr(uint8_t reg, uint8_t value, int rx)
{
    if (traced(trace, rx))
        platform::LineLog::print("i2c_single_write(0xB4, 0x%02X, 1, 0x%02X);\n", reg, value);
    return writeByte(kSecond, reg, value, "=====HDMI I2C ERROR Write Reg0x%X=%X =====");
}

uint8_t ite6805_i2c_rdwr::cecrd_6805(uint8_t reg) { return readByte(kCec, reg, "iTE6805_CEC I2C ERROR !!!"); }

int ite6805_i2c_rdwr::cecbrd_it6805(uint8_t reg, uint8_t *out, int length)
{
    return burstRead(kCec, reg, out, length, "iTE6805_CEC I2C ERROR !!!");
}

int ite6805_i2c_rdwr::cecwr_6805(uint8_t reg, uint8_t value)
{
    return writeByte(kCec, reg, value, "=====HDMI I2C ERROR Write Reg0x%X=%X =====");
}

int ite6805_i2c_rdwr::cecbwr_it6805(uint8_t reg, const uint8_t *data, int length)
{
    return burstWrite(kCec, reg, data, length, -1);
}

void ite6805_i2c_rdwr::cecset_6805(uint8_t reg, uint8_t mask, uint8_t value)
{
    // No cache here; a failed read yields 0, so the bits outside mask are then written as 0.
    const uint8_t old = cecrd_6805(reg);
    cecwr_6805(reg, uint8_t((old & ~mask) | (value & mask)));
}
