#pragma once
// The touch panel's event device ("/dev/input/event1"): 16-byte records
// (seconds, microseconds as 32-bit words, then type, code as 16-bit and value
// as 32-bit, all little-endian).
#include <cstdint>

namespace platform {

struct TouchRecord {
    uint32_t seconds;
    uint32_t microseconds;
    uint16_t type;
    uint16_t code;
    int32_t value;
};
static_assert(sizeof(TouchRecord) == 16, "touch records are 16 bytes");

class TouchSource {
public:
    // Opens the device non-blocking; -1 when absent.
    static int open();
    // Reads whole records; returns how many were read (0 when none waiting).
    static int read(int fd, TouchRecord *records, int max);
    static void close(int fd);
};

} // namespace platform
