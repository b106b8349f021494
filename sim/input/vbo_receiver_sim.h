#pragma once
// One V-by-One receiver chip at 0x90 behind the receiver multiplexer (code
// 0x20 input 4, 0x10 input 5): eight register banks picked by register 0x0F
// bits 0-2 (0x0F itself is the same in every bank), the read-only identity
// 54 49 05 68 and ChipID in bank 0 registers 0x00-0x04, and the factory
// oscillator readback in bank 1 (0x50 selector, 0x51 address, 0x54 := 0x04
// loads the pair into 0x61/0x62; 0x60 reads 0x19 once bank 0 0xF8 got the
// key C3 A5). Everything else is a plain register the scenario or the test
// sets. Bank 0 interrupt latches are cleared by writing 1; starting a
// port's offset calibration (bank 3/7 0x3A bit 7) sets its done bit (0x08 /
// 0x0D bit 4) and the transmitter clock (bank 5 0xDB bit 4) is stable. The
// parity error latches 0xB9 and 0xBE of port 0 (bank 0) and port 1 (bank 4)
// are cleared by writing 1 too.
// Every write is logged with its bank.
#include "sim/input/i2c_board_bus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

class VboReceiverSim : public I2cDevice {
public:
    struct Write {
        int bank;
        uint8_t reg;
        uint8_t value;
    };
    struct Timing {
        uint16_t hActive, hTotal, hFront, hSync;
        uint16_t vActive, vTotal, vFront, vSync;
        bool interlaced;
    };

    // The factory oscillator value the board's chips report (kHz).
    static constexpr uint32_t kBoardRclk = 20000;

    explicit VboReceiverSim(uint8_t chipId = 0x00);
    // A source on port 0 with standard blanking (280 pixels: front 88, sync
    // 44, back 148; 45 lines: front 4, sync 5, back 36), or none: 5 V, HDMI,
    // clock and SCDT status, timing, pixel count and AVI. `colour` is the AVI
    // colour format (0 RGB, 2 YUV 4:4:4, 3 YUV 4:2:0, which the chip
    // measures at half the width and pixel clock); an HDMI 2.0 link sets
    // status 0x14 bits 6 and 0. The factory value is kBoardRclk.
    void setSource(bool present, int width, int height, int refresh, bool interlaced, int colour = 0,
                   bool hdmi20 = false);
    // Knobs: the port's ECC error (0x05 bit 5) or deskew error (bit 6)
    // interrupt on each of the next `count` looks at the latch; SCDT lost
    // and back on the third look at it.
    void eccStorm(int count);
    void deskewErrors(int count);
    void dropScdt();
    bool write(const uint8_t *bytes, size_t length) override;
    bool read(uint8_t *out, size_t length) override;

    uint8_t reg(int bank, uint8_t r) const;
    // A status change in bank 0 raises its interrupt: 0x13/0x16 bit 0 (5 V)
    // latch 0x05/0x0A bit 0, 0x19 bit 7 (SCDT) latch 0x10 bit 1.
    void setReg(int bank, uint8_t r, uint8_t value);
    // Factory readback pair of (selector, address).
    void setFactory(uint8_t selector, uint8_t address, uint8_t first, uint8_t second);
    // The measurement registers in the layout of the chip's ChipID.
    void setTiming(const Timing &t);
    // 10-bit pixel-clock count (bank 0 0x99 and 0x9A bits 0-1).
    void setPclkCount(uint16_t count);
    // Sets bits of a bank 0 interrupt latch (cleared by writing 1).
    void raise(uint8_t r, uint8_t bits);
    // The bit-error counter of a channel (0-2) with the EQ value (7 bits)
    // written for it in the port's analog bank (0x27-0x29): a count, or -1
    // when the counter is not valid. Read through analog register 0xE9
    // (channel x 0x20) and 0xEA/0xEB (low, high with bit 7 = valid). Without
    // one every channel counts no errors.
    using BitErrors = std::function<int(int channel, uint8_t eqValue)>;
    void setBitErrors(BitErrors counter);
    // Fault: parity errors keep coming on a port (0 or 1), so a cleared
    // parity latch of that port is set again at once (bit 0).
    void setParityErrors(int port, bool on);
    // Fault: the offset calibration never reports done.
    void setCaofStuck(bool stuck);
    void setAbsent(bool absent);
    // The chip's reset line went low: every register returns to its
    // power-on value (the set-up the driver wrote is lost: lanes, output,
    // hot-plug ...), with no interrupt latched; the identity, the factory
    // values, the knobs and the source it measures stay.
    void hardReset();
    int resets() const;
    // How often the identity (bank 0 registers 0x00-0x03) was read whole:
    // the driver reads it when it identifies the chip before setting it up.
    int identityReads() const;
    std::vector<Write> writes() const;
    void clearWrites();

private:
    void powerOn();
    uint8_t *cell(uint8_t r);
    uint8_t bitErrorByte(uint8_t r);
    void onWrite(uint8_t r, uint8_t value);

    mutable std::mutex mutex_;
    uint8_t regs_[8][256] = {};
    uint8_t bankSel_ = 0;
    uint8_t pointer_ = 0;
    uint8_t keyStep_ = 0;
    bool absent_ = false;
    bool caofStuck_ = false;
    bool parityErrors_[2] = {false, false};
    int scdtReturn_ = 0;
    int identityReads_ = 0;
    int resets_ = 0;
    int eccLeft_ = 0;
    int deskewLeft_ = 0;
    std::array<int, 7> lastSource_{{-1, 0, 0, 0, 0, 0, 0}};
    std::map<uint16_t, std::pair<uint8_t, uint8_t>> factory_;
    BitErrors bitErrors_;
    std::vector<Write> writes_;
};

} // namespace sim
