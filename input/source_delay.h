#pragma once
// The waits of the source thread and its drivers, and the clock its passes
// are timed by. By default a wait sleeps and the clock is the steady clock;
// tests put in a function that records each wait and returns at once, and
// the clock then runs by the waits alone.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class SourceDelay {
public:
    using Function = std::function<void(uint32_t microseconds)>;

    // Waits shorter than this are counted off on the steady clock: a sleep
    // lasts at least the kernel's timer slack (50 us) and costs a wake-up,
    // while a settling pause of a microsecond or two costs next to nothing.
    static constexpr uint32_t kShortestSleepUs = 50;

    void us(uint32_t microseconds)
    {
        if (fn_) {
            fakeUs_ += microseconds;
            fn_(microseconds);
        } else if (microseconds < kShortestSleepUs) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
            while (std::chrono::steady_clock::now() < until) {
            }
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
        }
    }
    void ms(uint32_t milliseconds) { us(milliseconds * 1000u); }
    void set(Function fn) { fn_ = std::move(fn); }

    // Microseconds on the delay's clock.
    uint64_t nowUs() const
    {
        if (fn_)
            return fakeUs_;
        using namespace std::chrono;
        return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }

private:
    Function fn_;
    uint64_t fakeUs_ = 0;
};
