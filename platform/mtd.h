#pragma once
// Linux MTD seam ("/dev/mtd8" boot logo, "/dev/mtd10" kernel). Descriptors are
// plain file descriptors; the host back end keeps the partition as a file of
// the partition's size (created erased) and treats writes as flash does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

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

    // Host only: the last kRequestLogLimit unlock, erase and write requests in
    // order (empty on the board). Two whole kernel writes fit.
    static constexpr size_t kRequestLogLimit = 8192;
    struct Request {
        enum Kind { Unlock, Erase, Write } kind;
        uint32_t offset;
        uint32_t length;
        bool operator==(const Request &o) const { return kind == o.kind && offset == o.offset && length == o.length; }
    };
    static std::vector<Request> requests();
    static void clearRequests();
};

} // namespace platform
