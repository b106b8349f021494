#pragma once
// The input board's I2C bus "/dev/i2c-0": two multiplexers (0xEE receivers,
// 0xE0 EDID EEPROMs and clock generators, 8-bit addresses) and the devices
// behind them. A device answers only while the multiplexer channel it hangs
// on is selected; devices on the bus itself always answer.
#include "platform/i2c.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// A chip on the bus with a register pointer: a write sets the pointer from
// its first byte and stores the rest; a read returns bytes from the pointer.
class I2cDevice {
public:
    virtual ~I2cDevice() = default;
    // false = not acknowledged.
    virtual bool write(const uint8_t *bytes, size_t length) = 0;
    virtual bool read(uint8_t *out, size_t length) = 0;

protected:
    // A write of `length` >= 1 bytes: the pointer from the first byte, each
    // further byte handed to `store` with the register it goes to; the
    // pointer ends past the last.
    template <typename Store>
    static void storeAtPointer(uint8_t &pointer, const uint8_t *bytes, size_t length, Store store)
    {
        pointer = bytes[0];
        for (size_t i = 1; i < length; ++i)
            store(pointer++, bytes[i]);
    }
};

// The output clock generator (63 registers at 0xD0 behind multiplexer 0xE0).
class ClockGeneratorSim : public I2cDevice {
public:
    static constexpr int kRegisters = 63;
    bool write(const uint8_t *bytes, size_t length) override;
    bool read(uint8_t *out, size_t length) override;
    // All 63 registers written since power-on: the clock runs.
    bool programmed() const;
    uint8_t reg(int number) const;
    // Fault: the chip does not answer at all.
    void setAbsent(bool absent);
    bool absent() const;

private:
    mutable std::mutex mutex_;
    uint8_t regs_[256] = {0};
    bool written_[kRegisters] = {false};
    uint8_t pointer_ = 0;
    bool absent_ = false;
    bool programmed_ = false;
};

class I2cBoardBus : public platform::I2cTarget {
public:
    static constexpr uint8_t kReceiverMux = 0xEE;
    static constexpr uint8_t kEepromClockMux = 0xE0;

    struct Transfer {
        uint16_t address;  // 7-bit
        bool read;
        std::vector<uint8_t> bytes;
        bool acked;
    };

    I2cBoardBus();

    bool transfer(platform::I2cMessage *messages, size_t count) override;

    // `mux8` 0 puts the device on the bus itself; otherwise it answers while
    // the multiplexer's control byte has a bit of `channelMask`.
    void addDevice(uint8_t mux8, uint8_t channelMask, uint8_t address8, std::shared_ptr<I2cDevice> device);

    std::shared_ptr<ClockGeneratorSim> clockGenerator(int index) const { return clocks_[index & 1]; }
    uint8_t muxControl(uint8_t mux8) const;
    std::vector<Transfer> transfers() const;
    void clearTransfers();

private:
    struct Slot {
        uint8_t mux8;
        uint8_t channels;
        uint8_t address7;
        std::shared_ptr<I2cDevice> device;
    };
    std::shared_ptr<I2cDevice> find(uint8_t address7) const;

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    uint8_t receiverMux_ = 0;
    uint8_t eepromMux_ = 0;
    std::shared_ptr<ClockGeneratorSim> clocks_[2];
    std::vector<Transfer> log_;
};

} // namespace sim
