/*
 * Keeps a process-wide table of opened I2C buses keyed by small integer descriptors, and does
 * register writes and reads through it. Descriptors are handed out from 3 upward and are never
 * reused. initialize opens the bus and stores it. The two access calls look the descriptor up
 * under the table's mutex and copy out the shared pointer. The transfer then runs without the
 * lock, and the bus stays alive even if closeAll clears the table meanwhile. closeAll drops every
 * bus but does not reset the counter.
 */
#include "drivers/drv_i2c.h"

#include "platform/i2c.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct Buses {
    std::mutex mutex;
    std::map<int, std::shared_ptr<platform::I2cBus>> open;
    int next = 3;
};

Buses &buses()
{
    static Buses b;
    return b;
}

std::shared_ptr<platform::I2cBus> busOf(int fd)
{
    Buses &b = buses();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.open.find(fd);
    return it == b.open.end() ? nullptr : it->second;
}

} // namespace

int Drv_I2C0::initialize()
{
    // The bus only: nothing else is opened here.
    std::unique_ptr<platform::I2cBus> bus = platform::I2cBus::open("/dev/i2c-0");
    if (!bus)
        return -1;
    Buses &b = buses();
    std::lock_guard<std::mutex> lock(b.mutex);
    const int fd = b.next++;
    b.open[fd] = std::shared_ptr<platform::I2cBus>(std::move(bus));
    return fd;
}

int Drv_I2C0::i2c_write(int fd, uint8_t address8, uint8_t reg, const uint8_t *data, int length)
{
    // A length of 0 sends only the register byte. The upper bound keeps data plus the register
    // byte within the 256-byte buffer.
    if (length < 0 || length > kMaxWrite || (length > 0 && data == nullptr))
        return 0;
    std::shared_ptr<platform::I2cBus> bus = busOf(fd);
    if (!bus)
        return 0;
    uint8_t buffer[kMaxWrite + 1];
    buffer[0] = reg;
    if (length > 0)
        std::memcpy(buffer + 1, data, static_cast<size_t>(length));
    // The bus takes the 7-bit address, so 8-bit 0xA0 becomes 0x50. The message carries length + 1
    // bytes, with the register first.
    platform::I2cMessage msg{static_cast<uint16_t>(address8 >> 1), false, buffer, static_cast<uint16_t>(length + 1)};
    return bus->transfer(&msg, 1) ? 1 : 0;
}

int Drv_I2C0::i2c_read(int fd, uint8_t address8, uint8_t reg, uint8_t *out, int length)
{
    // A negative length is not refused here; it becomes a zero-byte read through count below.
    if (length > kMaxRead || (length > 0 && out == nullptr))
        return 0;
    std::shared_ptr<platform::I2cBus> bus = busOf(fd);
    if (!bus)
        return 0;
    const uint16_t count = length > 0 ? static_cast<uint16_t>(length) : 0;
    uint8_t regByte = reg;
    uint8_t buffer[kMaxRead] = {0};
    platform::I2cMessage msgs[2] = {
        {static_cast<uint16_t>(address8 >> 1), false, &regByte, 1},
        {static_cast<uint16_t>(address8 >> 1), true, buffer, count},
    };
    // Both messages go in one transfer, so the read follows the register write after a repeated
    // start. out is written only when the transfer succeeds.
    if (!bus->transfer(msgs, 2))
        return 0;
    if (count > 0)
        std::memcpy(out, buffer, count);
    return 1;
}

void Drv_I2C0::closeAll()
{
    Buses &b = buses();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.open.clear();
}
