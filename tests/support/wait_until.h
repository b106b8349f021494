#pragma once
// Checks `done` until it holds or the limit passed, pausing `pauseMs` between
// checks (0: only yielding); false on time-out. For tests without an event loop: spin_until.h
// runs the event loop while it waits. The limit is scaled (test_time.h).
#include "test_time.h"

#include <chrono>
#include <functional>
#include <thread>

inline bool waitUntil(const std::function<bool()> &done, testtime::Limit limit = 2000, int pauseMs = 5)
{
    const auto deadline = limit.deadline();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return true;
}
