// Host back end of the MTD partitions: each partition is a file under the
// root of the partition's size. Erasing fills whole blocks with 0xFF; writing
// programs bits as flash does (a written byte is ANDed into what is there).
#include "platform/fd_io.h"
#include "platform/mtd.h"
#include "platform/paths.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QString>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Only nodes listed in kPartitions can be opened; each carries its fixed geometry.
struct Partition {
    const char *node;
    MtdInfo info;
};

// "/dev/mtd8" holds the boot logo, "/dev/mtd10" the kernel.
const Partition kPartitions[] = {
    {"/dev/mtd8", {0x80000, 0x10000, 2048}},
    {"/dev/mtd10", {0x600000, 0x10000, 2048}},
};

// One mutex covers both the descriptor map and the request log.
struct HostMtd {
    std::mutex mutex;
    std::map<int, MtdInfo> open;  // geometry per descriptor
    std::deque<Mtd::Request> requests;  // the newest kRequestLogLimit
};

HostMtd &host()
{
    static HostMtd h;
    return h;
}

// Grows a new or short partition file to its size with erased bytes.
bool fillErased(int fd, uint32_t size)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    // A file already at full size is left untouched, so its contents survive reopening.
    if (static_cast<uint64_t>(st.st_size) >= size)
        return true;
    std::vector<unsigned char> ff(0x10000, 0xFF);
    off_t pos = st.st_size;
    // For example, a 0x30000-byte file with size 0x80000 gets 0x50000 bytes of 0xFF in five
    // 0x10000-byte writes starting at 0x30000.
    while (pos < static_cast<off_t>(size)) {
        size_t n = std::min<size_t>(ff.size(), static_cast<size_t>(size - pos));
        if (!FdIo::pwriteAll(fd, ff.data(), n, pos))
            return false;
        pos += static_cast<off_t>(n);
    }
    return true;
}

// Copies the geometry out under the lock, so callers never hold the mutex during file I/O.
bool lookup(int fd, MtdInfo &info)
{
    HostMtd &h = host();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.open.find(fd);
    if (it == h.open.end())
        return false;
    info = it->second;
    return true;
}

void note(Mtd::Request::Kind kind, uint32_t offset, uint32_t length)
{
    HostMtd &h = host();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.requests.push_back(Mtd::Request{kind, offset, length});
    // Once the log exceeds kRequestLogLimit, the oldest request is dropped for each new one.
    if (h.requests.size() > Mtd::kRequestLogLimit)
        h.requests.pop_front();
}

bool inside(const MtdInfo &info, uint64_t start, uint64_t length)
{
    // Start is checked before the subtraction, so nothing overflows; with size 0x80000, start
    // 0x7F000 and length 0x2000, 0x2000 > 0x1000 gives false.
    return start <= info.size && length <= info.size - start;
}

} // namespace

int Mtd::open(const std::string &node)
{
    const Partition *part = nullptr;
    for (const Partition &p : kPartitions) {
        if (node == p.node)
            part = &p;
    }
    // An unknown node fails before anything is created on disk.
    if (!part)
        return -1;
    const std::string path = Paths::map(node);
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_SYNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // The descriptor is registered only once the file has its full size.
    if (!fillErased(fd, part->info.size)) {
        ::close(fd);
        return -1;
    }
    HostMtd &h = host();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.open[fd] = part->info;
    return fd;
}

void Mtd::close(int fd)
{
    {
        HostMtd &h = host();
        std::lock_guard<std::mutex> lock(h.mutex);
        h.open.erase(fd);
    }
    if (fd >= 0)
        ::close(fd);
}

bool Mtd::getInfo(int fd, MtdInfo &info)
{
    return lookup(fd, info);
}

// Only logs the request and checks its range; the file is not changed.
bool Mtd::unlock(int fd, uint32_t start, uint32_t length)
{
    MtdInfo info;
    if (!lookup(fd, info))
        return false;
    note(Request::Unlock, start, length);
    return inside(info, start, length);
}

bool Mtd::erase(int fd, uint32_t start, uint32_t length)
{
    MtdInfo info;
    if (!lookup(fd, info))
        return false;
    // Logged before validation, so rejected requests also appear in the log.
    note(Request::Erase, start, length);
    // As the kernel does: only whole erase blocks inside the partition.
    if (length == 0 || start % info.erasesize != 0 || length % info.erasesize != 0 || !inside(info, start, length))
        return false;
    // With erasesize 0x10000, start 0x20000 and length 0x20000 pass the checks, and 0x20000 bytes
    // of 0xFF go to offset 0x20000.
    std::vector<unsigned char> ff(length, 0xFF);
    return FdIo::pwriteAll(fd, ff.data(), ff.size(), static_cast<off_t>(start));
}

ssize_t Mtd::pwrite(int fd, const void *buffer, size_t size, off_t offset)
{
    MtdInfo info;
    if (!lookup(fd, info)) {
        errno = EBADF;
        return -1;
    }
    // Logged before the range check, like erase.
    note(Request::Write, static_cast<uint32_t>(offset), static_cast<uint32_t>(size));
    if (offset < 0 || !inside(info, static_cast<uint64_t>(offset), size)) {
        errno = ENOSPC;
        return -1;
    }
    // A zero-size write inside the partition succeeds without any file I/O.
    if (size == 0)
        return 0;
    // Programming only clears bits.
    std::vector<unsigned char> cells(size);
    if (!FdIo::preadAll(fd, cells.data(), size, offset))
        return -1;
    const unsigned char *in = static_cast<const unsigned char *>(buffer);
    // For example, a cell 0xF0 written with 0x3C becomes 0x30; only erase sets bits back to 1.
    for (size_t i = 0; i < size; ++i)
        cells[i] &= in[i];
    if (!FdIo::pwriteAll(fd, cells.data(), size, offset))
        return -1;
    return static_cast<ssize_t>(size);
}

std::vector<Mtd::Request> Mtd::requests()
{
    HostMtd &h = host();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Copied out oldest first, so callers can compare the sequence against expected Request
    // values.
    return std::vector<Mtd::Request>(h.requests.begin(), h.requests.end());
}

void Mtd::clearRequests()
{
    HostMtd &h = host();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.requests.clear();
}

} // namespace platform
