// The source choice page: its list by crop number, the marked source, the
// choice written through the hand-off, and its refresh.
#include "source_pages_fixture.h"

#include "gui/picture/inputchoose.h"
#include "gui/picture/inputcut.h"
#include "gui/system/edidset.h"


namespace {

class InputChooseTest : public SourcePagesTest {
protected:
    InputChoose *open()
    {
        page = PageFrame::open(g_inputchoose, PageId::MainWindow);
        return page;
    }
    QFrame *shown() { return list(page, "frame"); }
    // Item k of the list page shown (its frame).
    QWidget *item(int k)
    {
        QPushButton *b = in<QPushButton>(shown(), QString::number(k));
        return b ? b->parentWidget() : nullptr;
    }
    void touchItem(int k) { in<QPushButton>(shown(), QString::number(k))->click(); }
    int items() { return shown()->findChildren<QFrame *>(QStringLiteral("source_frame")).size(); }
    // The items whose frame carries the "Using" badge.
    std::vector<int> marked()
    {
        std::vector<int> out;
        for (int k = 0; k < 6; ++k)
            if (QWidget *i = item(k))
                if (i->findChild<QLabel *>(QStringLiteral("badge")))
                    out.push_back(k);
        return out;
    }

    InputChoose *page = nullptr;
};

TEST_F(InputChooseTest, TheListShowsSixEntriesAPageWithPreviousAndNextWhereTheyLead)
{
    struct {
        int crops;
        int firstPage;  // items on page 0
        bool next;
        int secondPage;  // items on page 1 (when there is one)
    } cases[] = {{0, 1, false, 0}, {5, 6, false, 0}, {6, 6, true, 1}, {11, 6, true, 6}};
    for (auto c : cases) {
        clearCrops();
        for (int n = 1; n <= c.crops; ++n)
            crop(n - 1, 2, n, 0, 0, uint16_t(100 + n), 50);
        settle();
        open();
        EXPECT_EQ(page->sourceIndex(), 2) << c.crops;
        EXPECT_EQ(items(), c.firstPage) << c.crops;
        EXPECT_EQ(in<QPushButton>(shown(), QStringLiteral("Button_previous")), nullptr) << c.crops;
        EXPECT_EQ(in<QPushButton>(shown(), QStringLiteral("Button_next")) != nullptr, c.next) << c.crops;
        if (c.next) {
            in<QPushButton>(shown(), QStringLiteral("Button_next"))->click();
            EXPECT_EQ(items(), c.secondPage) << c.crops;
            EXPECT_NE(in<QPushButton>(shown(), QStringLiteral("Button_previous")), nullptr) << c.crops;
            EXPECT_EQ(in<QPushButton>(shown(), QStringLiteral("Button_next")), nullptr) << c.crops;
            // The first item of the second page is the sixth crop.
            EXPECT_EQ(text(item(0), QStringLiteral("size_0")), QStringLiteral("106x50")) << c.crops;
        }
        EXPECT_EQ(text(page, QStringLiteral("label_HDMI1_num")), QString::asprintf("(%d)", c.crops + 1));
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

TEST_F(InputChooseTest, CropsAreListedAndMarkedByCropNumberWhateverTheirRecords)
{
    // Records out of crop-number order: record 0 holds crop 3, record 1
    // crop 1, record 2 crop 2; record 3 is HDMI2's.
    crop(0, 2, 3, 0, 0, 300, 30);
    crop(1, 2, 1, 0, 0, 100, 10);
    crop(2, 2, 2, 0, 0, 200, 20);
    crop(3, 3, 1, 0, 0, 400, 40);
    setSource(0, 0x8000 | 0);  // window 1 shows crop 3 of HDMI1
    settle();
    open();
    ASSERT_EQ(items(), 4);
    const char *names[4] = {"HDMI1", "HDMI1_crop1", "HDMI1_crop2", "HDMI1_crop3"};
    const char *sizes[4] = {"No signal", "100x10", "200x20", "300x30"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(text(item(k), QStringLiteral("name_%1").arg(k)), QString::fromLatin1(names[k])) << k;
        EXPECT_EQ(text(item(k), QStringLiteral("size_%1").arg(k)), QString::fromLatin1(sizes[k])) << k;
    }
    EXPECT_EQ(marked(), std::vector<int>{3});
    EXPECT_EQ(text(item(3), QStringLiteral("badge")), QStringLiteral("Using"));

    // Choosing the second crop: its record (2) becomes the window's source.
    touchItem(2);
    EXPECT_EQ(sourceWord(0), 0x8000 | 2);
    EXPECT_EQ(marked(), std::vector<int>{2});
    EXPECT_EQ(text(page, QStringLiteral("win_label_0")), QStringLiteral("HDMI1_Crop2"));
    // The whole input again.
    touchItem(0);
    EXPECT_EQ(sourceWord(0), 2);
    EXPECT_EQ(marked(), std::vector<int>{0});
    EXPECT_EQ(text(page, QStringLiteral("win_label_0")), QStringLiteral("HDMI1"));

    // Another input's list marks nothing.
    page->on_Button_HDMI2_clicked();
    EXPECT_EQ(page->sourceIndex(), 3);
    EXPECT_EQ(items(), 2);
    EXPECT_TRUE(marked().empty());
}

TEST_F(InputChooseTest, AChoiceClearsTheModeUnlessAModeChangeIsPendingAndRaisesTheChange)
{
    crop(0, 2, 1, 0, 0, 100, 10);
    settle();
    open();
    touchItem(1);
    EXPECT_EQ(sourceWord(0), 0x8000);
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);

    // A mode being recalled (the block differs from the shadow) stays.
    block().setU16(RamPara::CURRENT_MODE, 5);
    ParaHandoff::changed() = 0;
    touchItem(0);
    EXPECT_EQ(sourceWord(0), 2);
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 5);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
}

TEST_F(InputChooseTest, AChoiceWhileTheBlockIsHeldReturnsAtOnceAndLandsInOrderAfter)
{
    crop(0, 2, 1, 0, 0, 100, 10);
    setSource(2, 4);
    settle();
    open();
    {
        // Lets go by itself after a while, so a choice that waits for the
        // block comes back (late) instead of hanging the test.
        BlockHeldElsewhere holder(5000);
        touchItem(1);
        EXPECT_FALSE(holder.gaveUp()) << "the choice waited for the block";
        // Nothing written yet, but the page shows the choice.
        EXPECT_EQ(sourceWord(0), 2);
        EXPECT_EQ(GuiHandoff::pending(), 1);
        EXPECT_EQ(marked(), std::vector<int>{1});
        // The holder writes another window meanwhile (a host's raw write).
        setSource(2, 5);
        // The ticks go on and keep the choice while the block is held.
        const uint32_t before = G_timeTicks.load();
        ticks(3);
        EXPECT_FALSE(holder.gaveUp()) << "the ticks waited for the block";
        EXPECT_EQ(G_timeTicks.load(), before + 3);
        EXPECT_EQ(sourceWord(0), 2);
        EXPECT_EQ(GuiHandoff::pending(), 1);
        holder.release();
    }
    // The next tick writes it.
    ticks(1);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(sourceWord(0), 0x8000);
    EXPECT_EQ(sourceWord(2), 5);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
}

TEST_F(InputChooseTest, TheRefreshFollowsWindowsSignalsAndTheCropTable)
{
    block().setU16(RamPara::window(2) + RamPara::WIN_ON, 1);
    setSource(2, 5);
    settle();
    open();
    // Window 3 chosen: its input, HDMI4, is looked at.
    in<QPushButton>(in<QFrame>(page, QStringLiteral("menu_frame")), QStringLiteral("2"))->click();
    EXPECT_EQ(page->winIndex(), 2);
    EXPECT_EQ(page->sourceIndex(), 5);

    // A signal on HDMI4, but its refresh field 0: still no signal.
    block().setU16(RamPara::inputSummary(5), 1920);
    block().setU16(RamPara::inputSummary(5) + 2, 1080);
    page->syncUpdate(1);
    EXPECT_EQ(text(item(0), QStringLiteral("size_0")), QStringLiteral("No signal"));
    settle();
    block().setU16(RamPara::inputSummary(5) + 4, 60);
    page->syncUpdate(1);
    EXPECT_EQ(text(item(0), QStringLiteral("size_0")), QStringLiteral("1920x1080@60Hz"));
    settle();

    // A crop written by a host shows at the next refresh.
    crop(7, 5, 1, 0, 0, 640, 480);
    page->syncUpdate(1);
    EXPECT_EQ(items(), 2);
    EXPECT_EQ(text(item(1), QStringLiteral("size_1")), QStringLiteral("640x480"));
    EXPECT_EQ(text(page, QStringLiteral("label_HDMI4_num")), QStringLiteral("(2)"));
    settle();

    // The chosen window turned off elsewhere: window 1 is chosen.
    block().setU16(RamPara::window(2) + RamPara::WIN_ON, 0);
    page->syncUpdate(1);
    EXPECT_EQ(page->winIndex(), 0);
    EXPECT_EQ(page->sourceIndex(), 2);
    flushDeletes();
    EXPECT_EQ(in<QPushButton>(in<QFrame>(page, QStringLiteral("menu_frame")), QStringLiteral("2")), nullptr);
}

// A window whose source names no input (a code above 5, a crop record past
// the table, a crop of an input above 5): its tile names nothing, no input is
// chosen for it and no list marks anything as in use.
TEST_F(InputChooseTest, AWindowSourceNamingNoInputChoosesNothingAndMarksNothing)
{
    struct {
        const char *name;
        uint16_t source;
    } cases[] = {
        {"code 6", 6},
        {"code 255", 0xFF},
        {"crop record past the table", 0x8000 | 40},
        {"crop of input 7", 0x8000 | 9},
    };
    for (auto c : cases) {
        clearCrops();
        crop(9, 7, 1, 0, 0, 100, 10);
        setSource(0, c.source);
        settle();
        open();
        EXPECT_EQ(text(page, QStringLiteral("win_label_0")), QString()) << c.name;
        EXPECT_EQ(shown(), nullptr) << c.name << ": no input chosen, so no list";
        // The operator looks at EXT (input 0): its list marks nothing.
        page->on_Button_EXT_clicked();
        EXPECT_EQ(page->sourceIndex(), 0) << c.name;
        ASSERT_NE(shown(), nullptr) << c.name;
        EXPECT_TRUE(marked().empty()) << c.name;
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

// Choosing such a window, or a host writing such a source into the window
// chosen, leaves the list of the input looked at with nothing marked.
TEST_F(InputChooseTest, ChoosingAWindowThatShowsNoInputUnmarksTheList)
{
    block().setU16(RamPara::window(2) + RamPara::WIN_ON, 1);
    setSource(2, 6);
    settle();
    open();
    ASSERT_EQ(page->sourceIndex(), 2);
    EXPECT_EQ(marked(), std::vector<int>{0});
    EXPECT_EQ(text(page, QStringLiteral("win_label_2")), QString());

    in<QPushButton>(in<QFrame>(page, QStringLiteral("menu_frame")), QStringLiteral("2"))->click();
    EXPECT_EQ(page->winIndex(), 2);
    EXPECT_EQ(page->sourceIndex(), 2) << "no input is chosen for it";
    EXPECT_TRUE(marked().empty());

    // Back to window 1, then a host points it at input code 9.
    in<QPushButton>(in<QFrame>(page, QStringLiteral("menu_frame")), QStringLiteral("0"))->click();
    EXPECT_EQ(marked(), std::vector<int>{0});
    setSource(0, 9);
    page->syncUpdate(1);
    EXPECT_EQ(text(page, QStringLiteral("win_label_0")), QString());
    EXPECT_EQ(page->sourceIndex(), 2);
    EXPECT_TRUE(marked().empty());
}

TEST_F(InputChooseTest, NamesFromTheNameFileArePlainTextElidedToTheirLabel)
{
    writeAlias(R"({"namelist":{"source":[{"id":2,"valid":"on","name":"<b>Stage</b> camera left side"}],)"
               R"("crop":[{"id":0,"valid":"on","name":"<i>x</i> the left half of the stage camera picture"}]}})");
    crop(0, 2, 1, 0, 0, 100, 10);
    settle();
    open();
    QLabel *inputName = in<QLabel>(page, QStringLiteral("label_HDMI1_text"));
    EXPECT_EQ(inputName->textFormat(), Qt::PlainText);
    EXPECT_TRUE(inputName->text().startsWith(QStringLiteral("<b>"))) << inputName->text().toStdString();
    EXPECT_TRUE(inputName->text().endsWith(QChar(0x2026))) << inputName->text().toStdString();
    QLabel *cropName = in<QLabel>(item(1), QStringLiteral("name_1"));
    EXPECT_EQ(cropName->textFormat(), Qt::PlainText);
    EXPECT_TRUE(cropName->text().startsWith(QStringLiteral("<i>x</i>"))) << cropName->text().toStdString();
    EXPECT_TRUE(cropName->text().endsWith(QChar(0x2026))) << cropName->text().toStdString();
    EXPECT_LE(cropName->fontMetrics().horizontalAdvance(cropName->text()), 172);
}

TEST_F(InputChooseTest, TheMenuButtonOpensTheCropAndEdidPagesAndTheyComeBackHere)
{
    open();
    QPushButton *menu = in<QPushButton>(shown(), QStringLiteral("Button_menu"));
    QPushButton *cut = in<QPushButton>(page, QStringLiteral("button_inputcut"));
    QPushButton *edid = in<QPushButton>(page, QStringLiteral("button_edid"));
    EXPECT_TRUE(cut->isHidden());
    menu->click();
    EXPECT_FALSE(cut->isHidden());
    EXPECT_FALSE(edid->isHidden());
    menu->click();
    EXPECT_TRUE(cut->isHidden());
    menu->click();
    cut->click();
    EXPECT_EQ(g_page_focus.load(), PageId::InputCut);
    ASSERT_NE(g_inputcut, nullptr);
    g_inputcut->on_Button_back_clicked();
    EXPECT_EQ(g_page_focus.load(), PageId::InputChoose);
    menu = in<QPushButton>(shown(), QStringLiteral("Button_menu"));
    menu->click();
    edid->click();
    EXPECT_EQ(g_page_focus.load(), PageId::EDIDset);
    g_edidset->on_Button_back_clicked();
    EXPECT_EQ(g_page_focus.load(), PageId::InputChoose);
    EXPECT_EQ(g_edidset, nullptr);
}

} // namespace
