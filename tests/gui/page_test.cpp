// The page base: Back returns to the page that opened the page, once per
// click; the refresh reaches the live page of an id with its event; the
// language check of every refresh; the global pointer follows the page.
#include "gui_fixture.h"

#include "core/syncupdate.h"

#include "gui/page.h"
#include "gui/picture/inputchoose.h"
#include "gui/system/option.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <vector>

namespace {

// A page that records what the base does to it.
class ProbePage : public Page {
public:
    ProbePage(PageId::Value id, ProbePage *&global) : Page(id, global, this, nullptr)
    {
        PageFrame::setup(this, QStringLiteral("ProbePage"));
        QMetaObject::connectSlotsByName(this);
        language_changed();
    }
    void language_changed() override { ++translations; }
    void syncUpdate(int event) override
    {
        events.push_back(event);
        Page::syncUpdate(event);
    }
    void returnedFrom(PageId::Value page) override
    {
        returns.push_back(page);
        Page::returnedFrom(page);
    }
    void clickBack() { findChild<QPushButton *>(QStringLiteral("Button_back"))->click(); }

    bool allowBack = true;
    int translations = 0;
    std::vector<int> events;
    std::vector<int> returns;

protected:
    bool backAllowed() const override { return allowBack; }
};

ProbePage *g_lower = nullptr;
ProbePage *g_upper = nullptr;

class PageTest : public GuiTest {
protected:
    void TearDown() override
    {
        GuiTest::TearDown();
        EXPECT_EQ(g_lower, nullptr) << "a page that went clears its pointer";
        EXPECT_EQ(g_upper, nullptr);
    }
    // A probe page of `id` stored in `global`, opened over `opener`.
    static ProbePage *open(ProbePage *&global, PageId::Value id, PageId::Value opener)
    {
        global = new ProbePage(id, global);
        PageFrame::openOver(global, opener);
        return global;
    }
    QString menuLoadIcon() const
    {
        return window->findChild<QToolButton *>(QStringLiteral("toolButton3"))->property("png").toString();
    }
};

TEST_F(PageTest, BackReturnsOnceToThePageItWasOpenedFrom)
{
    ProbePage *lower = open(g_lower, PageId::Option, PageId::MainWindow);
    ASSERT_EQ(g_page_focus.load(), 5);
    EXPECT_EQ(lower->translations, 1) << "translated once, at the end of its construction";
    QPointer<ProbePage> upper = open(g_upper, PageId::OutputSet, PageId::Option);
    ASSERT_EQ(g_page_focus.load(), 6);
    EXPECT_EQ(Page::find(6), upper.data());

    upper->clickBack();
    EXPECT_EQ(lower->returns, std::vector<int>{6});
    EXPECT_EQ(lower->translations, 2);
    EXPECT_EQ(g_page_focus.load(), 5);
    EXPECT_EQ(g_upper, nullptr);
    EXPECT_EQ(Page::find(6), nullptr);
    EXPECT_FALSE(upper->isVisible());
    flushDeletes();
    EXPECT_TRUE(upper.isNull()) << "deleted once closed";

    // The main menu is not a page: going back to it re-translates it.
    window->findChild<QToolButton *>(QStringLiteral("toolButton3"))->setProperty("png", QString());
    lower->clickBack();
    EXPECT_EQ(menuLoadIcon(), ":/png/en_uncall.png");
    EXPECT_EQ(g_page_focus.load(), 1);
    EXPECT_EQ(g_lower, nullptr);
    EXPECT_EQ(Page::find(5), nullptr);
}

TEST_F(PageTest, RefusedBackLeavesEverythingAsItWas)
{
    ProbePage *lower = open(g_lower, PageId::Option, PageId::MainWindow);
    ProbePage *upper = open(g_upper, PageId::SmartMapping, PageId::Option);
    upper->allowBack = false;
    upper->clickBack();
    EXPECT_TRUE(upper->isVisible());
    EXPECT_EQ(g_upper, upper);
    EXPECT_EQ(Page::find(24), upper);
    EXPECT_EQ(g_page_focus.load(), 24);
    EXPECT_TRUE(lower->returns.empty());
    upper->allowBack = true;
    upper->clickBack();
    EXPECT_EQ(g_page_focus.load(), 5);
    lower->clickBack();
}

// The refresh dispatcher reaches the page of the id in front, with the event;
// a page that went gets nothing, and a new page of the same id takes over
// even while the old one is still being deleted.
TEST_F(PageTest, RefreshReachesTheLivePageOfItsIdWithTheEvent)
{
    ProbePage *first = open(g_lower, PageId::LinkOption, PageId::Option);
    SyncUpdate::page_refresh(10, 104);
    SyncUpdate::page_refresh(10, 100);
    EXPECT_EQ(first->events, (std::vector<int>{104, 100}));
    first->clickBack();
    SyncUpdate::page_refresh(10, 1);
    EXPECT_EQ(first->events.size(), 2u) << "a page that went is not refreshed";
    ProbePage *second = open(g_lower, PageId::LinkOption, PageId::Option);
    SyncUpdate::page_refresh(10, 12);
    EXPECT_EQ(second->events, std::vector<int>{12});
    EXPECT_EQ(first->events.size(), 2u);
    second->clickBack();
    flushDeletes();
}

// Every refresh first looks at the block's language: a change re-translates
// the page (a stand-in's title too) and sets g_language; no change, no
// re-translation.
TEST_F(PageTest, RefreshReTranslatesWhenTheLanguageChanged)
{
    ProbePage *probe = open(g_lower, PageId::MachineState, PageId::MainWindow);
    Option *option = PageFrame::open(g_option, PageId::MainWindow);
    model->ram_para_shadow.setU16(RamPara::LANGUAGE, 1);
    block().setU16(RamPara::LANGUAGE, 1);
    probe->syncUpdate(1);
    EXPECT_EQ(probe->translations, 1);
    block().setU16(RamPara::LANGUAGE, 2);
    probe->syncUpdate(1);
    EXPECT_EQ(probe->translations, 2);
    EXPECT_EQ(g_language.load(), 2);
    option->syncUpdate(1);
    EXPECT_EQ(option->findChild<QLabel *>(QStringLiteral("label_title"))->text(), "Настройки");
    option->on_Button_back_clicked();
    probe->clickBack();
    g_language = 1;
}

// A page closed some other way than Back (the idle handling's close of every
// top-level window, say) clears its pointer when it goes.
TEST_F(PageTest, APageDeletedWithoutBackClearsItsPointer)
{
    open(g_lower, PageId::ImageQuality, PageId::Option);
    InputChoose *choose = PageFrame::open(g_inputchoose, PageId::MainWindow);
    ASSERT_EQ(Page::find(3), choose);
    closeTopLevels();
    EXPECT_EQ(g_lower, nullptr);
    EXPECT_EQ(g_inputchoose, nullptr);
    EXPECT_EQ(Page::find(3), nullptr);
    EXPECT_EQ(Page::find(11), nullptr);
}

} // namespace
