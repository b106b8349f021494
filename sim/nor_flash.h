#pragma once
// A NOR flash kept in a file (the file is the flash's content, mapped shared, so
// every change is in the file at once). Erase sets bytes to 0xFF; programming
// can only clear bits (new = old & data). The chip models on top decode their
// bus commands and call these operations.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace sim {

class NorFlash {
public:
    static constexpr uint32_t kSectorSize = 4 * 1024;
    static constexpr uint32_t kBlockSize = 64 * 1024;

    // Opens `file`, creating it erased when absent; a file of another size is
    // cut or grown to `size` (grown bytes erased).
    NorFlash(const std::string &file, uint32_t size, uint32_t sectorSize = kSectorSize, uint32_t blockSize = kBlockSize);
    ~NorFlash();
    NorFlash(const NorFlash &) = delete;
    NorFlash &operator=(const NorFlash &) = delete;

    bool isOpen() const { return data_ != nullptr; }
    uint32_t size() const { return size_; }
    std::string file() const { return file_; }

    // Every operation refuses (false, nothing changed) a range outside the chip.
    // Program and erase are also ignored (false) while the chip is busy, as a
    // NOR chip ignores them until its last program or erase has finished.
    bool read(uint32_t offset, uint8_t *out, size_t length) const;
    bool program(uint32_t offset, const uint8_t *data, size_t length);
    // Erase the aligned unit that holds `address`.
    bool eraseSector(uint32_t address);
    bool eraseBlock(uint32_t address);
    bool erase(uint32_t address, uint32_t unitSize);
    bool eraseChip();

    // Busy emulation: after each program or erase the chip reports busy for
    // this many status polls. "Never ready" keeps it busy for ever.
    void setBusyPolls(int polls);
    void setNeverReady(bool never);
    // One status poll: true while the last operation is still running.
    bool pollBusy();
    // The busy state without counting a poll.
    bool busy() const;

    // Writes the mapped content to the disk (the system's own sync).
    void sync();

private:
    bool inside(uint32_t offset, size_t length) const;
    bool busyLocked() const { return neverReady_ || busyLeft_ > 0; }
    void startBusy();

    std::string file_;
    uint32_t size_;
    uint32_t sectorSize_;
    uint32_t blockSize_;
    uint8_t *data_ = nullptr;

    mutable std::mutex mutex_;
    int busyPolls_ = 0;
    int busyLeft_ = 0;
    bool neverReady_ = false;
};

} // namespace sim
