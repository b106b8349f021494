#include "platform/line_log.h"

#include "platform/fd_io.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace platform
{

namespace
{

// Held while lines go out, so that the pieces of a batch larger than one
// pipe write keep together. Never destroyed: threads may still print while
// the process ends.
std::mutex &outputMutex()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

// Writes `size` bytes of whole lines: each write carries as many whole lines
// as fit in PIPE_BUF bytes (a longer line goes alone), which a pipe delivers
// without another writer's bytes inside.
void emit(const char *data, size_t size)
{
    std::lock_guard<std::mutex> lock(outputMutex());
    while (size > 0) {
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
        if (!FdIo::writeAll(STDOUT_FILENO, data, chunk))
            return;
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
