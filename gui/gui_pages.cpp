#include "gui/gui_pages.h"

#include "core/global.h"
#include "core/page_id.h"
#include "core/page_registry.h"
#include "gui/lockwindow.h"
#include "gui/mainwindow.h"
#include "gui/mapping/smartmapping.h"
#include "gui/page.h"
#include "gui/system/advancedoption.h"
#include "gui/system/option.h"
#include "gui/tip.h"
#include "protocol/message_deal.h"

void GuiPages::registerAll()
{
    PageRegistry::setRefresh(PageId::LockWindow, [](int) {
        if (g_lockwindow)
            g_lockwindow->syncUpdate();
    });
    PageRegistry::setRefresh(PageId::MainWindow, [](int) {
        if (g_mainwindow)
            g_mainwindow->syncUpdate();
    });
    // Every other page: the live page of the id, whichever it is.
    for (PageId::Value id : PageId::kAll) {
        if (id == PageId::LockWindow || id == PageId::MainWindow)
            continue;
        PageRegistry::setRefresh(id, [id](int code) {
            if (Page *page = Page::find(id))
                page->syncUpdate(code);
        });
    }
    PageRegistry::setNotice([](int kind) {
        if (g_tip)
            g_tip->tip_create(kind);
    });
    PageRegistry::setTakePendingNotice([] {
        if (!g_mainwindow || g_mainwindow->tip_pending != 1)
            return false;
        g_mainwindow->tip_pending = 0;
        return true;
    });
    PageRegistry::setOptionBack([] {
        if (Page *option = Page::find(PageId::Option))
            option->on_Button_back_clicked();
    });
}

void GuiPages::filesChanged(int what)
{
    using Pages = message_deal::FilePages;
    const uint8_t front = g_page_focus.load();
    switch (static_cast<Pages>(what)) {
    case Pages::RecoveryUploaded:
        if (front == PageId::AdvancedOption && g_advancedoption)
            g_advancedoption->language_changed();
        break;
    case Pages::MappingUploaded:
        if (front == PageId::SmartMapping && g_smartmapping)
            g_smartmapping->on_Button_back_clicked();
        break;
    case Pages::MappingDeleted:
        if (front == PageId::SmartMapping && g_smartmapping)
            g_smartmapping->on_Button_back_clicked();
        else if (front == PageId::Option && g_option)
            g_option->language_changed();
        break;
    case Pages::RecoveryDeleted:
        if (front == PageId::AdvancedOption && g_advancedoption) {
            if (g_advancedoption->rcv_self_recovery_ornot())
                g_advancedoption->on_Button_back_clicked();
            else
                g_advancedoption->language_changed();
        }
        break;
    }
}
