// Simulated board: the scenario's sources, set by the board whenever its
// scenario is (re)read.
#include "platform/input_signals.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {
// Guards g_inputs and g_generation; g_cv wakes waitChange callers after the generation advances.
std::mutex g_mutex;
std::condition_variable g_cv;
InputSignal g_inputs[InputSignals::kInputs];
uint64_t g_generation = 0;

// All five fields count, so a refresh change from 60 to 50 alone counts as a change.
bool same(const InputSignal &a, const InputSignal &b)
{
    return a.present == b.present && a.width == b.width && a.height == b.height && a.refresh == b.refresh &&
           a.interlaced == b.interlaced;
}
} // namespace

// The host build always reports its inputs through this class.
bool InputSignals::reported()
{
    return true;
}

void InputSignals::setAll(const InputSignal inputs[kInputs])
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        bool changed = false;
        for (int i = 0; i < kInputs; ++i) {
            if (!same(g_inputs[i], inputs[i])) {
                g_inputs[i] = inputs[i];
                changed = true;
            }
        }
        // A call identical to the current state neither advances the generation nor wakes anyone;
        // a call that changes several inputs advances it once.
        if (!changed)
            return;
        ++g_generation;
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once.
    g_cv.notify_all();
}

InputSignal InputSignals::get(int input)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // An index outside 0..kInputs-1 yields a default, absent signal.
    return (input >= 0 && input < kInputs) ? g_inputs[input] : InputSignal();
}

uint64_t InputSignals::generation()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_generation;
}

bool InputSignals::waitChange(uint64_t seen, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    // The predicate form covers spurious wake-ups and returns true at once when the generation
    // already differs from `seen`.
    return g_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [seen] { return g_generation != seen; });
}

} // namespace platform
