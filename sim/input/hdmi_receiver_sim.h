#pragma once
// One HDMI receiver of inputs 0-3 (behind receiver multiplexer 0xEE, at 0x90
// or 0x94): four banks of 256 registers selected by register 0x0F bits 0-1,
// the chip identity at registers 0-3, interrupt latches (bank 0 0x05-0x09
// and 0xD0) that a written 1 clears, the port status, the measured timing,
// the AVI and vendor-specific infoframes, the audio status, the pixel clock
// counter and the error counters, all following the signal the board gives
// its port 0. Register layout of the timing: see input/vardo_it6602.h.
//
// Chip assumption: writing bank 0 register 0x10 with bit 3 set resets the
// receiver logic, which raises the 5 V event again while 5 V is present and
// the sync event while the picture is locked.
#include "sim/input/i2c_board_bus.h"
#include "sim/scenario.h"

#include <cstdint>
#include <mutex>

namespace sim {

class HdmiReceiverSim : public I2cDevice {
public:
    struct Signal {
        bool fiveVolt = false;   // cable with 5 V
        bool picture = false;    // clock and locked picture (needs fiveVolt)
        bool dvi = false;
        uint8_t colour = 0;      // 0 RGB, 1 YCbCr 4:2:2, 2 YCbCr 4:4:4
        uint8_t vic = 0;
        uint8_t structure3D = 0xFF;  // 3D structure of the vendor infoframe, 0xFF none
        bool interlaced = false;
        uint16_t hActive = 0, hFront = 0, hSync = 0, hBack = 0;
        uint16_t vActive = 0, vFront = 0, vSync = 0, vBack = 0;  // per field when interlaced
        uint32_t pixelKHz = 0;
    };

    // What a board.json input gives the chip: the blanking of the simulated
    // scaler (280 pixels: front 88, sync 44, back 148; 45 lines: front 4,
    // sync 5, back 36; half the lines per field when interlaced).
    static Signal signalOf(const Scenario::InputTiming &in);

    bool write(const uint8_t *bytes, size_t length) override;
    bool read(uint8_t *out, size_t length) override;

    void setSignal(const Signal &s);
    Signal signal() const;
    void setAbsent(bool absent);
    bool absent() const;
    // A link with errors on port 0. ECC errors: each read of the interrupt
    // latches finds the ECC error bit (0x05 bit 6) set again. Error count n:
    // each read of the error registers finds the four counters (0xB3-0xB6)
    // at n and, while n is not 0, the error flag 0xB2 bit 6; at 255 bit 7 too.
    void setLinkErrors(bool eccErrors, uint8_t errorCount);
    // The oscillator the chip counts while bank 1 register 0xD0 bit 0 is
    // set; clearing the bit leaves the cycles of a 10 ms count in 0xD1-0xD3
    // (the driver's wait is taken as exact). 49600 kHz by default, the
    // frequency the clock count 0x9A is made with.
    void setOscillatorKHz(uint32_t khz);

    uint8_t reg(int bank, uint8_t r) const;
    // Sets a register as the chip's own logic would (no latch rule).
    void setReg(int bank, uint8_t r, uint8_t value);
    // Raises interrupt bits (bank 0 register r |= bits).
    void latch(uint8_t r, uint8_t bits);
    // The equaliser's amplitude measurement of port 0 or 1 is done: the
    // three channel amplitudes (bits 0-5, bit 7 valid) in 0xD1-0xD3 for port
    // 0 or 0xD4-0xD6 for port 1, and the port's amplitude-valid interrupt
    // raised (0xD0 bit 4 for port 0, bit 6 for port 1).
    void measureAmplitudes(int port, const uint8_t (&amplitude)[3]);
    // Hot-plug level of port 0 (bank 1 0xB0 bits 0-1; 3 high).
    uint8_t hotPlug() const;
    int writesTo(int bank, uint8_t r) const;
    // How often hot-plug went from high to low.
    int hotPlugDrops() const;

private:
    void applyLocked(const Signal &s, bool events);
    void writeRegLocked(uint8_t r, uint8_t value);
    void countErrorsLocked(uint8_t first, size_t length);

    mutable std::mutex mutex_;
    uint8_t regs_[4][256] = {};
    uint16_t writes_[4][256] = {};
    uint8_t pointer_ = 0;
    bool absent_ = false;
    bool eccErrors_ = false;
    uint8_t errorCount_ = 0;
    uint32_t oscillatorKHz_ = 49600;
    int hotPlugDrops_ = 0;
    Signal signal_;
};

} // namespace sim
