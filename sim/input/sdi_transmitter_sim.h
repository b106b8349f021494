#pragma once
// The SDI path's HDMI transmitter at 0x98 (on the bus itself): two register
// banks switched by register 0x0F bit 0; bank 0 registers 0x00-0x03 are its
// identity (54 49 12 06, read-only). Every write is logged with its bank.
#include "sim/input/i2c_board_bus.h"

#include <mutex>
#include <vector>

namespace sim {

class SdiTransmitterSim : public I2cDevice {
public:
    struct Write {
        int bank;
        uint8_t reg;
        uint8_t value;
    };

    SdiTransmitterSim();
    bool write(const uint8_t *bytes, size_t length) override;
    bool read(uint8_t *out, size_t length) override;

    uint8_t reg(int bank, uint8_t r) const;
    std::vector<Write> writes() const;
    void clearWrites();
    void setAbsent(bool absent);
    int reads() const;

private:
    uint8_t *cell(uint8_t r);

    mutable std::mutex mutex_;
    uint8_t regs_[2][256] = {};
    uint8_t pointer_ = 0;
    bool absent_ = false;
    int reads_ = 0;
    std::vector<Write> writes_;
};

} // namespace sim
