// Processor board: the inputs' signals come from the receivers' drivers, so
// nothing is reported here.
#include "platform/input_signals.h"

#include <chrono>
#include <thread>

namespace platform {

bool InputSignals::reported()
{
    return false;
}

InputSignal InputSignals::get(int)
{
    return InputSignal();
}

uint64_t InputSignals::generation()
{
    return 0;
}

bool InputSignals::waitChange(uint64_t, int timeoutMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
}

void InputSignals::setAll(const InputSignal[kInputs])
{
}

} // namespace platform
