#pragma once
// The CEC engine of one V-by-One receiver at 0xC8 (behind the receiver's
// multiplexer channel). A frame handed to it (as a source on the HDMI cable
// would send it) waits in its receive FIFO and raises interrupt 0x4C bit 4.
//   0x4C  interrupts, cleared by writing 1
//   0x51  read: receive status, number of frames waiting (low nibble), 0
//   0x4D  read: the next frame's header, opcode and status (size in bits 0-4)
//   0x50  read: that frame's operands, one per byte read
//   0x52  0x60, 0xE0, 0x80 in a row empties the receive FIFO
//   0x10- the frame to send, 0x23 its size; 0x08 bits 3 and 7 going from 0x08
//         to 0x88 send it: it is captured, interrupt bit 5 is raised and the
//         transmit status 0x54 reads 0 (done)
// Other registers are plain. Every register write is counted.
#include "sim/input/i2c_board_bus.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace sim {

class CecEngineSim : public I2cDevice {
public:
    struct Frame {
        uint8_t header = 0, opcode = 0;
        uint8_t status = 0;  // size (header + opcode + operands) in bits 0-4, error bits above
        std::vector<uint8_t> operands;
    };

    bool write(const uint8_t *bytes, size_t length) override;
    bool read(uint8_t *out, size_t length) override;

    // A frame arrives: queued, interrupt bit 4 raised.
    void receive(const Frame &frame);
    // A frame of bytes header, opcode, operands...; the status is its size.
    void receive(const std::vector<uint8_t> &bytes);
    // The receive status byte (error bits 2, 3, 6, 7 make the driver reset).
    void setReceiveStatus(uint8_t status);
    // The frames sent (header, opcode, operands).
    std::vector<std::vector<uint8_t>> sent() const;
    void clearSent();
    size_t waiting() const;
    uint8_t reg(uint8_t r) const;
    void setAbsent(bool absent);

private:
    uint8_t readOne(uint8_t r, size_t index);
    void onWrite(uint8_t r, uint8_t value);

    mutable std::mutex mutex_;
    uint8_t regs_[256] = {};
    uint8_t pointer_ = 0;
    uint8_t receiveStatus_ = 0;
    uint8_t resetStep_ = 0;
    bool absent_ = false;
    std::deque<Frame> fifo_;
    Frame current_;
    size_t headerRead_ = 3;
    size_t operandRead_ = 0;
    std::vector<std::vector<uint8_t>> sent_;
};

} // namespace sim
