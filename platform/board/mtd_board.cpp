// Board back end of the MTD partitions: the kernel's MTD character devices.
#include "platform/mtd.h"

#include <cerrno>
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

// Returns the raw descriptor, negative when the open fails; O_SYNC asks for each write to reach
// the device before it returns.
int Mtd::open(const std::string &node)
{
    return ::open(node.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
}

void Mtd::close(int fd)
{
    // Negative descriptors, such as a failed open's result, are ignored.
    if (fd >= 0)
        ::close(fd);
}

bool Mtd::getInfo(int fd, MtdInfo &info)
{
    mtd_info_user mi{};
    // On failure info is left exactly as the caller passed it.
    if (::ioctl(fd, MEMGETINFO, &mi) != 0)
        return false;
    info.size = mi.size;
    info.erasesize = mi.erasesize;
    info.writesize = mi.writesize;
    return true;
}

bool Mtd::unlock(int fd, uint32_t start, uint32_t length)
{
    erase_info_user ei{};
    ei.start = start;
    ei.length = length;
    return ::ioctl(fd, MEMUNLOCK, &ei) == 0;
}

bool Mtd::erase(int fd, uint32_t start, uint32_t length)
{
    erase_info_user ei{};
    ei.start = start;
    ei.length = length;
    return ::ioctl(fd, MEMERASE, &ei) == 0;
}

ssize_t Mtd::pwrite(int fd, const void *buffer, size_t size, off_t offset)
{
    ssize_t n;
    // Retries only when a signal interrupts the call; a short count goes back to the caller
    // unchanged.
    do {
        n = ::pwrite(fd, buffer, size, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

// The board queues no requests, so the list is always empty and clearing has nothing to do.
std::vector<Mtd::Request> Mtd::requests() { return {}; }
void Mtd::clearRequests() {}

} // namespace platform
