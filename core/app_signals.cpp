/*
 * Forwards SIGINT and SIGTERM to the event loop through a pipe. The handler writes the signal
 * number as one byte. A notifier on the read end, parented to the application, drains the pipe,
 * records the last number and quits. install() must come first, because attach() fails while the
 * pipe is missing.
 */
#include "core/app_signals.h"

#include "platform/line_log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_lastSignal{0};

void onSignal(int number)
{
    // write() may change errno; restoring it leaves the interrupted code's errno as it was.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

} // namespace

bool AppSignals::install()
{
    // The pipe is made once; the handlers are set on every call, so that a
    // second call puts them back whatever replaced them in between.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Both ends are reset so that a later install() tries again to make the pipe.
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

bool AppSignals::attach(QCoreApplication *app)
{
    if (g_pipe[0] < 0 || !app)
        return false;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        unsigned char bytes[16];
        ssize_t n;
        // Reads until the nonblocking pipe is empty; the last byte read wins.
        while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
            g_lastSignal.store(bytes[n - 1]);
        platform::LineLog::print("zuvK48N: signal %d, leaving\n", g_lastSignal.load());
        QCoreApplication::quit();
    });
    return true;
}

int AppSignals::lastSignal()
{
    return g_lastSignal.load();
}
