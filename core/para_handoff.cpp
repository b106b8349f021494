/*
 * Holds the process-wide parameter mutex and change byte. It provides a guard that locks,
 * try-locks or timed-locks the mutex and unlocks it in the destructor only if it was acquired. An
 * owning guard reaches the live block and can raise the change byte.
 */
#include "core/para_handoff.h"

#include "core/zuvrampara.h"

namespace {
QMutex g_para_mutex;
std::atomic<uint8_t> g_para_changed{0};
} // namespace

Hook<void()> ParaHandoff::on_raise{"ParaHandoff::on_raise"};

ParaHandoff::ParaHandoff() : owns_(true) { g_para_mutex.lock(); }

ParaHandoff::ParaHandoff(std::try_to_lock_t) : owns_(g_para_mutex.tryLock()) {}

ParaHandoff::ParaHandoff(int waitMs) : owns_(g_para_mutex.tryLock(waitMs)) {}

ParaHandoff::~ParaHandoff()
{
    if (owns_)
        g_para_mutex.unlock();
}

RAM_PARA_BLOCK &ParaHandoff::block() { return ZuvRamPara::pInstance()->ram_para; }

void ParaHandoff::raise(uint8_t change)
{
    if (!owns_)
        return;
    // A pending 2 survives a raise of 1: with the byte at 2, raise(1) leaves it at 2; every other
    // combination stores the new value.
    if (!(g_para_changed.load() == 2 && change == 1))
        g_para_changed.store(change);
    // Let the scaler thread apply at once rather than at its next idle look.
    on_raise();
}

QMutex &ParaHandoff::mutex() { return g_para_mutex; }

std::atomic<uint8_t> &ParaHandoff::changed() { return g_para_changed; }
