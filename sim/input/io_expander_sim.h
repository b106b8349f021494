#pragma once
// The input board's I/O expander at 0x40: register 0 carries the audio
// source (bits 7-2) and the EDID EEPROM write-protect bit (bit 0). It keeps
// every value written, in order.
#include "sim/input/i2c_board_bus.h"

#include <mutex>
#include <vector>

namespace sim {

class IoExpanderSim : public I2cDevice {
public:
    bool write(const uint8_t *bytes, size_t length) override;
    bool read(uint8_t *out, size_t length) override;

    uint8_t output() const;
    std::vector<uint8_t> history() const;
    void clearHistory();
    void setAbsent(bool absent);

private:
    mutable std::mutex mutex_;
    uint8_t regs_[4] = {0xFF, 0xFF, 0, 0};  // outputs start high (pulled up)
    uint8_t pointer_ = 0;
    bool absent_ = false;
    std::vector<uint8_t> history_;
};

} // namespace sim
