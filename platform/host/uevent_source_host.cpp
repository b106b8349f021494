// Host uevents: lines written to the FIFO <root>/sim/uevent. The FIFO is opened
// for reading and writing, so opening never blocks and the descriptor never
// sees end-of-file when a writer goes away.
#include "platform/uevent_source.h"

#include "platform/paths.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Bytes read but not yet returned as a line, per descriptor; the mutex guards this map, not the
// reads.
std::mutex g_ueventPendingMutex;
std::map<int, std::string> &pendingUeventText()
{
    static std::map<int, std::string> map;
    return map;
}

// Takes the first non-empty line out of `buffer`.
bool takeLine(std::string &buffer, std::vector<std::string> &fields)
{
    // Lines of only whitespace are discarded; without a newline, the partial text stays in the
    // buffer for the next read.
    for (;;) {
        const size_t end = buffer.find('\n');
        if (end == std::string::npos)
            return false;
        std::istringstream words(buffer.substr(0, end));
        buffer.erase(0, end + 1);
        fields.clear();
        std::string word;
        while (words >> word)
            fields.push_back(word);
        if (!fields.empty())
            return true;
    }
}

} // namespace

int UeventSource::open()
{
    const std::string path = Paths::map(std::string("/sim/uevent"));
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        // EEXIST is tolerated in case the FIFO appears between stat and mkfifo; an existing
        // non-FIFO path is refused.
        if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST)
            return -1;
    } else if (!S_ISFIFO(st.st_mode)) {
        return -1;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> lock(g_ueventPendingMutex);
    // Starts an empty buffer, which also drops leftovers from an earlier descriptor that had the
    // same number.
    pendingUeventText()[fd].clear();
    return fd;
}

bool UeventSource::read(int fd, std::vector<std::string> &fields, int timeoutMs)
{
    if (fd < 0)
        return false;
    using Clock = std::chrono::steady_clock;
    // A negative time-out counts as zero, so the call polls once without waiting.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::unique_lock<std::mutex> lock(g_ueventPendingMutex);
    for (;;) {
        if (takeLine(pendingUeventText()[fd], fields))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Released around poll and read, so readers of other descriptors and close are not held
        // up.
        lock.unlock();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        char chunk[4096];
        ssize_t n = -1;
        if (ready > 0)
            n = ::read(fd, chunk, sizeof chunk);
        lock.lock();
        // Looked up again after relocking, since the map may have changed while it was unlocked.
        std::string &again = pendingUeventText()[fd];
        if (n > 0)
            again.append(chunk, static_cast<size_t>(n));
        else if (ready < 0 && errno == EINTR)
            continue;
        if (takeLine(again, fields))
            return true;
        // Fails only when this pass read nothing and the deadline has passed; data that keeps
        // arriving without a newline keeps the loop going.
        if (n <= 0 && Clock::now() >= deadline)
            return false;
        if (again.size() > 65536)  // a line that never ends is dropped
            again.clear();
    }
}

void UeventSource::close(int fd)
{
    if (fd < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(g_ueventPendingMutex);
        // Any buffered partial line is discarded with the descriptor.
        pendingUeventText().erase(fd);
    }
    ::close(fd);
}

} // namespace platform
