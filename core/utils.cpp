#include "core/utils.h"

#include "core/global.h"
#include "platform/command_runner.h"

#include <QMutexLocker>
#include <cerrno>
#include <time.h>

QMutex Utils::_system_mutex;
QMutex Utils::_file_deal_mutex;

unsigned int Utils::getTimeSpace(unsigned int start)
{
    const uint32_t now = G_timeTicks.load(std::memory_order_relaxed);
    // One short after a wrap, as every stored time-out expects.
    return now - start - (now < start ? 1u : 0u);
}

namespace {

int runUnderSystemMutex(const platform::Command &cmd, int *status)
{
    int raw;
    {
        QMutexLocker lock(&Utils::_system_mutex);
        raw = platform::CommandRunner::run(cmd);
    }
    if (status)
        *status = raw;
    return raw == 0 ? 0 : 255;
}

} // namespace

int Utils::system_mutex(const QString &command, int *status)
{
    const QByteArray bytes = command.toLatin1();
    return runUnderSystemMutex(platform::Command::fromText(std::string(bytes.constData(), bytes.size())), status);
}

int Utils::system_mutex(const QString &command, const std::vector<std::string> &argv, int *status)
{
    platform::Command cmd;
    const QByteArray bytes = command.toLatin1();
    cmd.text.assign(bytes.constData(), bytes.size());
    cmd.argv = argv;
    return runUnderSystemMutex(cmd, status);
}

// The board read the pipe a line at a time into a buffer of `size` bytes and
// appended every piece; the runner hands over the whole output at once, which
// is the same result whatever the buffer size.
std::string Utils::shell_exec(const std::string &command, int size)
{
    (void)size;
    return platform::CommandRunner::capture(platform::Command::fromText(command));
}

std::string Utils::shell_exec(const std::string &command, const std::vector<std::string> &argv, int size)
{
    (void)size;
    platform::Command cmd;
    cmd.text = command;
    cmd.argv = argv;
    return platform::CommandRunner::capture(cmd);
}

namespace {

// Sleeps until `length` has passed on the steady clock, through any signal
// that interrupts the sleep: 0 once it has, 255 when the clock cannot be
// read or slept on.
int sleepWhole(const timespec &length)
{
    timespec until{};
    if (clock_gettime(CLOCK_MONOTONIC, &until) != 0)
        return 255;
    until.tv_sec += length.tv_sec;
    until.tv_nsec += length.tv_nsec;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    int r;
    do {
        r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    } while (r == EINTR);
    return r == 0 ? 0 : 255;
}

} // namespace

// Each caller sleeps on its own: taking one process-wide mutex around the sleep
// would make every thread's sleeps wait for each other.
int Utils::usleep_mutex(unsigned int microseconds)
{
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(microseconds / 1000000u);
    ts.tv_nsec = static_cast<long>(microseconds % 1000000u) * 1000L;
    return sleepWhole(ts);
}

int Utils::msleep_mutex(unsigned int milliseconds)
{
    // 1000 x ms overflows 32 bits above about 71 minutes; sleep in whole
    // seconds and the rest instead.
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    ts.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
    return sleepWhole(ts);
}
