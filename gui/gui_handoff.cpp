#include "gui/gui_handoff.h"

#include "core/para_handoff.h"
#include "core/zuvrampara.h"

#include <cstring>
#include <deque>

namespace {

struct Pending {
    GuiHandoff::Fields fields;
    uint8_t change;
};

// GUI thread only.
std::deque<Pending> &queue()
{
    static std::deque<Pending> q;
    return q;
}

RAM_PARA_BLOCK &live() { return ZuvRamPara::pInstance()->ram_para; }

void apply(ParaHandoff &hand, const Pending &p)
{
    p.fields.applyTo(hand.block());
    if (p.change)
        hand.raise(p.change);
}

} // namespace

GuiHandoff::Fields &GuiHandoff::Fields::u8(size_t offset, uint8_t value) { return bytes(offset, &value, 1); }

GuiHandoff::Fields &GuiHandoff::Fields::u16(size_t offset, uint16_t value)
{
    uint8_t le[2];
    RamPara::setU16(le, 0, value);
    return bytes(offset, le, 2);
}

GuiHandoff::Fields &GuiHandoff::Fields::bytes(size_t offset, const uint8_t *data, size_t length)
{
    // Offsets are the program's own; one that does not fit is dropped whole.
    if (data && offset <= RamPara::BLOCK_SIZE && length <= RamPara::BLOCK_SIZE - offset)
        m_fields.push_back({offset, std::vector<uint8_t>(data, data + length)});
    return *this;
}

void GuiHandoff::Fields::applyTo(RAM_PARA_BLOCK &block) const
{
    for (const Field &f : m_fields)
        std::memcpy(block.bytes + f.offset, f.bytes.data(), f.bytes.size());
}

bool GuiHandoff::write(const Fields &fields, uint8_t change)
{
    queue().push_back({fields, change});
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

const RAM_PARA_BLOCK &GuiHandoff::view()
{
    if (queue().empty())
        return live();
    static RAM_PARA_BLOCK seen;
    seen = live();
    for (const Pending &p : queue())
        p.fields.applyTo(seen);
    return seen;
}
