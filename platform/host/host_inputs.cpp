/*
 * Keeps the six simulated input signals in one table under a mutex, with a generation counter that
 * rises only when setAll really changes an entry; readers use get and generation, or block in
 * waitChange on a condition variable that setAll notifies after releasing the lock.
 */
#include "platform/host/host_inputs.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
std::condition_variable g_cv;
HostInputSignal g_inputs[HostInputs::kInputs];
uint64_t g_generation = 0;

bool same(const HostInputSignal &a, const HostInputSignal &b)
{
    return a.present == b.present && a.width == b.width && a.height == b.height && a.refresh == b.refresh &&
           a.interlaced == b.interlaced;
}
} // namespace

void HostInputs::setAll(const HostInputSignal inputs[kInputs])
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        bool changed = false;
        for (int i = 0; i < kInputs; ++i) {
            // Every field is compared, so setting an identical scenario again wakes nobody.
            if (!same(g_inputs[i], inputs[i])) {
                g_inputs[i] = inputs[i];
                changed = true;
            }
        }
        if (!changed)
            return;
        ++g_generation;
    }
    g_cv.notify_all();
}

HostInputSignal HostInputs::get(int input)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // An input outside 0..5 reads as the default, absent signal.
    return (input >= 0 && input < kInputs) ? g_inputs[input] : HostInputSignal();
}

uint64_t HostInputs::generation()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_generation;
}

bool HostInputs::waitChange(uint64_t seen, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    // The predicate ignores spurious wake-ups and returns true at once if the generation already
    // differs from seen.
    return g_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [seen] { return g_generation != seen; });
}

} // namespace platform
