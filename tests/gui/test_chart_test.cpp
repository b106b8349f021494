// The test chart page: a touch on a thumbnail puts its pattern into block
// byte 864 and raises the change byte, Close puts 0 there, Back leaves the
// pattern running; its texts in the five languages.
#include "gui_fixture.h"

#include "gui/mapping/test_chart.h"
#include "gui/system/option.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Object names of the eight thumbnail labels in page order. Index i pairs with the button named by
// the number i and with pattern value i + 1 in the block.
const char *const kThumbnail[8] = {"label_test1", "label_test2", "label_test3", "label_test4",
                                   "label_test5", "label_test6", "label_test7", "label_test8"};
// Caption labels in the same order as the thumbnails. The captions array of each ChartTexts row is
// checked against these names by position.
const char *const kCaption[8] = {"label_red",   "label_green",  "label_blue",  "label_white",
                                 "label_black", "label_colour", "label_hline", "label_wline"};
// A thumbnail carries one of these two sheets. highlighted() compares the strings exactly, spacing
// included, so a change to the page's border styles must be copied here character for character.
const QString kPlainThumbnail = QStringLiteral("border:1px solid rgb(255, 255, 255);");
const QString kHighlight = QStringLiteral("border:5px solid rgb(255,171,84);");

class TestChartTest : public GuiTest {
protected:
    // The option page is opened first, with focus on Option, because the chart page is opened from
    // it. open() then requires that focus has moved to the chart page.
    void SetUp() override
    {
        GuiTest::SetUp();
        g_page_focus = PageId::Option;
        option = PageFrame::open(g_option, PageId::MainWindow);
        open();
    }
    // Also called after Back to build a fresh page. It replaces the page pointer that tap, style
    // and text use.
    void open()
    {
        page = PageFrame::open(g_test_chart, PageId::Option);
        ASSERT_EQ(g_page_focus.load(), PageId::test_chart);
    }
    // The click goes through the page's own slot, the same path a touch on the screen takes.
    void tap(int i) { page->findChild<QPushButton *>(QString::number(i))->click(); }
    QString style(int i) { return page->findChild<QLabel *>(QString::fromLatin1(kThumbnail[i]))->styleSheet(); }
    // The widget is found as a plain QWidget, so one helper reads both the labels and the close
    // push button.
    QString text(const char *name)
    {
        QWidget *w = page->findChild<QWidget *>(QString::fromLatin1(name));
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        return qobject_cast<QPushButton *>(w)->text();
    }
    // The thumbnails highlighted now.
    std::vector<int> highlighted()
    {
        // Collects the indexes that show kHighlight. Every other thumbnail must show exactly the
        // plain border, so any third style fails the test instead of being counted as
        // unhighlighted.
        std::vector<int> on;
        for (int i = 0; i < 8; ++i) {
            if (style(i) == kHighlight)
                on.push_back(i);
            else
                EXPECT_EQ(style(i), kPlainThumbnail) << i;
        }
        return on;
    }
    // One byte at RamPara::TEST_PATTERN. 0 means no pattern, and thumbnail i writes i + 1.
    uint8_t pattern() { return block().u8(RamPara::TEST_PATTERN); }

    Option *option = nullptr;
    test_chart *page = nullptr;
};

// Before any touch, nothing is highlighted and patternSel reports 102, the page's value for no
// choice. The change flag is cleared before each tap, so the check of 1 counts only that tap's
// write.
TEST_F(TestChartTest, EachThumbnailWritesItsPatternAndMovesTheHighlight)
{
    EXPECT_TRUE(highlighted().empty());
    EXPECT_EQ(page->patternSel(), 102);
    for (int i = 0; i < 8; ++i) {
        ParaHandoff::changed() = 0;
        tap(i);
        EXPECT_EQ(pattern(), i + 1) << i;
        EXPECT_EQ(ParaHandoff::changed().load(), 1) << i;
        EXPECT_EQ(highlighted(), std::vector<int>{i});
        EXPECT_EQ(page->patternSel(), i);
    }
}

// The buttons form a 4-by-2 grid of 100x100 squares, 140 pixels apart across and 160 down, each 25
// pixels right of its thumbnail. For example, i = 5 is column 1, row 1, which gives QRect(180,
// 180, 100, 100).
TEST_F(TestChartTest, TheButtonsLieOverTheThumbnailsShiftedRight)
{
    for (int i = 0; i < 8; ++i) {
        const QRect thumb = page->findChild<QLabel *>(QString::fromLatin1(kThumbnail[i]))->geometry();
        const QRect button = page->findChild<QPushButton *>(QString::number(i))->geometry();
        EXPECT_EQ(button, thumb.translated(25, 0)) << i;
        EXPECT_EQ(button, QRect(40 + 140 * (i % 4), 20 + 160 * (i / 4), 100, 100)) << i;
    }
}

// The byte is cleared between the two taps. This shows the second tap on the same thumbnail writes
// again, instead of skipping a choice that has not changed.
TEST_F(TestChartTest, TouchingTheChosenPatternAgainWritesAgainAndKeepsTheHighlight)
{
    tap(5);
    block().setU8(RamPara::TEST_PATTERN, 0);  // another writer cleared it meanwhile
    ParaHandoff::changed() = 0;
    tap(5);
    EXPECT_EQ(pattern(), 6);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(highlighted(), std::vector<int>{5});
}

