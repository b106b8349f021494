#pragma once
// The CA file upload of the 4G text commands: one upload at a time for the
// whole process, assembled in a buffer of its own (never the shared transfer
// buffer) and stored whole as "/data/configs/cloud_cafile".
//
// start() opens an upload (buffer cleared, count 0); piece() copies a piece
// to its offset and adds its length to the count; store() writes the first
// `count` bytes once the announced length equals the count, and closes the
// upload. A piece must lie inside the buffer and the count may not pass it.
#include <cstddef>
#include <cstdint>
#include <mutex>

class CaUpload {
public:
    // The largest file: offset + length of every piece stays within it.
    static constexpr size_t CAPACITY = 32767;

    enum class Stored { Done, NotOpen, LengthDiffers, WriteFailed };

    static CaUpload &instance();

    void start();
    // False (nothing copied or counted) when the piece would leave the buffer
    // or the count would pass CAPACITY.
    bool piece(int64_t offset, const char *data, size_t length);
    // Bytes received since start() (what the end's length is compared with).
    uint32_t sendfile_len() const;
    bool open() const;
    // Stores the upload when `length` equals the count; an upload that could
    // not be written stays open and the old file stays.
    Stored store(int64_t length);
    // Back to no upload (tests).
    void reset();

private:
    CaUpload() = default;

    mutable std::mutex mutex_;
    bool open_ = false;
    uint32_t count_ = 0;
    uint8_t buffer_[CAPACITY] = {};
};
