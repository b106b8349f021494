// SIGINT and SIGTERM end the event loop through the signal pipe.
#include "core/app_signals.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

int runLoopAndRaise(int signalNumber, bool raiseBeforeAttach)
{
    int argc = 1;
    char name[] = "app_signals_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    if (raiseBeforeAttach)
        std::raise(signalNumber);
    EXPECT_TRUE(AppSignals::attach(&app));
    if (!raiseBeforeAttach)
        QTimer::singleShot(20, [signalNumber] { std::raise(signalNumber); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });  // the signal was lost
    return app.exec();
}

} // namespace

TEST(AppSignalsTest, TerminateAndInterruptQuitTheEventLoop)
{
    ASSERT_TRUE(AppSignals::install());
    struct Case {
        int signal;
        bool beforeAttach;
    };
    const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signal);
        EXPECT_EQ(runLoopAndRaise(c.signal, c.beforeAttach), 0);
        EXPECT_EQ(AppSignals::lastSignal(), c.signal);
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}