// The first Close comes with nothing chosen and a pattern left running from before. The second
// comes after a choice and must also reset the highlight and set patternSel back to 102.
TEST_F(TestChartTest, CloseWritesZeroAndClearsTheHighlightAlsoWithNothingChosen)
{
    block().setU8(RamPara::TEST_PATTERN, 4);  // running from before the page opened
    ParaHandoff::changed() = 0;
    page->findChild<QPushButton *>(QStringLiteral("Button_closetest"))->click();
    EXPECT_EQ(pattern(), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);

    tap(2);
    ParaHandoff::changed() = 0;
    page->findChild<QPushButton *>(QStringLiteral("Button_closetest"))->click();
    EXPECT_EQ(pattern(), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_TRUE(highlighted().empty());
    EXPECT_EQ(page->patternSel(), 102);
}

// Back destroys the page once deletes are flushed and returns focus to Option. It neither writes
// the byte nor raises the change flag. A reopened page does not turn the running pattern back into
// a highlight.
TEST_F(TestChartTest, BackLeavesThePatternRunningAndReopeningShowsNoHighlight)
{
    tap(6);
    ParaHandoff::changed() = 0;
    page->on_Button_back_clicked();
    flushDeletes();
    EXPECT_EQ(g_test_chart, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::Option);
    EXPECT_EQ(pattern(), 7);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    open();
    EXPECT_TRUE(highlighted().empty());
    EXPECT_EQ(pattern(), 7);
}

// The main-window timeout is 300 ticks and auto-lock is far away. Reopening the touch device and
// one tick first use up a leftover touch, so it cannot reset the untouched counter during the 301
// ticks.
TEST_F(TestChartTest, TheIdleTimeOutLeavesThePageOpen)
{
    g_back_to_mainwindow_time = 300;
    g_auto_lock_time = 100000;
    lcd_touch::pInstance()->reopen();
    ticks(1);  // takes up a touch an earlier press left behind
    g_untouched_time = 0;
    ticks(301);
    EXPECT_GT(g_untouched_time.load(), 300u);
    EXPECT_EQ(g_test_chart, page);
    EXPECT_EQ(g_option, option);
    EXPECT_EQ(g_page_focus.load(), PageId::test_chart);
}

// While the block is held, the tap returns at once with one queued handoff and the highlight
// already shown. The pattern byte changes only when the handoff is flushed, and that flush raises
// the change flag.
TEST_F(TestChartTest, ATouchWhileTheBlockIsHeldReturnsAtOnceAndLandsLater)
{
    {
        BlockHeldElsewhere held;
        tap(2);
        EXPECT_EQ(GuiHandoff::pending(), 1);
        EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("label_test3"))->styleSheet(), kHighlight);
    }
    EXPECT_EQ(pattern(), 0);
    GuiHandoff::flush();
    EXPECT_EQ(pattern(), 3);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
}

// One row per check: the language index, a mask of offered languages (bit n offers language n),
// the expected title, the eight captions in kCaption order, and the close text.
struct ChartTexts {
    int language;
    uint32_t offered;
    const char *title;
    const char *captions[8];
    const char *close;
};

// Each row sets both globals and then calls language_changed. The last row clears bit 2 while
// choosing language 2, so the page must fall back to the English texts.
TEST_F(TestChartTest, TextsFollowTheLanguageAndItsBit)
{
    const ChartTexts table[] = {
        {0, 0x1F, "测试图", {"红色", "绿色", "蓝色", "白色", "黑色", "色带", "横线", "竖线"}, "关闭测试图"},
        {1, 0x1F, "Test pattern",
         {"Red", "Green", "Blue", "White", "Black", "Colour bar", "Horizontal line", "Vertical line"}, "Close"},
        {2, 0x1F, "Тестовый\nобразец",
         {"Тест 1", "Тест 2", "Тест 3", "Тест 4", "Тест 5", "Тест 6", "Тест 7", "Тест 8"}, "Закрыть"},
        {3, 0x1F, "Biểu đồ\nkiểm tra",
         {"Kiểm tra 1", "Kiểm tra 2", "Kiểm tra 3", "Kiểm tra 4", "Kiểm tra 5", "Kiểm tra 6", "Kiểm tra 7",
          "Kiểm tra 8"},
         "Đóng"},
        {4, 0x1F, "測試圖", {"紅色", "綠色", "藍色", "白色", "黑色", "色帶", "橫線", "豎線"}, "關閉測試圖"},
        // Russian chosen but not offered: English.
        {2, 0x1F & ~(1u << 2), "Test pattern",
         {"Red", "Green", "Blue", "White", "Black", "Colour bar", "Horizontal line", "Vertical line"}, "Close"},
    };
    for (const ChartTexts &t : table) {
        g_language = uint8_t(t.language);
        g_lcd_lang_valid = t.offered;
        page->language_changed();
        EXPECT_EQ(text("label_title"), QString::fromUtf8(t.title)) << t.language;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(text(kCaption[i]), QString::fromUtf8(t.captions[i])) << t.language << " " << i;
        EXPECT_EQ(text("Button_closetest"), QString::fromUtf8(t.close)) << t.language;
    }
}

// Writing the language word into the block and running one refresh is enough to switch the page to
// Russian, without calling language_changed directly.
TEST_F(TestChartTest, TheRefreshRetranslatesWhenTheBlockLanguageChanges)
{
    block().setU16(RamPara::LANGUAGE, 2);
    page->syncUpdate(1);
    EXPECT_EQ(text("label_red"), QStringLiteral("Тест 1"));
}

}  // namespace
