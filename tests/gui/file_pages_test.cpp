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
        auto hook = message_deal::file_pages.load();
        ASSERT_NE(hook, nullptr) << "the main window sets the hook";
        std::thread link([hook, what] { hook(what); });
        link.join();
    }
    // Lets the queued call run.
    static void settle() { spinUntil([] { return false; }, 50); }
};

TEST_F(FilePagesTest, MappingFilesCloseTheMappingPageInFront)
{
    for (Pages what : {Pages::MappingUploaded, Pages::MappingDeleted}) {
        openPage<Option>(g_option, 5);
        openPage<SmartMapping>(g_smartmapping, 24);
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
    openPage<Option>(g_option, 5);
    SmartMapping *mapping = openPage<SmartMapping>(g_smartmapping, 24);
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
    AdvancedOption *advanced = openPage<AdvancedOption>(g_advancedoption, 12);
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
