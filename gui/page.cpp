#include "gui/page.h"

#include "gui/gui_handoff.h"
#include "gui/page_frame.h"

#include <array>

namespace {

// The live page of each id (GUI thread only).
std::array<Page *, 256> &livePages()
{
    static std::array<Page *, 256> pages{};
    return pages;
}

} // namespace

Page::Page(PageId::Value id, QWidget *parent) : QDialog(parent), m_id(id)
{
    // A page of the same id may still be closing; the new one answers now.
    livePages()[m_id] = this;
}

Page::~Page() { release(); }

void Page::release()
{
    if (m_release)
        m_release();
    if (livePages()[m_id] == this)
        livePages()[m_id] = nullptr;
}

Page *Page::find(int id) { return (id >= 0 && id < 256) ? livePages()[size_t(id)] : nullptr; }

void Page::syncUpdate(int)
{
    if (GuiHandoff::languageChanged())
        language_changed();
}

void Page::returnedFrom(PageId::Value) { language_changed(); }

void Page::on_Button_back_clicked()
{
    if (backAllowed())
        PageFrame::back(this);
}
