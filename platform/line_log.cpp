#include "platform/line_log.h"

#include "platform/fd_io.h"
#include "platform/poll_wait.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace platform
{

namespace
{

// How long a batch of lines waits for standard output to take its first
// piece: a reader that stopped reading must not stop every thread that
// prints (the control links among them) for good. After one such wait the
// output counts as stalled: lines that find no room are dropped at once,
// until the output takes a piece again.
constexpr int kStallWaitMs = 5000;

// Held while lines go out, so that the pieces of a batch larger than one
// pipe write keep together; with it, what the output has not taken. Never
// destroyed: threads may still print while the process ends.
struct Output {
    std::mutex mutex;
    bool stalled = false;
    size_t dropped = 0;
    // The last piece written ended inside a line whose rest was dropped.
    bool cut = false;
};

Output &output()
{
    static Output *o = new Output;
    return *o;
}

// True when standard output has room for a piece of up to PIPE_BUF bytes
// within `waitMs` (or reports an error, which the write then meets). Signals
// meanwhile do not lengthen the wait.
bool roomWithin(int waitMs)
{
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    return PollWait::poll(&p, 1, waitMs) != 0;
}

// The bytes of whole lines that go out in one write from `data`: as many
// whole lines as fit in PIPE_BUF bytes, or the first PIPE_BUF bytes of a
// longer line.
size_t pieceOf(const char *data, size_t size)
{
    size_t chunk = 0;
    while (chunk < size) {
        const void *nl = std::memchr(data + chunk, '\n', size - chunk);
        const size_t next = nl ? static_cast<size_t>(static_cast<const char *>(nl) - data) + 1 : size;
        if (chunk > 0 && next > PIPE_BUF)
            break;
        chunk = next;
        if (chunk >= PIPE_BUF)
            break;
    }
    return std::min<size_t>(chunk, PIPE_BUF);
}

// Says how many lines were dropped, once the output takes lines again;
// false when the output failed.
bool tellDropped(Output &o)
{
    char text[128];
    const int n = std::snprintf(text, sizeof text, "%sLineLog: %zu lines dropped (standard output took none)\n",
                                o.cut ? "\n" : "", o.dropped);
    if (n <= 0 || !FdIo::writeAll(STDOUT_FILENO, text, std::min(static_cast<size_t>(n), sizeof text - 1)))
        return false;
    o.dropped = 0;
    o.cut = false;
    return true;
}

// Writes `size` bytes of whole lines: each write carries as many whole lines
// as fit in PIPE_BUF bytes (a longer line goes in pieces of that size, one
// after the other), which a pipe delivers without another writer's bytes
// inside. A write waits for room first; lines that find none are dropped.
void emit(const char *data, size_t size)
{
    Output &o = output();
    std::lock_guard<std::mutex> lock(o.mutex);
    bool inLine = false;
    while (size > 0) {
        if (!roomWithin(o.stalled ? 0 : kStallWaitMs)) {
            o.stalled = true;
            o.dropped += static_cast<size_t>(std::count(data, data + size, '\n'));
            o.cut = o.cut || inLine;
            return;
        }
        o.stalled = false;
        if (o.dropped > 0) {
            // The count goes first; the lines wait for room again.
            if (!tellDropped(o))
                return;
            continue;
        }
        const size_t chunk = pieceOf(data, size);
        if (!FdIo::writeAll(STDOUT_FILENO, data, chunk))
            return;
        inLine = data[chunk - 1] != '\n';
        data += chunk;
        size -= chunk;
    }
}

// The calling thread's unfinished line; ended when the thread ends.
struct ThreadLine {
    std::string text;
    ~ThreadLine()
    {
        if (!text.empty()) {
            text += '\n';
            emit(text.data(), text.size());
        }
    }
};

thread_local ThreadLine t_line;

} // namespace

void LineLog::print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void LineLog::vprint(const char *format, va_list args)
{
    write(vformat(format, args));
}

std::string LineLog::vformat(const char *format, va_list args)
{
    char small[512];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

void LineLog::write(const char *text, size_t size)
{
    std::string &line = t_line.text;
    const void *lastNl = size ? memrchr(text, '\n', size) : nullptr;
    if (lastNl) {
        const size_t whole = static_cast<size_t>(static_cast<const char *>(lastNl) - text) + 1;
        if (line.empty()) {
            emit(text, whole);
        } else {
            line.append(text, whole);
            emit(line.data(), line.size());
            line.clear();
        }
        text += whole;
        size -= whole;
    }
    line.append(text, size);
    if (line.size() >= kLongestLine)
        endLine();
}

void LineLog::endLine()
{
    std::string &line = t_line.text;
    if (line.empty())
        return;
    line += '\n';
    emit(line.data(), line.size());
    line.clear();
}

} // namespace platform
