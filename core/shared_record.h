#pragma once
// A fixed-size byte record shared between threads: the bytes behind a mutex.
// Link threads rewrite such a record while others read it; every reader takes
// a copy (a snapshot, a range or one byte), every writer changes it in one
// locked step, so nobody sees half of an update.
//
//     const auto p = g_4G_property.snapshot();      // consistent copy
//     g_4G_property.update([](auto &bytes) { ... }); // one locked change
//
// The lock is a leaf: nothing else is locked while it is held (update()
// callbacks only touch the bytes they are given).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

template <size_t N> class SharedRecord {
public:
    using Bytes = std::array<uint8_t, N>;
    static constexpr size_t kSize = N;

    SharedRecord() { bytes_.fill(0); }
    SharedRecord(const SharedRecord &) = delete;
    SharedRecord &operator=(const SharedRecord &) = delete;

    Bytes snapshot() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

    // One byte (0 outside the record).
    uint8_t at(size_t index) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return index < N ? bytes_[index] : 0;
    }

    // Copies `length` bytes from `offset` to `out`; bytes outside the record
    // read as 0.
    void read(size_t offset, void *out, size_t length) const
    {
        uint8_t *o = static_cast<uint8_t *>(out);
        std::memset(o, 0, length);
        std::lock_guard<std::mutex> lock(mutex_);
        if (offset < N)
            std::memcpy(o, bytes_.data() + offset, std::min(length, N - offset));
    }

    // Copies `length` bytes to `offset`; what would fall outside the record is
    // left out.
    void write(size_t offset, const void *data, size_t length)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (offset < N)
            std::memcpy(bytes_.data() + offset, data, std::min(length, N - offset));
    }

    // Runs `change(bytes)` under the lock and returns what it returns.
    template <class F> auto update(F &&change)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return change(bytes_);
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_.fill(0);
    }

private:
    mutable std::mutex mutex_;
    Bytes bytes_;
};
