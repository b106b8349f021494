#pragma once
// The simulated c331 scaler behind the scaler's SPI node.
//
// Frames are two bytes, several may come in one transfer:
//   {0x80, b}      bank select (always, also when meant as a write to register 0)
//   {0x80 | a, v}  write v to register a (1..0x7F) of the selected bank
//   {a, x}         read register a (0..0x7F); the value is returned in the
//                  second received byte
// The register file has 256 banks of 128 registers and reads back what was
// written, except for the live registers: the chip id (B2:08, 0x24), the
// V-by-One lock bits (B2:62), the sync status (05:23), the captured-line
// status (A8:3E + 5 i), the drawing-engine busy bit (04:17) and the input
// measurement counters (banks AE and AF), which follow the input timings
// given with setInputTiming (chip ports 0-3 HDMI, 4-5 V-by-One).
// Behind bank 0x04 the chip runs its OSD drawing engine (OsdEngineSim) and
// its serial-flash controller (ScalerFlashSim) over the OSD memory.
#include "platform/spi.h"
#include "sim/scaler/osd_engine_sim.h"
#include "sim/scaler/scaler_flash_sim.h"

#include <QImage>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

// One input as the measurement counters see it (no signal when !present).
struct ScalerInputTiming {
    bool present = false;
    int htotal = 0;
    int vtotal = 0; // lines per field for interlaced inputs
    int hactive = 0;
    int vactive = 0;
    double refreshHz = 0; // field rate for interlaced inputs
    int lanes = 8;        // V-by-One ports only
};

class ScalerChip : public platform::SpiTarget {
public:
    enum class FrameKind : uint8_t { BankSelect, Write, Read };
    struct Frame {
        FrameKind kind;
        uint8_t bank;
        uint8_t reg;
        uint8_t value;
        uint32_t clockHz; // clock of the transfer that carried it (0 unknown)
    };

    static constexpr uint8_t kChipId = 0x24;
    static constexpr double kMeasureClockHz = 200000000.0;
    // The frame log is a ring of the newest frames (2 MiB): a long run under
    // traffic keeps no more, while the counts below go on. The largest
    // single operation a test or benchmark reads whole, a full caption
    // redraw, is about 215,000 frames.
    static constexpr size_t kLogLimit = size_t(1) << 18;

    ScalerChip();

    void transfer(const uint8_t *tx, uint8_t *rx, size_t length) override;
    void transferAt(const uint8_t *tx, uint8_t *rx, size_t length, uint32_t speedHz) override;

    // --- inspection ----------------------------------------------------
    uint8_t reg(int bank, int reg) const;
    // Little-endian value of `count` registers from `reg` on (at most 4).
    uint32_t value(int bank, int reg, int count) const;
    int selectedBank() const;
    // The frames seen (bank selects, writes, reads) with their clock, oldest
    // first: the newest kLogLimit since the last clearLog().
    std::vector<Frame> frames() const;
    // The writes only, as {bank, reg, value}.
    std::vector<Frame> writes() const;
    uint64_t frameCount() const;
    uint64_t writeCount() const;
    // When the latest write frame arrived (steady clock; epoch before any).
    std::chrono::steady_clock::time_point lastWriteTime() const;
    void clearLog();
    // Register lines for the state dump: "scaler BB:RR = VV" per non-zero
    // register, after a line with the chip's status.
    void dump(std::ostream &out) const;

    // --- knobs ---------------------------------------------------------
    // The chip id reads return `answers` in turn, then `after` for ever.
    void scriptChipId(const std::vector<uint8_t> &answers, uint8_t after);
    void setInputTiming(int chipPort, const ScalerInputTiming &timing);
    ScalerInputTiming inputTiming(int chipPort) const;
    // No vertical sync is ever reported (05:23 reads 0, A8:3E+5i reads 0).
    void setSyncStalled(bool stalled);
    // The V-by-One receivers never report lock (B2:62 reads 0).
    void setUnlocked(bool unlocked);
    // The drawing engine stays busy (04:17 bit 0 set).
    void setBusyStuck(bool stuck);
    // The serial flash behind the flash controller (none: reads 0xFF).
    void setFlash(std::shared_ptr<NorFlash> flash);
    std::shared_ptr<NorFlash> flash() const;
    // The flash controller never finishes (every busy bit stays set).
    void setFlashStuck(bool stuck);
    // The flash keeps its write-enable bit after programs and erases.
    void setFlashKeepsWriteEnable(bool keeps);

    // --- OSD -----------------------------------------------------------
    // A copy of `length` bytes of the OSD memory.
    std::vector<uint8_t> osdMemory(uint32_t address, size_t length) const;
    void pokeOsdMemory(uint32_t address, const std::vector<uint8_t> &data);
    // Palette entry i as 0xRRGGBB.
    uint32_t paletteColour(int i) const;
    // Drawing commands and flash operations run so far.
    uint64_t osdCommands() const;
    uint64_t flashPrograms() const;
    uint64_t flashErases() const;
    uint64_t flashDmas() const;
    // Moves on whenever what the caption layer shows may have changed.
    uint64_t osdVersion() const;
    // Output channels side by side on the wall (channel n at column n % c,
    // row n / c); 4 unless set.
    void setOsdColumns(int columns);
    // The displayed caption layer as the OSD window registers of the output
    // channels place it on the wall: each channel whose window register
    // (09:08 + 0x10 n) was written shows its tiles at their place in the
    // channel's active area (its output timing, 08:28-08:2F), in palette
    // colours, index 255 (transparent) black. A null image when no channel
    // was written.
    QImage renderOsd() const;
    // Writes to this register do not move lastWriteTime() (the measurement
    // hold that every input intake writes); -1 for none.
    void setUntimedRegister(int bank, int reg);
    // Direct register preset, bypassing the frame log.
    void poke(int bank, int reg, uint8_t value);
    // Back to power-on state (registers 0, log empty, no inputs).
    void reset();

private:
    uint8_t readLocked(int bank, int reg);
    void writeLocked(int bank, int reg, uint8_t value);
    void applyCounters(int chipPort);
    void setCounter(int bank, int reg, int count, uint32_t value);
    void log(FrameKind kind, int bank, int reg, uint8_t value, uint32_t clockHz);

    mutable std::mutex mutex_;
    uint8_t regs_[256][128];
    OsdEngineSim engine_{regs_};
    ScalerFlashSim flash_{regs_, engine_};
    int osdColumns_ = 4;
    int bank_ = 0;
    std::deque<Frame> log_;
    uint64_t frames_ = 0;
    uint64_t writes_ = 0;
    std::chrono::steady_clock::time_point lastWrite_{};
    std::vector<uint8_t> idAnswers_;
    size_t idNext_ = 0;
    uint8_t idAfter_ = kChipId;
    ScalerInputTiming inputs_[6];
    bool syncStalled_ = false;
    bool unlocked_ = false;
    bool busyStuck_ = false;
    int untimedBank_ = -1;
    int untimedReg_ = -1;
};

} // namespace sim
