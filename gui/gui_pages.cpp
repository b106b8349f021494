#include "gui/gui_pages.h"

#include "core/global.h"
#include "core/page_id.h"
#include "core/page_registry.h"
#include "gui/lockwindow.h"
#include "gui/mainwindow.h"
#include "gui/page.h"
#include "gui/tip.h"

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
