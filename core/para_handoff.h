#pragma once
// The change hand-off of the parameter block. A writer takes the scaler
// manager's para_mutex, changes ram_para, raises para_changed (1 apply,
// 2 apply and also re-save the user-mode slots) and releases the mutex:
//
//     {
//         ParaHandoff h;                       // locks para_mutex
//         h.block().setU16(RamPara::BRIGHTNESS, 80);
//         h.raise(1);
//     }                                        // unlocks
//
// Lock order: para_mutex before Utils::_file_deal_mutex and the other named
// mutexes; nobody waits for another thread's progress while holding it.
#include "core/ram_para_block.h"

#include <QMutex>
#include <atomic>
#include <cstdint>

class ParaHandoff {
public:
    ParaHandoff();
    ~ParaHandoff();
    ParaHandoff(const ParaHandoff &) = delete;
    ParaHandoff &operator=(const ParaHandoff &) = delete;

    // The live block of ZuvRamPara::p_zuvrampara_config.
    RAM_PARA_BLOCK &block();
    // para_changed := change, except that a pending 2 (apply and re-save the
    // slots) is not lowered to 1.
    void raise(uint8_t change = 1);

    // The scaler manager's mutex and change byte (c331_manage::p_c331_manage);
    // before the scaler manager is created, a stand-in pair of the same kind.
    // Calling these never creates the scaler manager.
    static QMutex &mutex();
    static std::atomic<uint8_t> &changed();
    // The same rule as raise() for a caller that already holds mutex().
    static void raiseLocked(uint8_t change = 1);

    // The scaler manager lends its para_mutex and para_changed (and a wake-up
    // of its thread) through these functions; each answers null while no
    // scaler manager exists. Set once by the scaler library.
    struct Target {
        QMutex *(*mutex)();
        std::atomic<uint8_t> *(*changed)();
        void (*wake)();
    };
    static void setTarget(const Target &target);

private:
    QMutex &mutex_; // the one locked here, even if the scaler manager appears meanwhile
};
