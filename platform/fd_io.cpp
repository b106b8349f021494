/*
 * Moves whole buffers through a descriptor by repeating write, pwrite or pread until every byte is
 * done. All three share one loop that calls a step with the count done so far; the positional ones
 * add that count to the offset, so the descriptor's own position is never used.
 */
#include "platform/fd_io.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {

// Calls `step(done)` for what is left after `done` bytes until `size` are moved.
template <typename Step>
bool transferAll(size_t size, Step step)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero count (end of file for pread) fails instead of looping forever.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool FdIo::writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    return transferAll(size, [&](size_t done) { return ::write(fd, p + done, size - done); });
}

bool FdIo::pwriteAll(int fd, const void *data, size_t size, off_t offset)
{
    const char *p = static_cast<const char *>(data);
    return transferAll(size, [&](size_t done) {
        return ::pwrite(fd, p + done, size - done, offset + static_cast<off_t>(done));
    });
}

bool FdIo::preadAll(int fd, void *data, size_t size, off_t offset)
{
    char *p = static_cast<char *>(data);
    return transferAll(size, [&](size_t done) {
        return ::pread(fd, p + done, size - done, offset + static_cast<off_t>(done));
    });
}

} // namespace platform
