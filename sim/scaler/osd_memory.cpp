/*
 * Keeps a sparse byte space: a 64 KiB page is created zero-filled the first time write or fill
 * touches it, and reads from absent pages yield zeros without creating anything. read, write and
 * fill all cut their range with forEachRun into pieces that never cross a page edge. clear() drops
 * every page, so all bytes read 0 again and footprint() returns 0.
 */
#include "sim/scaler/osd_memory.h"

#include <algorithm>
#include <cstring>

namespace sim {

// Calls fn(page index, offset in page, offset in the caller's buffer, run
// length) for the runs of [address, address + length) inside single pages.
template <typename Fn>
void OsdMemory::forEachRun(uint32_t address, size_t length, Fn fn) const
{
    size_t done = 0;
    while (done < length) {
        // `a` is 32-bit, so a range running past 0xFFFFFFFF continues from page 0.
        const uint32_t a = address + static_cast<uint32_t>(done);
        const uint32_t off = a & (kPageSize - 1);
        // For example, address 0xFFF0 with length 0x20 gives a run of 0x10 bytes in page 0 at
        // offset 0xFFF0, then 0x10 bytes in page 1 at offset 0.
        const size_t run = std::min<size_t>(length - done, kPageSize - off);
        fn(a >> kPageBits, off, done, run);
        done += run;
    }
}

uint8_t *OsdMemory::page(uint32_t index)
{
    // operator[] inserts an empty pointer for a new index, which the following branch then fills.
    std::unique_ptr<uint8_t[]> &p = pages_[index];
    if (!p) {
        p.reset(new uint8_t[kPageSize]);
        std::memset(p.get(), 0, kPageSize);
    }
    return p.get();
}

const uint8_t *OsdMemory::pageIfAny(uint32_t index) const
{
    auto it = pages_.find(index);
    return it == pages_.end() ? nullptr : it->second.get();
}

uint8_t OsdMemory::at(uint32_t address) const
{
    const uint8_t *p = pageIfAny(address >> kPageBits);
    return p ? p[address & (kPageSize - 1)] : 0;
}

void OsdMemory::read(uint32_t address, uint8_t *out, size_t length) const
{
    forEachRun(address, length, [&](uint32_t index, uint32_t off, size_t at, size_t run) {
        const uint8_t *p = pageIfAny(index);
        // A missing page reads as zeros without being created, so reads never grow footprint().
        if (p)
            std::memcpy(out + at, p + off, run);
        else
            std::memset(out + at, 0, run);
    });
}

void OsdMemory::write(uint32_t address, const uint8_t *data, size_t length)
{
    forEachRun(address, length, [&](uint32_t index, uint32_t off, size_t at, size_t run) {
        std::memcpy(page(index) + off, data + at, run);
    });
}

void OsdMemory::fill(uint32_t address, uint8_t value, size_t length)
{
    forEachRun(address, length, [&](uint32_t index, uint32_t off, size_t, size_t run) {
        std::memset(page(index) + off, value, run);
    });
}

void OsdMemory::clear()
{
    pages_.clear();
}

} // namespace sim
