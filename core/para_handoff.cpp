#include "core/para_handoff.h"

#include "core/zuvrampara.h"

ParaHandoff::ParaHandoff() : mutex_(mutex()) { mutex_.lock(); }

ParaHandoff::~ParaHandoff() { mutex_.unlock(); }

RAM_PARA_BLOCK &ParaHandoff::block() { return ZuvRamPara::pInstance()->ram_para; }

void ParaHandoff::raise(uint8_t change) { raiseLocked(change); }

namespace {
// Stands in until the scaler manager exists (start-up builds the model and
// the dispatcher before it, and core tests run without it): with no scaler
// thread there is nobody to hand a change to yet. The scaler manager is
// created on the GUI thread before any page, link or engine thread runs, so
// no holder of this mutex is left when the switch happens.
QMutex g_beforeScalerMutex;
std::atomic<uint8_t> g_beforeScalerChanged{0};

std::atomic<QMutex *(*)()> g_targetMutex{nullptr};
std::atomic<std::atomic<uint8_t> *(*)()> g_targetChanged{nullptr};
std::atomic<void (*)()> g_targetWake{nullptr};
} // namespace

void ParaHandoff::setTarget(const Target &target)
{
    g_targetMutex = target.mutex;
    g_targetChanged = target.changed;
    g_targetWake = target.wake;
}

QMutex &ParaHandoff::mutex()
{
    if (QMutex *(*lend)() = g_targetMutex.load())
        if (QMutex *m = lend())
            return *m;
    return g_beforeScalerMutex;
}

std::atomic<uint8_t> &ParaHandoff::changed()
{
    if (std::atomic<uint8_t> *(*lend)() = g_targetChanged.load())
        if (std::atomic<uint8_t> *c = lend())
            return *c;
    return g_beforeScalerChanged;
}

void ParaHandoff::raiseLocked(uint8_t change)
{
    std::atomic<uint8_t> &c = changed();
    if (c.load() == 2 && change == 1)
        return;
    c.store(change);
    // Let the scaler thread apply at once rather than at its next idle look.
    if (void (*wake)() = g_targetWake.load())
        wake();
}
