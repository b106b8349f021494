#pragma once
// A mapped window of the SoC's physical register space ("/dev/mem"): pad lines
// (GPIO) and the chip-ID words.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class SocWindow {
public:
    virtual ~SocWindow() = default;
    // Maps `length` bytes at physical address `base`; null when that fails.
    static std::unique_ptr<SocWindow> open(uint32_t base, size_t length);
    // Asks the system ("/dev/msys") where the pad-line window lies.
    enum PadWindowResult { PadWindowOk = 0, PadWindowNoDevice = 1, PadWindowRefused = 2 };
    static PadWindowResult requestPadWindow(uint32_t &base, size_t &length);
    // Accesses outside the mapped length, or not aligned to their width, read 0
    // and write nothing.
    virtual uint32_t read32(size_t offset) = 0;
    virtual void write32(size_t offset, uint32_t value) = 0;
    virtual uint16_t read16(size_t offset) = 0;
    virtual void write16(size_t offset, uint16_t value) = 0;
};

} // namespace platform
