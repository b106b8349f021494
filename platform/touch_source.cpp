// The touch panel's event device, shared by both builds: on the host the node
// is a FIFO or a file of records under the root. Records are handed out whole;
// a record split across reads is kept until its rest arrives.
#include "platform/touch_source.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::mutex g_touchPendingMutex;
std::map<int, std::vector<uint8_t>> &pendingTouchBytes()
{
    static std::map<int, std::vector<uint8_t>> map;
    return map;
}

TouchRecord decode(const uint8_t *p)
{
    auto u32 = [p](int at) {
        return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
               static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
    };
    auto u16 = [p](int at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); };
    TouchRecord r;
    r.seconds = u32(0);
    r.microseconds = u32(4);
    r.type = u16(8);
    r.code = u16(10);
    r.value = static_cast<int32_t>(u32(12));
    return r;
}

} // namespace

int TouchSource::open()
{
    const std::string path = Paths::map(std::string("/dev/input/event1"));
    // A FIFO is opened for writing too, so it never reports end-of-file
    // (and never wakes a poller) once its writer has gone.
    struct stat st{};
    const bool fifo = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    int fd = ::open(path.c_str(), (fifo ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> lock(g_touchPendingMutex);
    pendingTouchBytes()[fd].clear();
    return fd;
}

int TouchSource::read(int fd, TouchRecord *records, int max)
{
    if (fd < 0 || !records || max <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_touchPendingMutex);
    std::vector<uint8_t> &buffer = pendingTouchBytes()[fd];
    const size_t wanted = static_cast<size_t>(max) * sizeof(TouchRecord);
    if (buffer.size() < wanted) {
        std::vector<uint8_t> chunk(wanted - buffer.size());
        ssize_t n;
        do {
            n = ::read(fd, chunk.data(), chunk.size());
        } while (n < 0 && errno == EINTR);
        if (n > 0)
            buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + n);
    }
    const int whole = static_cast<int>(buffer.size() / sizeof(TouchRecord));
    const int count = whole < max ? whole : max;
    for (int i = 0; i < count; ++i)
        records[i] = decode(buffer.data() + i * sizeof(TouchRecord));
    buffer.erase(buffer.begin(), buffer.begin() + count * sizeof(TouchRecord));
    return count;
}

void TouchSource::close(int fd)
{
    if (fd < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(g_touchPendingMutex);
        pendingTouchBytes().erase(fd);
    }
    ::close(fd);
}

} // namespace platform
