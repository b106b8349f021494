/*
 * Models the simulated SoC register space as a sparse byte map keyed by physical address and
 * shared through one instance. Program writes go through record, which stores the bytes, appends
 * to a bounded ring log, remembers the last write per address and then calls the listeners outside
 * the lock; pokes only store. Reads assemble little-endian values byte by byte, so a 16-bit write
 * shows inside a later 32-bit read. reset clears everything but the listeners and restores the
 * default chip IDs.
 */
#include "platform/host/host_soc.h"

namespace platform {

// These give the constexpr arrays storage, needed before C++17 because indexing them with a
// variable index odr-uses them.
constexpr uint32_t HostSoc::kChipIdOffsets[3];
constexpr uint32_t HostSoc::kDefaultChipId[3];

HostSoc &HostSoc::instance()
{
    static HostSoc soc;
    return soc;
}

HostSoc::HostSoc()
{
    reset();
}

void HostSoc::store(uint32_t address, uint32_t value, int bytes)
{
    // The low byte goes to the lowest address: 0x11223344 over 4 bytes puts 0x44 at address and
    // 0x11 at address + 3.
    for (int i = 0; i < bytes; ++i)
        bytes_[address + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t HostSoc::load(uint32_t address, int bytes) const
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        auto it = bytes_.find(address + i);
        // Bytes never written add nothing, so they read as 0.
        if (it != bytes_.end())
            value |= static_cast<uint32_t>(it->second) << (8 * i);
    }
    return value;
}

uint32_t HostSoc::read32(uint32_t address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return load(address, 4);
}

uint16_t HostSoc::read16(uint32_t address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint16_t>(load(address, 2));
}

void HostSoc::record(uint32_t address, uint32_t value, int width)
{
    const Write w{address, width, value};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // width is in bits; store takes bytes.
        store(address, value, width / 8);
        // Writes are appended until the log is full; after that the oldest slot at logStart_ is
        // overwritten and logStart_ moves on.
        if (log_.size() < kLogCapacity) {
            log_.push_back(w);
        } else {
            log_[logStart_] = w;
            logStart_ = (logStart_ + 1) % kLogCapacity;
        }
        last_[address] = w;
    }
    // Listeners are copied under listenerMutex_ and called with no lock held, so a listener may
    // poke, write, or add and remove listeners without deadlock.
    std::vector<WriteListener> listeners;
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        for (const auto &l : listeners_)
            listeners.push_back(l.second);
    }
    for (const auto &l : listeners)
        l(w);
}

void HostSoc::write32(uint32_t address, uint32_t value)
{
    record(address, value, 32);
}

void HostSoc::write16(uint32_t address, uint16_t value)
{
    record(address, value, 16);
}

void HostSoc::poke32(uint32_t address, uint32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    store(address, value, 4);
}

void HostSoc::poke16(uint32_t address, uint16_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    store(address, value, 2);
}

void HostSoc::setChipId(int index, uint32_t value)
{
    // Indices outside 0..2 are ignored here, and chipId gives 0 for them.
    if (index < 0 || index > 2)
        return;
    poke32(kWindowBase + kChipIdOffsets[index], value);
}

uint32_t HostSoc::chipId(int index) const
{
    if (index < 0 || index > 2)
        return 0;
    return read32(kWindowBase + kChipIdOffsets[index]);
}

void HostSoc::setOpenFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex_);
    openFails_ = fails;
}

bool HostSoc::openFails() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openFails_;
}

void HostSoc::setPadRequestFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex_);
    padRequestFails_ = fails;
}

bool HostSoc::padRequestFails() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return padRequestFails_;
}

std::vector<HostSoc::Write> HostSoc::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Write> out;
    out.reserve(log_.size());
    // Example with a capacity of 4 after 6 writes: logStart_ is 2, so slots 2, 3, 0, 1 give writes
    // 3 to 6, oldest first.
    for (size_t i = 0; i < log_.size(); ++i)
        out.push_back(log_[(logStart_ + i) % log_.size()]);
    return out;
}

void HostSoc::clearWrites()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The stored bytes and last_ stay, so writtenRegisters still reports earlier writes.
    log_.clear();
    logStart_ = 0;
}

std::map<uint32_t, HostSoc::Write> HostSoc::writtenRegisters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<uint32_t, Write> out = last_;
    // Report what the register holds now (a model may have driven it since).
    for (auto &e : out)
        e.second.value = load(e.first, e.second.width / 8);
    return out;
}

int HostSoc::addListener(WriteListener listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void HostSoc::removeListener(int id)
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listeners_.erase(id);
}

void HostSoc::reset()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_.clear();
        log_.clear();
        logStart_ = 0;
        last_.clear();
        openFails_ = false;
        padRequestFails_ = false;
    }
    // This runs after the lock is released because setChipId reaches poke32, which takes mutex_
    // itself.
    for (int i = 0; i < 3; ++i)
        setChipId(i, kDefaultChipId[i]);
}

} // namespace platform
