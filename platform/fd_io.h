#pragma once
// Whole transfers on a file descriptor: a read or write is repeated until all
// of it is done, through interrupted calls and short counts. False when the
// descriptor fails or reaches its end first.
#include <cstddef>
#include <sys/types.h>

namespace platform {

class FdIo {
public:
    static bool writeAll(int fd, const void *data, size_t size);
    static bool pwriteAll(int fd, const void *data, size_t size, off_t offset);
    static bool preadAll(int fd, void *data, size_t size, off_t offset);
};

} // namespace platform
