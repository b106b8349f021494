#include "gui/gui_handoff.h"

#include "core/para_handoff.h"
#include "core/zuvrampara.h"

#include <deque>

namespace {

struct Pending {
    GuiHandoff::Writer writer;
    uint8_t change;
};

// GUI thread only.
std::deque<Pending> &queue()
{
    static std::deque<Pending> q;
    return q;
}

void applyLocked(const Pending &p)
{
    p.writer(ZuvRamPara::pInstance()->ram_para);
    if (p.change)
        ParaHandoff::raiseLocked(p.change);
}

} // namespace

bool GuiHandoff::write(const Writer &writer, uint8_t change)
{
    queue().push_back({writer, change});
    flush();
    return queue().empty();
}

void GuiHandoff::flush()
{
    if (queue().empty())
        return;
    QMutex &m = ParaHandoff::mutex();
    if (!m.tryLock())
        return;
    while (!queue().empty()) {
        applyLocked(queue().front());
        queue().pop_front();
    }
    m.unlock();
}

int GuiHandoff::pending() { return int(queue().size()); }

void GuiHandoff::clear() { queue().clear(); }
