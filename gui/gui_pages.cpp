#include "gui/gui_pages.h"

#include "core/global.h"
#include "core/page_id.h"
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

namespace {

template <typename Page>
void plain(PageId::Value id, Page *&global)
{
    Page **slot = &global;
    PageRegistry::setRefresh(id, [slot](int) {
        if (*slot)
            (*slot)->syncUpdate();
    });
}

template <typename Page>
void withCode(PageId::Value id, Page *&global)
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
    plain(PageId::LockWindow, g_lockwindow);
    plain(PageId::MainWindow, g_mainwindow);
    plain(PageId::MachineState, g_machinestate);
    withCode(PageId::InputChoose, g_inputchoose);
    plain(PageId::CustomMode, g_custommode);
    plain(PageId::Option, g_option);
    plain(PageId::OutputSet, g_outputset);
    withCode(PageId::InputCut, g_inputcut);
    plain(PageId::EDIDset, g_edidset);
    plain(PageId::ImageLayout, g_imagelayout);
    plain(PageId::LinkOption, g_linkoption);
    plain(PageId::ImageQuality, g_imagequality);
    plain(PageId::AdvancedOption, g_advancedoption);
    plain(PageId::test_chart, g_test_chart);
    plain(PageId::SmartMapping, g_smartmapping);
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
