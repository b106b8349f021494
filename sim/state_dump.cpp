/*
 * Keeps a process-wide registry of named dump functions and renders them, followed by the SoC's
 * written registers, as "name.key=value" lines. write() renders that text and swaps it into the
 * mapped state file through a temporary file, fsync and rename. installSignalHandler() routes
 * SIGUSR1 through a self-pipe: the handler only writes one byte, and a dedicated thread reading
 * the pipe calls write(). stop() undoes this in reverse order.
 */
#include "sim/state_dump.h"

#include "platform/fd_io.h"
#include "platform/host/host_soc.h"
#include "platform/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

// A std::map, so text() emits models sorted by name; the mutex guards every access to the map.
struct Registry {
    std::mutex mutex;
    std::map<std::string, StateDump::DumpFunction> dumps;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Read by the signal handler without a lock; -1 means the handler writes nothing.
std::atomic<int> g_signalPipe{-1};

// The SIGUSR1 side: a pipe the handler writes one byte into, and the thread
// that waits on it.
struct SignalDump {
    std::mutex mutex;
    int pipe[2] = {-1, -1};
    std::thread thread;
    // The action replaced at install, put back by stop().
    struct sigaction previous {};

    ~SignalDump() { stop(); }

    void stop()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!thread.joinable())
            return;
        // Cleared before the close below, so a late signal cannot write into a descriptor that is
        // being closed.
        g_signalPipe.store(-1);
        sigaction(SIGUSR1, &previous, nullptr);
        ::close(pipe[1]);  // end of file wakes the thread for good
        // Joined before the read end is closed, so the thread never polls a closed descriptor.
        thread.join();
        ::close(pipe[0]);
        pipe[0] = pipe[1] = -1;
    }
};

SignalDump &signalDump()
{
    registry();  // built first, so it outlives the dump thread
    static SignalDump s;
    return s;
}

void onSignal(int)
{
    // The write below may change errno, and the interrupted code may be reading it.
    const int saved = errno;
    const int fd = g_signalPipe.load();
    if (fd >= 0) {
        const char byte = 1;
        // The write end is non-blocking: when the pipe is full the byte is dropped, and the bytes
        // already queued still trigger a dump.
        ssize_t ignored = ::write(fd, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

void dumpLoop(int fd)
{
    pthread_setname_np(pthread_self(), "sim-dump");
    char bytes[64];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Up to 64 queued bytes are drained in one read, so a burst of signals costs one file
        // write, not one per signal.
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n == 0)
            return;  // the write end was closed: stop
        // A read error (n < 0) falls through and the loop polls again.
        if (n > 0 && !StateDump::write())
            std::fprintf(stderr, "sim: cannot write the state file\n");
    }
}

std::string hexDigits(unsigned long long value, int digits)
{
    char text[32];
    // A 64-bit value has 16 hex digits at most.
    std::snprintf(text, sizeof text, "0x%0*llX", std::clamp(digits, 1, 16), value);
    return text;
}

} // namespace

void StateDump::Lines::add(const std::string &key, const std::string &value)
{
    lines_.push_back(prefix_ + "." + key + "=" + value);
}

void StateDump::Lines::addHex(const std::string &key, unsigned long long value, int digits)
{
    add(key, hexDigits(value, digits));
}

void StateDump::add(const std::string &name, DumpFunction dump)
{
    // An empty name or empty function is ignored; an existing name is replaced.
    if (name.empty() || !dump)
        return;
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().dumps[name] = std::move(dump);
}

void StateDump::remove(const std::string &name)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().dumps.erase(name);
}

std::vector<std::string> StateDump::names()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    std::vector<std::string> out;
    for (const auto &d : registry().dumps)
        out.push_back(d.first);
    return out;
}

std::string StateDump::text()
{
    std::map<std::string, DumpFunction> dumps;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        // Copied so the dump functions run without the lock: they may call add() or remove(), and
        // a model removed meanwhile is still dumped once.
        dumps = registry().dumps;
    }
    std::string out;
    for (const auto &d : dumps) {
        Lines lines(d.first);
        d.second(lines);
        for (const auto &l : lines.lines())
            out += l + "\n";
    }
    Lines soc("soc");
    for (const auto &r : platform::HostSoc::instance().writtenRegisters())
        soc.add(hexDigits(r.first, 8), hexDigits(r.second.value, r.second.width / 4));
    for (const auto &l : soc.lines())
        out += l + "\n";
    return out;
}

bool StateDump::write()
{
    const std::string content = text();
    const std::string path = platform::Paths::map(std::string("/sim/state.txt"));
    // A hidden temporary name beside the file, so listings skip it.
    const size_t slash = path.rfind('/');
    // For "/r/sim/state.txt" and pid 1234 this gives "/r/sim/.state.txt.1234.tmp"; the pid keeps
    // two processes off the same temporary file.
    const std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + "." + std::to_string(getpid()) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = platform::FdIo::writeAll(fd, content.data(), content.size()) && fsync(fd) == 0;
    // close is checked too, as write errors may surface only there; any failure removes the
    // temporary file and leaves the old state file.
    if (::close(fd) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool StateDump::installSignalHandler()
{
    SignalDump &s = signalDump();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.thread.joinable())
        return true;
    if (pipe2(s.pipe, O_CLOEXEC) != 0)
        return false;
    fcntl(s.pipe[1], F_SETFL, O_NONBLOCK);  // a burst of signals never blocks the handler
    // Set before the handler is installed, so a signal arriving right after finds the pipe.
    g_signalPipe.store(s.pipe[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGUSR1, &action, &s.previous) != 0) {
        g_signalPipe.store(-1);
        ::close(s.pipe[0]);
        ::close(s.pipe[1]);
        s.pipe[0] = s.pipe[1] = -1;
        return false;
    }
    // Bytes written before the thread starts wait in the pipe.
    s.thread = std::thread(dumpLoop, s.pipe[0]);
    return true;
}

void StateDump::removeSignalHandler()
{
    g_signalPipe.store(-1);
    signalDump().stop();
}

} // namespace sim
