#pragma once
// An input's EDID EEPROM (256 bytes at 0xA0 behind multiplexer 0xE0). Its
// content lives in a file (<root>/sim/edid<i>.bin, created blank), so it
// persists across runs as a real EEPROM does. A write of one byte sets the
// word address; a longer write stores its data bytes from there, wrapping
// inside the 8-byte page, and starts a write cycle during which the chip
// does not acknowledge the next transfer. Writes are accepted only while the
// board lets them through (write-protect line low and expander bit 0 clear);
// otherwise the data bytes are not acknowledged.
#include "sim/input/i2c_board_bus.h"

#include <functional>
#include <mutex>
#include <string>

namespace sim {

class EdidEepromSim : public I2cDevice {
public:
    static constexpr int kSize = 256;
    static constexpr int kPage = 8;

    explicit EdidEepromSim(std::string file);
    bool write(const uint8_t *bytes, size_t length) override;
    bool read(uint8_t *out, size_t length) override;

    // Whether the board lets a write through now (unset: always).
    void setWritable(std::function<bool()> writable);

    // Faults: absent (no acknowledge at all), stuck (acknowledges writes
    // but keeps its content).
    void setAbsent(bool absent);
    void setStuck(bool stuck);
    // Content faults: blank (all 0xFF), bad (the base block's checksum
    // broken). Both are stored in the file.
    void fillBlank();
    void breakChecksum();

    uint8_t byte(int offset) const;
    void content(uint8_t out[kSize]) const;
    void setContent(const uint8_t in[kSize]);
    int writeCount() const;  // data writes accepted
    int readCount() const;   // read transfers answered

private:
    void load();
    void save();

    mutable std::mutex mutex_;
    std::string file_;
    uint8_t data_[kSize];
    uint8_t pointer_ = 0;
    bool busy_ = false;
    bool absent_ = false;
    bool stuck_ = false;
    int writes_ = 0;
    int reads_ = 0;
    std::function<bool()> writable_;
};

} // namespace sim
