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

// The fixture adds nothing, so the test works on GuiTest's shared main window, model and live
// block.
class PageOpenTest : public GuiTest {};

// Opens a page the way `opener` does, then leaves it by its Back button.
template <typename P>
void openAndBack(P *&global, PageId::Value opener, uint8_t id, uint8_t back)
{
    // The page lands in `global` and must take the focus id given here. After Back, `global` must
    // be null again and the focus must be back on the opener's id.
    P *p = PageFrame::open(global, opener);
    EXPECT_EQ(g_page_focus.load(), id);
    EXPECT_TRUE(p->isVisible());
    // The `template` keyword is needed here because the type of `p` depends on P.
    p->template findChild<QPushButton *>(QStringLiteral("Button_back"))->click();
    EXPECT_EQ(global, nullptr) << int(id);
    EXPECT_EQ(g_page_focus.load(), back) << int(id);
}

TEST_F(PageOpenTest, OpeningAndLeavingPagesWritesNothing)
{
    // Every byte gets a pattern of byte i = i*7 mod 256 (byte 40 holds 24). Most bytes are
    // non-zero, so a page that writes a default value back into the block changes a byte that
    // memcmp will catch.
    for (int i = 0; i < 4096; ++i)
        block().bytes[i] = uint8_t(i * 7);
    // The shadow is set to the live block after the fill and before the snapshot, so both start
    // from the same contents.
    model->ram_para_shadow = model->ram_para;
    const RAM_PARA_BLOCK before = block();
    // First the main window's own buttons open the pages, including its Back. Focus is set to 1
    // before each click, and closeTopLevels then removes whatever the click opened.
    for (const char *b : {"machinestate", "inputchoose", "custommode", "option", "Button_back"}) {
        g_page_focus = 1;
        window->findChild<QPushButton *>(QString::fromLatin1(b))->click();
        closeTopLevels();
    }
    openAndBack(g_machinestate, PageId::MainWindow, 2, 1);
    openAndBack(g_inputchoose, PageId::MainWindow, 3, 1);
    openAndBack(g_custommode, PageId::MainWindow, 4, 1);
    openAndBack(g_option, PageId::MainWindow, 5, 1);
    openAndBack(g_outputset, PageId::Option, 6, 5);
    openAndBack(g_inputcut, PageId::Option, 7, 5);
    // Ids 6, 7, 9 to 12, 16 and 24 are all opened over Option, so each Back must land on 5.
    openAndBack(g_imagelayout, PageId::Option, 9, 5);
    openAndBack(g_linkoption, PageId::Option, 10, 5);
    openAndBack(g_imagequality, PageId::Option, 11, 5);
    openAndBack(g_advancedoption, PageId::Option, 12, 5);
    openAndBack(g_test_chart, PageId::Option, 16, 5);
    openAndBack(g_smartmapping, PageId::Option, 24, 5);
    {
        // This builds the chain Option, ImageLayout, InputChoose. Pages opened from InputChoose
        // return to its id 3, and each later Back steps one level down: 9, then 5, then 1.
        PageFrame::open(g_option, PageId::MainWindow);
        ImageLayout *il = PageFrame::open(g_imagelayout, PageId::Option);
        InputChoose *ic = PageFrame::open(g_inputchoose, PageId::ImageLayout);
        openAndBack(g_edidset, PageId::InputChoose, 8, 3);
        openAndBack(g_inputcut, PageId::InputChoose, 7, 3);
        ic->on_Button_back_clicked();
        EXPECT_EQ(g_page_focus.load(), 9);
        EXPECT_EQ(g_inputchoose, nullptr);
        il->on_Button_back_clicked();
        EXPECT_EQ(g_page_focus.load(), 5);
        g_option->on_Button_back_clicked();
        EXPECT_EQ(g_page_focus.load(), 1);
    }
    // The lock window's refresh, the main window's refresh and ten ticks of idle handling must not
    // write to the block either.
    auto lw = std::make_unique<LockWindow>();
    lw->syncUpdate();
    window->syncUpdate();
    ticks(10);
    closeTopLevels();
    // The block must match the snapshot byte for byte. No change flag may have been raised, and
    // nothing may be pending for the GUI.
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(GuiHandoff::pending(), 0);
}

} // namespace
