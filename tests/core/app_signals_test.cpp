// SIGINT and SIGTERM end the event loop through the signal pipe.
#include "core/app_signals.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Builds a fresh QCoreApplication, attaches signal handling to it and returns the exit code of its
// event loop, which the caller expects to be 0 when the signal ends it. With raiseBeforeAttach the
// signal is raised before attach(), and the test still expects it to end the loop. Otherwise it is
// raised 20 ms after the loop starts.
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
    // After 5000 ms the loop exits with 99, so a lost signal fails the expectation of 0 instead of
    // hanging the test.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });  // the signal was lost
    return app.exec();
}

// The dispositions of SIGINT and SIGTERM as a test found them, put back when
// it ends.
class SavedDispositions {
public:
    SavedDispositions()
    {
        // Passing a null new action only reads the current disposition into the member.
        sigaction(SIGINT, nullptr, &int_);
        sigaction(SIGTERM, nullptr, &term_);
    }
    ~SavedDispositions()
    {
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGTERM, &term_, nullptr);
    }

private:
    struct sigaction int_ {}, term_ {};
};

bool handled(int signalNumber)
{
    struct sigaction now {};
    sigaction(signalNumber, nullptr, &now);
    // A signal counts as handled only when its handler is neither the default nor ignore.
    return now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
}

} // namespace

TEST(AppSignalsTest, InstallingAgainPutsTheHandlersBack)
{
    SavedDispositions saved;
    ASSERT_TRUE(AppSignals::install());
    EXPECT_TRUE(handled(SIGINT));
    EXPECT_TRUE(handled(SIGTERM));
    // Both signals are reset to default by hand, so the second install() must put the handlers
    // back rather than treat itself as already done.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    ASSERT_TRUE(AppSignals::install());
    EXPECT_TRUE(handled(SIGINT));
    EXPECT_TRUE(handled(SIGTERM));
}

TEST(AppSignalsTest, TerminateAndInterruptQuitTheEventLoop)
{
    SavedDispositions saved;
    ASSERT_TRUE(AppSignals::install());
    struct Case {
        int signal;
        bool beforeAttach;
    };
    // The third case raises SIGTERM before attach(). lastSignal() must then report that signal,
    // not the SIGINT left from the case before.
    const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signal);
        EXPECT_EQ(runLoopAndRaise(c.signal, c.beforeAttach), 0);
        EXPECT_EQ(AppSignals::lastSignal(), c.signal);
    }
}
