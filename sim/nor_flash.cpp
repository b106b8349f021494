/*
 * Simulates a NOR flash backed by a file mapped shared into memory, so its contents persist in
 * that file. program can only clear bits, and erases set whole units to 0xFF. Each program or
 * erase arms a countdown of busy polls that pollBusy consumes. Operations on the data fail when
 * the mapping could not be made.
 */
#include "sim/nor_flash.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

NorFlash::NorFlash(const std::string &file, uint32_t size, uint32_t sectorSize, uint32_t blockSize)
    : file_(file), size_(size), sectorSize_(sectorSize ? sectorSize : kSectorSize),
      blockSize_(blockSize ? blockSize : kBlockSize)
{
    // A zero size leaves data_ null, so every data operation afterwards fails.
    if (size_ == 0)
        return;
    int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "flash model: cannot open %s\n", file_.c_str());
        return;
    }
    struct stat st{};
    off_t oldSize = fstat(fd, &st) == 0 ? st.st_size : 0;
    // The file is resized whenever its size differs, growing or shrinking it.
    if (oldSize != static_cast<off_t>(size_) && ftruncate(fd, static_cast<off_t>(size_)) != 0) {
        std::fprintf(stderr, "flash model: cannot size %s\n", file_.c_str());
        ::close(fd);
        return;
    }
    void *map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        std::fprintf(stderr, "flash model: cannot map %s\n", file_.c_str());
        return;
    }
    data_ = static_cast<uint8_t *>(map);
    // Bytes added by the resize read as zero, so they are set to 0xFF, the erased state.
    if (oldSize < static_cast<off_t>(size_))
        std::memset(data_ + oldSize, 0xFF, size_ - static_cast<size_t>(oldSize));
}

NorFlash::~NorFlash()
{
    if (data_) {
        msync(data_, size_, MS_SYNC);
        munmap(data_, size_);
    }
}

bool NorFlash::inside(uint32_t offset, size_t length) const
{
    // Written as length <= size - offset so that offset + length cannot wrap. With size 0x1000,
    // offset 0xFFF passes for length 1 and fails for 2.
    return data_ && offset <= size_ && length <= size_ - offset;
}

bool NorFlash::read(uint32_t offset, uint8_t *out, size_t length) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!inside(offset, length) || (length > 0 && !out))
        return false;
    if (length > 0)
        std::memcpy(out, data_ + offset, length);
    return true;
}

bool NorFlash::program(uint32_t offset, const uint8_t *data, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (busyLocked() || !inside(offset, length) || (length > 0 && !data))
        return false;
    for (size_t i = 0; i < length; ++i)
        data_[offset + i] &= data[i];
    startBusy();
    return true;
}

bool NorFlash::eraseSector(uint32_t address)
{
    return erase(address, sectorSize_);
}

bool NorFlash::eraseBlock(uint32_t address)
{
    return erase(address, blockSize_);
}

bool NorFlash::erase(uint32_t address, uint32_t unitSize)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (busyLocked() || unitSize == 0 || !inside(address, 1))
        return false;
    // The address is rounded down to its unit: with a 0x1000 unit, 0x1234 erases 0x1000-0x1FFF.
    const uint32_t start = address - address % unitSize;
    if (!inside(start, unitSize))
        return false;
    std::memset(data_ + start, 0xFF, unitSize);
    startBusy();
    return true;
}

bool NorFlash::eraseChip()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (busyLocked() || !data_)
        return false;
    std::memset(data_, 0xFF, size_);
    startBusy();
    return true;
}

void NorFlash::startBusy()
{
    // Runs with mutex_ held; a count of 0 makes the device ready at once.
    busyLeft_ = busyPolls_;
}

void NorFlash::setBusyPolls(int polls)
{
    std::lock_guard<std::mutex> lock(mutex_);
    busyPolls_ = polls < 0 ? 0 : polls;
}

void NorFlash::setNeverReady(bool never)
{
    std::lock_guard<std::mutex> lock(mutex_);
    neverReady_ = never;
}

bool NorFlash::pollBusy()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (neverReady_)
        return true;
    // With 2 busy polls, calls return true, true, then false. neverReady_ keeps the result true
    // without using up the count.
    if (busyLeft_ > 0) {
        --busyLeft_;
        return true;
    }
    return false;
}

bool NorFlash::busy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return busyLocked();
}

void NorFlash::sync()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (data_)
        msync(data_, size_, MS_SYNC);
}

} // namespace sim
