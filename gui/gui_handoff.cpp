#include "gui/gui_handoff.h"

#include "core/block_settings.h"
#include "core/para_handoff.h"
#include "core/zuvrampara.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

// How long a read waits for another thread to let the block go: a refresh
// comes right after the scaler thread announced a change, while it may still
// be finishing its pass under the mutex.
constexpr int kReadWaitMs = 20;

struct Pending {
    GuiHandoff::Fields fields;
    GuiHandoff::Body body;
    GuiHandoff::Landed landed;
    uint8_t change;
    GuiHandoff::SlotBody slotBody;
    GuiHandoff::SlotsDone slotsDone;

    void applyTo(RAM_PARA_BLOCK &block, const RAM_PARA_BLOCK &shadow) const
    {
        fields.applyTo(block);
        if (body)
            body(block, shadow);
    }
};

// What landed writes still do once para_mutex is free, in order.
using AfterUnlock = std::vector<std::function<void()>>;

// GUI thread only.
std::deque<Pending> &queue()
{
    static std::deque<Pending> q;
    return q;
}

// The last copy and the model it was taken from (null: none yet). GUI thread only.
struct Kept {
    GuiHandoff::Copy copy;
    const ZuvRamPara *model = nullptr;
};

Kept &kept()
{
    static Kept k;
    return k;
}

// Takes the copy; para_mutex is held.
void copyLocked(const ZuvRamPara &model)
{
    Kept &k = kept();
    k.copy.live = model.ram_para;
    k.copy.shadow = model.ram_para_shadow;
    std::copy(std::begin(model.user_mode), std::end(model.user_mode), std::begin(k.copy.user_mode));
    k.model = &model;
}

// The write on the live model; para_mutex is held.
void apply(ParaHandoff &hand, const Pending &p, AfterUnlock &after)
{
    ZuvRamPara &model = *ZuvRamPara::pInstance();
    const RAM_PARA_BLOCK &shadow = model.ram_para_shadow;
    p.applyTo(hand.block(), shadow);
    if (p.landed)
        p.landed(hand.block(), shadow);
    if (p.slotBody) {
        const bool answer = p.slotBody(model.user_mode);
        if (p.slotsDone)
            after.push_back([done = p.slotsDone, answer] { done(answer); });
    }
    if (p.change)
        hand.raise(p.change);
}

bool keep(Pending p)
{
    queue().push_back(std::move(p));
    GuiHandoff::flush();
    return queue().empty();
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
    return keep({fields, Body(), Landed(), change, SlotBody(), SlotsDone()});
}

bool GuiHandoff::write(const Body &body, uint8_t change)
{
    return keep({Fields(), body, Landed(), change, SlotBody(), SlotsDone()});
}

bool GuiHandoff::write(const Body &body, const Landed &landed, uint8_t change)
{
    return keep({Fields(), body, landed, change, SlotBody(), SlotsDone()});
}

bool GuiHandoff::writeSlots(const SlotBody &body, const SlotsDone &done)
{
    return keep({Fields(), Body(), Landed(), 0, body, done});
}

void GuiHandoff::flush()
{
    if (queue().empty())
        return;
    AfterUnlock after;
    {
        ParaHandoff hand(std::try_to_lock);
        if (!hand.owns())
            return;
        while (!queue().empty()) {
            apply(hand, queue().front(), after);
            queue().pop_front();
        }
        copyLocked(*ZuvRamPara::pInstance());
    }
    for (const auto &step : after)
        step();
}

int GuiHandoff::pending() { return int(queue().size()); }

void GuiHandoff::clear()
{
    queue().clear();
    kept().model = nullptr;
}

const GuiHandoff::Copy &GuiHandoff::copy()
{
    const ZuvRamPara &model = *ZuvRamPara::pInstance();
    if (kept().model != &model) {
        // No older copy of this model to fall back on: wait for the lock.
        ParaHandoff hand;
        copyLocked(model);
        return kept().copy;
    }
    ParaHandoff hand(kReadWaitMs);
    if (hand.owns())
        copyLocked(model);
    return kept().copy;
}

const RAM_PARA_BLOCK &GuiHandoff::view()
{
    static RAM_PARA_BLOCK seen;
    const Copy &c = copy();
    seen = c.live;
    for (const Pending &p : queue())
        p.applyTo(seen, c.shadow);
    return seen;
}

const USER_MODE_SLOT *GuiHandoff::userModes()
{
    static USER_MODE_SLOT seen[RamPara::SLOT_COUNT];
    const Copy &c = copy();
    std::copy(std::begin(c.user_mode), std::end(c.user_mode), std::begin(seen));
    for (const Pending &p : queue())
        if (p.slotBody)
            p.slotBody(seen);
    return seen;
}

bool GuiHandoff::languageChanged()
{
    const Copy &c = copy();
    int offered = -1;
    if (!BlockSettings::languageCheck(c.live, c.shadow, &offered))
        return false;
    if (offered >= 0)
        write(Fields().u16(RamPara::LANGUAGE, uint16_t(offered)), 0);
    return true;
}
