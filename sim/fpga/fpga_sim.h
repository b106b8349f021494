#pragma once
// One simulated sending FPGA behind its SPI node: a 32-bit command word
// (sent while the FPGA's command line is high) followed by a data phase,
// a register file with masked writes, numbered RAM blocks, the status bits
// the controller's bring-up reads back, and fault knobs.
//
// Output ports: ports are served in pairs (pair k = ports 2k, 2k+1). A write
// of a pair's trigger bit (register 130 bits 4-7 for pairs 0-3, 146 for
// pairs 4-7) takes the packet from the pair's transmit block (3 + 2k; length
// minus one in the pair's length registers) and hands it to the port sink
// for the port selected in register 132 / 148. Answers queue per receive
// block (pairs 0-5, block 2 + 2k): the first is in the block with its length
// (minus one) in the pair's receive length registers and its interrupt bit
// in register 129 / 145 (bit 2(k & 3)); the FPGA's interrupt pad reads 1
// while any block holds one. Acknowledging (register 130 / 146 bit k & 3
// written 1) drops it and brings the next. The transmit-busy bit of a pair
// (2(k & 3) + 1) is set for the port's busy time after each trigger.
#include "platform/spi.h"

#include <array>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class FpgaSim : public platform::SpiTarget {
public:
    // One access as seen on the wire: command word and data bytes (the bytes
    // sent for writes, the bytes answered for reads).
    struct Access {
        uint8_t command[4];
        bool read;
        bool ram;
        uint8_t block;    // RAM block
        uint16_t address; // RAM address or register number
        uint8_t mask;     // register writes
        // The first bytes of the data phase (all of them for register access).
        std::array<uint8_t, 16> data{};
        uint32_t length = 0;
    };

    struct Faults {
        // V-by-One error (register 22 bit 3) reported until the FPGA has been
        // reset this many times; -1 for ever.
        int vboErrorResets = 0;
        // The link never locks (register 22 bit 7 stays clear).
        bool noLock = false;
        // A byte of the parameter RAM (block 1, port 0 width) reads back wrong.
        bool ramMismatch = false;
        // V-by-One lanes report bad status (register 40 bits 2-4 clear).
        bool badLanes = false;
    };

    explicit FpgaSim(int index);

    void transfer(const uint8_t *tx, uint8_t *rx, size_t length) override;

    // Whether the FPGA's clock generator runs (set by the board wiring).
    void setClockSource(std::function<bool()> running);
    // Reset line handling: called when the reset pad changes.
    void setReset(bool held);

    // Test and scenario access.
    uint8_t reg(uint8_t number) const;
    void setReg(uint8_t number, uint8_t value);
    std::vector<uint8_t> ram(uint8_t block, uint16_t address, uint16_t length) const;
    void setRam(uint8_t block, uint16_t address, const std::vector<uint8_t> &data);
    void setFaults(const Faults &faults);
    Faults faults() const;
    // Measured input picture reported at parameter RAM 116-123.
    void setMeasured(uint16_t width, uint16_t height, uint32_t period);
    // Link masks: register 128 (ports 0-7), register 144 bits 0-3 (ports 8-11).
    void setLinkMask(uint16_t ports);
    int resetCount() const;

    // --- output ports ---------------------------------------------------------
    static constexpr int kPorts = 16;
    static constexpr int kReceivePairs = 6;
    using PortSink = std::function<void(int port, const std::vector<uint8_t> &packet)>;
    // Where triggered packets go (called without the model's lock held).
    void setPortSink(PortSink sink);
    // Queues an answer on the receive block of `port`'s pair; ports 12-15
    // have no receive block and empty or over-long answers are dropped.
    void queueAnswer(int port, const std::vector<uint8_t> &packet);
    // Answers waiting on the receive block of pair `pair` (0-5).
    size_t pendingAnswers(int pair) const;
    // The transmitter of `port`'s pair stays busy this long after a trigger.
    void setBusyTime(int port, std::chrono::milliseconds busy);
    // Packets triggered so far (all ports).
    uint64_t packetsSent() const;
    // Packets triggered while their pair's transmitter was still busy.
    uint64_t packetsSentWhileBusy() const;
    // Reads of register `number` the controller made so far.
    uint64_t regReads(uint8_t number) const;
    std::vector<Access> accesses() const;
    void clearAccesses();
    bool running() const;

private:
    bool runningLocked() const;
    void powerOn();
    bool cmdLineHigh() const;
    bool selected() const;
    void command(const uint8_t *tx);
    void trigger(int pair);
    void acknowledge(int pair);
    void loadReceive(int pair);
    void updatePad();
    uint8_t portStatus(int half);
    void data(const uint8_t *tx, uint8_t *rx, size_t length);
    uint8_t readReg(uint8_t number);
    void writeReg(uint8_t number, uint8_t value, uint8_t mask);
    std::array<uint8_t, 4096> &block(uint8_t number);
    uint8_t ramByte(uint8_t blockNumber, uint16_t address);

    const int index_;
    mutable std::mutex mutex_;
    std::array<uint8_t, 256> regs_{};
    std::array<uint64_t, 256> regReads_{};
    std::map<uint8_t, std::array<uint8_t, 4096>> blocks_;
    bool pending_ = false;
    uint8_t cmd_[4] = {0, 0, 0, 0};
    bool vboStarted_ = false;
    bool vboTrained_ = false;
    bool resetHeld_ = true;
    int resets_ = 0;
    Faults faults_;
    uint16_t measuredW_ = 1920;
    uint16_t measuredH_ = 1080;
    uint32_t measuredPeriod_ = 833333;
    uint16_t links_ = 0;
    std::function<bool()> clockRunning_;
    std::deque<Access> log_;

    PortSink portSink_;
    std::vector<std::pair<int, std::vector<uint8_t>>> outbox_;
    std::array<std::deque<std::vector<uint8_t>>, kReceivePairs> receive_;
    std::array<std::chrono::milliseconds, kPorts> busyTime_{};
    std::array<std::chrono::steady_clock::time_point, 8> busyUntil_{};
    uint64_t packetsSent_ = 0;
    uint64_t sentWhileBusy_ = 0;
};

} // namespace sim
