// Opening a page (and every page's Back) writes nothing to the block.
#include "gui_fixture.h"

#include "gui/lockwindow.h"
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

#include <QPushButton>

namespace {

class PageOpenTest : public GuiTest {};

template <typename Page, typename Global>
void openAndBack(Global &global, uint8_t id, uint8_t back)
{
    Page *p = new Page(nullptr);
    global = p;
    g_page_focus = id;
    PageFrame::run(p);
    EXPECT_TRUE(p->isVisible());
    p->template findChild<QPushButton *>(QStringLiteral("Button_back"))->click();
    EXPECT_EQ(global, nullptr) << int(id);
    EXPECT_EQ(g_page_focus.load(), back) << int(id);
}

TEST_F(PageOpenTest, OpeningAndLeavingPagesWritesNothing)
{
    for (int i = 0; i < 4096; ++i)
        block().bytes[i] = uint8_t(i * 7);
    model->ram_para_shadow = model->ram_para;
    const RAM_PARA_BLOCK before = block();
    for (const char *b : {"machinestate", "inputchoose", "custommode", "option", "Button_back"}) {
        g_page_focus = 1;
        window->findChild<QPushButton *>(QString::fromLatin1(b))->click();
        closeTopLevels();
    }
    openAndBack<MachineState>(g_machinestate, 2, 1);
    openAndBack<InputChoose>(g_inputchoose, 3, 1);
    openAndBack<CustomMode>(g_custommode, 4, 1);
    openAndBack<Option>(g_option, 5, 1);
    openAndBack<OutputSet>(g_outputset, 6, 5);
    openAndBack<InputCut>(g_inputcut, 7, 5);
    openAndBack<ImageLayout>(g_imagelayout, 9, 5);
    openAndBack<LinkOption>(g_linkoption, 10, 5);
    openAndBack<ImageQuality>(g_imagequality, 11, 5);
    openAndBack<AdvancedOption>(g_advancedoption, 12, 5);
    openAndBack<test_chart>(g_test_chart, 16, 5);
    openAndBack<SmartMapping>(g_smartmapping, 24, 5);
    {
        InputChoose *ic = new InputChoose(nullptr);
        g_inputchoose = ic;
        openAndBack<EDIDset>(g_edidset, 8, 3);
        openAndBack<InputCut>(g_inputcut, 7, 3);
        ImageLayout *il = new ImageLayout(nullptr);
        g_imagelayout = il;
        ic->on_Button_back_clicked();
        EXPECT_EQ(g_page_focus.load(), 9);
        il->on_Button_back_clicked();
    }
    auto lw = std::make_unique<LockWindow>();
    lw->syncUpdate();
    window->syncUpdate();
    ticks(10);
    closeTopLevels();
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(GuiHandoff::pending(), 0);
}

} // namespace
