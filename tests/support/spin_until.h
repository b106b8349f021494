#pragma once
// Runs the event loop until `done` holds or `ms` passed; false on time-out.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

inline bool spinUntil(const std::function<bool()> &done, int ms = 2000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
