#pragma once
// Runs the event loop until `done` holds or the limit passed; false on
// time-out. The limit is scaled (test_time.h).
#include "test_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

inline bool spinUntil(const std::function<bool()> &done, testtime::Limit limit = 2000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit.ms())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
