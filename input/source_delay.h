#pragma once
// The waits of the source thread and its drivers. By default a wait sleeps;
// tests put in a function that records the wait and returns at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class SourceDelay {
public:
    using Function = std::function<void(uint32_t microseconds)>;

    void us(uint32_t microseconds) const
    {
        if (fn_)
            fn_(microseconds);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    }
    void ms(uint32_t milliseconds) const { us(milliseconds * 1000u); }
    void set(Function fn) { fn_ = std::move(fn); }

private:
    Function fn_;
};
