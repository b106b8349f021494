/*
 * Simulates a four-register I/O expander. A write sets a two-bit pointer from its first byte and
 * stores the following bytes, with the pointer wrapping from 3 to 0; a read returns bytes from the
 * pointer the same way. Register 0 is the output port reported by output(), and each byte written
 * to it is appended to a bounded history.
 */
#include "sim/input/io_expander_sim.h"

namespace sim {

namespace {
constexpr size_t kHistoryCapacity = 4096;
}

bool IoExpanderSim::write(const uint8_t *bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    if (length == 0)
        return true;
    // Only the low two bits select a register; for example, 0x05 points at register 1.
    pointer_ = bytes[0] & 3;
    for (size_t i = 1; i < length; ++i) {
        regs_[pointer_] = bytes[i];
        // Every write to register 0 is recorded, including repeats of the same value.
        if (pointer_ == 0) {
            if (history_.size() >= kHistoryCapacity)
                history_.erase(history_.begin(), history_.begin() + kHistoryCapacity / 2);
            history_.push_back(bytes[i]);
        }
        pointer_ = (pointer_ + 1) & 3;
    }
    return true;
}

bool IoExpanderSim::read(uint8_t *out, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    // A read of length 0 is acknowledged and leaves the pointer unchanged.
    for (size_t i = 0; i < length; ++i) {
        out[i] = regs_[pointer_];
        pointer_ = (pointer_ + 1) & 3;
    }
    return true;
}

uint8_t IoExpanderSim::output() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return regs_[0];
}

std::vector<uint8_t> IoExpanderSim::history() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return history_;
}

void IoExpanderSim::clearHistory()
{
    std::lock_guard<std::mutex> lock(mutex_);
    history_.clear();
}

void IoExpanderSim::setAbsent(bool absent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    absent_ = absent;
}

} // namespace sim
