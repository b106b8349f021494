#include "gui/gui_pages.h"

#include "core/global.h"
#include "core/page_registry.h"
#include "gui/lockwindow.h"
#include "gui/mainwindow.h"
#include "gui/mapping/smartmapping.h"
#include "gui/mapping/test_chart.h"
#include "gui/picture/imagelayout.h"
#include "gui/picture/imagequality.h"
#include "gui/picture/inputchoose.h"
#include "gui/picture/inputcut.h"
#include "gui/setup/custommode.h"
#include "gui/setup/linkoption.h"
#include "gui/setup/outputset.h"
#include "gui/system/advancedoption.h"
#include "gui/system/edidset.h"
#include "gui/system/machinestate.h"
#include "gui/system/option.h"
#include "gui/tip.h"
#include "protocol/message_deal.h"

namespace {

template <typename Page>
void plain(int id, Page *&global)
{
    Page **slot = &global;
    PageRegistry::setRefresh(id, [slot](int) {
        if (*slot)
            (*slot)->syncUpdate();
    });
}

template <typename Page>
void withCode(int id, Page *&global)
{
    Page **slot = &global;
    PageRegistry::setRefresh(id, [slot](int code) {
        if (*slot)
            (*slot)->syncUpdate(code);
    });
}

} // namespace

void GuiPages::registerAll()
{
    plain(0, g_lockwindow);
    plain(1, g_mainwindow);
    plain(2, g_machinestate);
    withCode(3, g_inputchoose);
    plain(4, g_custommode);
    plain(5, g_option);
    plain(6, g_outputset);
    withCode(7, g_inputcut);
    plain(8, g_edidset);
    plain(9, g_imagelayout);
    plain(10, g_linkoption);
    plain(11, g_imagequality);
    plain(12, g_advancedoption);
    plain(16, g_test_chart);
    plain(24, g_smartmapping);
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
        if (g_option)
            g_option->on_Button_back_clicked();
    });
}

void GuiPages::filesChanged(int what)
{
    using Pages = message_deal::FilePages;
    const uint8_t front = g_page_focus.load();
    switch (static_cast<Pages>(what)) {
    case Pages::RecoveryUploaded:
        if (front == 12 && g_advancedoption)
            g_advancedoption->language_changed();
        break;
    case Pages::MappingUploaded:
        if (front == 24 && g_smartmapping)
            g_smartmapping->on_Button_back_clicked();
        break;
    case Pages::MappingDeleted:
        if (front == 24 && g_smartmapping)
            g_smartmapping->on_Button_back_clicked();
        else if (front == 5 && g_option)
            g_option->language_changed();
        break;
    case Pages::RecoveryDeleted:
        if (front == 12 && g_advancedoption) {
            if (g_advancedoption->rcv_self_recovery_ornot())
                g_advancedoption->on_Button_back_clicked();
            else
                g_advancedoption->language_changed();
        }
        break;
    }
}
