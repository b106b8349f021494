#include "core/para_handoff.h"

#include "core/zuvrampara.h"
#include "scaler/c331_manage.h"

ParaHandoff::ParaHandoff() { mutex().lock(); }

ParaHandoff::~ParaHandoff() { mutex().unlock(); }

RAM_PARA_BLOCK &ParaHandoff::block() { return ZuvRamPara::pInstance()->ram_para; }

void ParaHandoff::raise(uint8_t change) { raiseLocked(change); }

QMutex &ParaHandoff::mutex() { return c331_manage::pInstance()->para_mutex; }

std::atomic<uint8_t> &ParaHandoff::changed() { return c331_manage::pInstance()->para_changed; }

void ParaHandoff::raiseLocked(uint8_t change)
{
    std::atomic<uint8_t> &c = changed();
    if (c.load() == 2 && change == 1)
        return;
    c.store(change);
}
