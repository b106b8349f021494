#pragma once
// The scaler's OSD memory as the simulated chip keeps it: a byte space of
// 32-bit addresses, held in 64 KiB pages made on the first write. Bytes
// never written read 0. Not locked: the chip model calls it under its own
// mutex.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace sim {

class OsdMemory {
public:
    static constexpr uint32_t kPageBits = 16;
    static constexpr uint32_t kPageSize = 1u << kPageBits;

    uint8_t at(uint32_t address) const;
    // Addresses wrap at 4 GiB.
    void read(uint32_t address, uint8_t *out, size_t length) const;
    void write(uint32_t address, const uint8_t *data, size_t length);
    void fill(uint32_t address, uint8_t value, size_t length);
    void clear();
    // Bytes held in pages.
    size_t footprint() const { return pages_.size() * kPageSize; }

private:
    uint8_t *page(uint32_t index);
    const uint8_t *pageIfAny(uint32_t index) const;
    template <typename Fn>
    void forEachRun(uint32_t address, size_t length, Fn fn) const;

    std::unordered_map<uint32_t, std::unique_ptr<uint8_t[]>> pages_;
};

} // namespace sim
