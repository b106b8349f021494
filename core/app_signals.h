#pragma once
// SIGINT and SIGTERM end the event loop cleanly: the handler only writes the
// signal's number into a pipe; a socket notifier on the GUI thread reads it and
// quits the application. Nothing polls.
class QCoreApplication;

class AppSignals {
public:
    // Routes SIGINT and SIGTERM into the pipe. Call early; a signal that
    // arrives before attach() waits in the pipe. Each call sets the handlers
    // again. False when the pipe or the handlers could not be set up.
    static bool install();
    // Watches the pipe from the application's event loop; a signal then
    // quits it. Call after the application object exists.
    static bool attach(QCoreApplication *app);
    // The last signal that asked to leave (0 for none).
    static int lastSignal();
};
