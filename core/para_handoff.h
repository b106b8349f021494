#pragma once
// The change hand-off of the parameter block. para_mutex and para_changed
// live here, in core, from the start of the process; the scaler manager's
// names c331_manage::para_mutex and para_changed refer to them. Every site
// that reads or changes the live block holds a ParaHandoff for as long as it
// does; a writer raises para_changed (1 apply, 2 apply and also re-save the
// user-mode slots) before the guard goes:
//
//     {
//         ParaHandoff h;                       // locks para_mutex
//         h.block().setU16(RamPara::BRIGHTNESS, 80);
//         h.raise(1);                          // and wakes the scaler thread
//     }                                        // unlocks
//
// The GUI thread never waits for the mutex: it takes the guard with
// std::try_to_lock and keeps its write for a later tick when owns() is false.
//
// Lock order: para_mutex before Utils::_file_deal_mutex and the other named
// mutexes; nobody waits for another thread's progress while holding it.
#include "core/hook.h"
#include "core/ram_para_block.h"

#include <QMutex>
#include <atomic>
#include <cstdint>
#include <mutex>

class ParaHandoff {
public:
    ParaHandoff();
    explicit ParaHandoff(std::try_to_lock_t);
    // Waits at most `waitMs` for the mutex; owns() tells whether it got it.
    explicit ParaHandoff(int waitMs);
    ~ParaHandoff();
    ParaHandoff(const ParaHandoff &) = delete;
    ParaHandoff &operator=(const ParaHandoff &) = delete;

    // False when the try-lock form found the mutex taken: nothing may be
    // read or written then, and raise() does nothing.
    bool owns() const { return owns_; }

    // The live block of ZuvRamPara::p_zuvrampara_config.
    RAM_PARA_BLOCK &block();
    // para_changed := change, except that a pending 2 (apply and re-save the
    // slots) is not lowered to 1; then on_raise runs, still under the mutex.
    void raise(uint8_t change = 1);

    // The mutex and the change byte themselves: the scaler manager's names
    // refer to these, and its thread reads and clears the byte.
    static QMutex &mutex();
    static std::atomic<uint8_t> &changed();

    // Wakes the scaler thread for a pass at once (set by the start-up; unset,
    // the scaler finds the change at its next look).
    static Hook<void()> on_raise;

private:
    bool owns_;
};
