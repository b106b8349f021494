// What file transfer asks of the pages, through the hook the main window sets:
// called from a link thread, carried out on the GUI thread, acting only on the
// page in front.
#include "gui_fixture.h"

#include "gui/mapping/smartmapping.h"
#include "gui/page_frame.h"
#include "gui/system/advancedoption.h"
#include "gui/system/option.h"
#include "protocol/message_deal.h"
#include "spin_until.h"

#include <thread>

namespace {

using Pages = message_deal::FilePages;

class FilePagesTest : public GuiTest {
protected:
    // The hook called from another thread, as a link thread calls it.
    static void tell(Pages what)
    {
        message_deal::file_pages = &MainWindow::files_changed; // as the start-up wires it
        std::thread link([what] { message_deal::file_pages(what); });
        link.join();
    }
    // Lets the queued call run.
    static void settle() { spinUntil([] { return false; }, testtime::window(50)); }
};

TEST_F(FilePagesTest, MappingFilesCloseTheMappingPageInFront)
{
    for (Pages what : {Pages::MappingUploaded, Pages::MappingDeleted}) {
        PageFrame::open(g_option, PageId::MainWindow);
        PageFrame::open(g_smartmapping, PageId::Option);
        tell(what);
        EXPECT_TRUE(spinUntil([] { return g_smartmapping == nullptr; })) << int(what);
        EXPECT_EQ(g_page_focus.load(), 5);
        ASSERT_NE(g_option, nullptr);
        g_option->on_Button_back_clicked();
        settle();
    }
}

TEST_F(FilePagesTest, OtherPagesInFrontAreLeftAlone)
{
    PageFrame::open(g_option, PageId::MainWindow);
    SmartMapping *mapping = PageFrame::open(g_smartmapping, PageId::Option);
    // Recovery files do not concern the mapping page.
    tell(Pages::RecoveryUploaded);
    tell(Pages::RecoveryDeleted);
    settle();
    EXPECT_EQ(g_smartmapping, mapping);
    // With the settings menu in front, deleted mapping files refresh it only.
    mapping->on_Button_back_clicked();
    ASSERT_EQ(g_page_focus.load(), 5);
    Option *menu = g_option;
    tell(Pages::MappingDeleted);
    tell(Pages::MappingUploaded);
    settle();
    EXPECT_EQ(g_option, menu);
    EXPECT_EQ(g_page_focus.load(), 5);
    // The advanced page in front (self-recovery tab not chosen) is refreshed, not closed.
    AdvancedOption *advanced = PageFrame::open(g_advancedoption, PageId::Option);
    tell(Pages::RecoveryDeleted);
    tell(Pages::RecoveryUploaded);
    settle();
    EXPECT_EQ(g_advancedoption, advanced);
    EXPECT_EQ(g_page_focus.load(), 12);
    advanced->on_Button_back_clicked();
    g_option->on_Button_back_clicked();
    settle();
}

} // namespace
