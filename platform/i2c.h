#pragma once
// Linux i2c-dev seam ("/dev/i2c-0", I2C_RDWR transfers).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct I2cMessage {
    uint16_t address;   // 7-bit address
    bool read;
    uint8_t *buffer;
    uint16_t length;
};

class I2cBus {
public:
    virtual ~I2cBus() = default;
    static std::unique_ptr<I2cBus> open(const std::string &node);
    // All messages as one combined transfer (repeated starts); false on a NAK.
    virtual bool transfer(I2cMessage *messages, size_t count) = 0;
};

// Host build: the simulated board attaches one model per bus; it sees every
// message (multiplexers included) and answers or refuses it.
class I2cTarget {
public:
    virtual ~I2cTarget() = default;
    virtual bool transfer(I2cMessage *messages, size_t count) = 0;
};
// A null target detaches the bus; buses opened before keep their target.
void attachI2cTarget(const std::string &node, std::shared_ptr<I2cTarget> target);

} // namespace platform
