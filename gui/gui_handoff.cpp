#include "gui/gui_handoff.h"

#include "core/para_handoff.h"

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

void apply(ParaHandoff &hand, const Pending &p)
{
    p.writer(hand.block());
    if (p.change)
        hand.raise(p.change);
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
    ParaHandoff hand(std::try_to_lock);
    if (!hand.owns())
        return;
    while (!queue().empty()) {
        apply(hand, queue().front());
        queue().pop_front();
    }
}

int GuiHandoff::pending() { return int(queue().size()); }

void GuiHandoff::clear() { queue().clear(); }
