#pragma once
// What the simulated board's video sources put on the six inputs, as the
// host build's stand-in for the input receivers reads it. The simulated board
// sets it from its scenario whenever the scenario is (re)read.
// Host build only.
#include <cstdint>

namespace platform {

struct HostInputSignal {
    bool present = false;
    int width = 0;
    int height = 0;
    int refresh = 0; // Hz (field rate when interlaced)
    bool interlaced = false;
};

class HostInputs {
public:
    static constexpr int kInputs = 6;
    // Replaces all six inputs at once; waiters are woken when anything changed.
    static void setAll(const HostInputSignal inputs[kInputs]);
    static HostInputSignal get(int input);
    // Counts the changes.
    static uint64_t generation();
    // Waits until the generation differs from `seen` or the time-out passes;
    // true when it differs.
    static bool waitChange(uint64_t seen, int timeoutMs);
};

} // namespace platform
