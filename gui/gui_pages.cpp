/*
 * Routes requests from code outside the pages to whichever page is open. refresh sends an event
 * code to the lock screen, to the main window, or to the live page found by its id. notice and
 * takePendingNotice act through the global notice and the main window. filesChanged reacts to
 * changes in receiving-card files, but only on the page that g_page_focus names as the front page.
 * Each call first checks its global or page lookup for null, so a call aimed at a closed page does
 * nothing.
 */
#include "gui/gui_pages.h"

#include "core/global.h"
#include "core/page_id.h"
#include "gui/lockwindow.h"
#include "gui/mainwindow.h"
#include "gui/mapping/smartmapping.h"
#include "gui/page.h"
#include "gui/system/advancedoption.h"
#include "gui/system/option.h"
#include "gui/tip.h"
#include "protocol/message_deal.h"

void GuiPages::refresh(int page, int code)
{
    // The lock and main windows are reached through their globals, not Page::find. Their
    // syncUpdate takes no argument, so `code` is dropped for them.
    if (page == PageId::LockWindow) {
        if (g_lockwindow)
            g_lockwindow->syncUpdate();
    } else if (page == PageId::MainWindow) {
        if (g_mainwindow)
            g_mainwindow->syncUpdate();
    } else if (PageId::known(page)) {
        // Every other page: the live page of the id, whichever it is.
        if (Page *open = Page::find(page))
            open->syncUpdate(code);
    }
}

void GuiPages::notice(int kind)
{
    if (g_tip)
        g_tip->tip_create(kind);
}

bool GuiPages::takePendingNotice()
{
    // Only the value 1 counts as pending. Any other value is left as it is, and the call returns
    // false.
    if (!g_mainwindow || g_mainwindow->tip_pending != 1)
        return false;
    g_mainwindow->tip_pending = 0;
    return true;
}

void GuiPages::optionBack()
{
    if (Page *option = Page::find(PageId::Option))
        option->on_Button_back_clicked();
}

void GuiPages::filesChanged(int what)
{
    using Pages = message_deal::FilePages;
    // The focus is read once, so every case below tests the same front page.
    const uint8_t front = g_page_focus.load();
    // A `what` that matches no enumerator falls through the switch and does nothing.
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
            // On the self-recovery tab, the page is closed through Back; on any other tab, it is
            // refreshed in place.
            if (g_advancedoption->rcv_self_recovery_ornot())
                g_advancedoption->on_Button_back_clicked();
            else
                g_advancedoption->language_changed();
        }
        break;
    }
}
