#pragma once
// Signals on the six video inputs as the board itself reports them, without
// the input receivers' drivers. The simulated board reports what its
// scenario's sources put on the inputs; the processor board reports nothing
// here (its receivers are read over I2C by their drivers).
#include <cstdint>

namespace platform {

struct InputSignal {
    bool present = false;
    int width = 0;
    int height = 0;
    int refresh = 0; // Hz (field rate when interlaced)
    bool interlaced = false;
};

class InputSignals {
public:
    static constexpr int kInputs = 6;
    // True when the board reports its inputs here.
    static bool reported();
    // Input `input`'s signal (absent outside 0..5 and where nothing is reported).
    static InputSignal get(int input);
    // Counts the changes.
    static uint64_t generation();
    // Waits until the generation differs from `seen` or the time-out passes;
    // true when it differs.
    static bool waitChange(uint64_t seen, int timeoutMs);

    // Host build: the simulated board replaces all six inputs at once; waiters
    // are woken when anything changed. Does nothing on the processor board.
    static void setAll(const InputSignal inputs[kInputs]);
};

} // namespace platform
