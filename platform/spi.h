#pragma once
// Linux spidev seam: one object per node ("/dev/spidev32766.N").
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SpiDevice {
public:
    virtual ~SpiDevice() = default;
    // Opens the node and sets mode, word size and speed; null on failure.
    static std::unique_ptr<SpiDevice> open(const std::string &node, uint8_t mode, uint8_t bitsPerWord, uint32_t speedHz);
    // One full-duplex transfer within one chip select; rx may be null.
    virtual bool transfer(const uint8_t *tx, uint8_t *rx, size_t length) = 0;
    // The same at another clock than the one set at open (0 keeps that one).
    virtual bool transferAt(const uint8_t *tx, uint8_t *rx, size_t length, uint32_t speedHz)
    {
        return transfer(tx, rx, length);
    }
};

// Host build: the simulated board attaches a model to each node.
class SpiTarget {
public:
    virtual ~SpiTarget() = default;
    virtual void transfer(const uint8_t *tx, uint8_t *rx, size_t length) = 0;
    // The same with the clock the transfer runs at; models that look at the
    // clock override it.
    virtual void transferAt(const uint8_t *tx, uint8_t *rx, size_t length, uint32_t speedHz)
    {
        (void)speedHz;
        transfer(tx, rx, length);
    }
};
// A null target detaches the node; devices opened before keep their target.
void attachSpiTarget(const std::string &node, std::shared_ptr<SpiTarget> target);

} // namespace platform
