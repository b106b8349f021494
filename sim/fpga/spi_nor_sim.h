#pragma once
// The SPI-NOR configuration flash behind one FPGA: decodes the flash commands
// (write enable, sector/block erase, page program, fast read, status, unique
// ID) onto a file-backed NOR model. It answers only while its select lines
// are low, and while a program or erase runs it answers the status read only
// (other commands are ignored and read as 0xFF).
#include "platform/spi.h"
#include "sim/nor_flash.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

class SpiNorSim : public platform::SpiTarget {
public:
    static constexpr uint32_t kSize = 0x800000;

    struct Command {
        uint8_t opcode;
        uint32_t address;
        size_t length;   // bytes of the whole transfer
    };

    // index 0: FPGA 0's flash, 1: FPGA 1's flash.
    SpiNorSim(int index, std::shared_ptr<NorFlash> flash);

    void transfer(const uint8_t *tx, uint8_t *rx, size_t length) override;

    NorFlash &flash() { return *flash_; }
    std::vector<Command> commands() const;
    void clearCommands();
    static std::vector<uint8_t> uid(int index);

private:
    bool selected() const;

    const int index_;
    std::shared_ptr<NorFlash> flash_;
    mutable std::mutex mutex_;
    bool writeEnabled_ = false;
    std::vector<Command> log_;
};

} // namespace sim
