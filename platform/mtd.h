#pragma once
// Linux MTD seam ("/dev/mtd8" boot logo, "/dev/mtd10" kernel). Descriptors are
// plain file descriptors; the host back end keeps the partition as a file of
// the partition's size (created erased) and treats writes as flash does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform {

struct MtdInfo {
    uint32_t size = 0;
    uint32_t erasesize = 0;
    uint32_t writesize = 0;
};

class Mtd {
public:
    // Opens the partition read-write with synchronous writes; -1 on failure.
    static int open(const std::string &node);
    static void close(int fd);
    static bool getInfo(int fd, MtdInfo &info);
    static bool unlock(int fd, uint32_t start, uint32_t length);
    static bool erase(int fd, uint32_t start, uint32_t length);
    static ssize_t pwrite(int fd, const void *buffer, size_t size, off_t offset);
};

} // namespace platform
