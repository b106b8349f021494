// The input crop page: add, change and delete crops through its form and
// the shared keypad; what it refuses; its refresh.
#include "source_pages_fixture.h"

#include "gui/my_lineedit.h"
#include "gui/picture/inputcut.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {

// Fixture for the crop page. Widgets are found by object name. Crops, window sources, the block
// snapshot and the hand-off counters come from SourcePagesTest's helpers, so each test seeds the
// table, settles, then opens the page.
class InputCutTest : public SourcePagesTest {
protected:
    InputCut *open()
    {
        page = PageFrame::open(g_inputcut, PageId::Option);
        return page;
    }
    QFrame *shown() { return list(page, "frame_source"); }
    void touchItem(int k) { in<QPushButton>(shown(), QString::number(k))->click(); }
    // Counts only buttons whose whole name is one digit from 0 to 5, so it sees at most the six
    // entries of one list page. Item 0, the input itself, is included: one crop gives 2.
    int items() { return shown()->findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^[0-5]$"))).size(); }
    QPushButton *button(const char *name) { return in<QPushButton>(page, QString::fromLatin1(name)); }
    My_lineEdit *field(char c) { return in<My_lineEdit>(page, QStringLiteral("lineEdit_%1").arg(QLatin1Char(c))); }
    QString nameLine() { return text(page, QStringLiteral("label_change_source")); }
    // Reads the frame's own hidden flag rather than isVisible, so the answer does not depend on
    // whether the page itself is on screen.
    bool formOpen() { return !in<QFrame>(page, QStringLiteral("frame_add"))->isHidden(); }
    QString fields()
    {
        return field('X')->text() + "," + field('Y')->text() + "," + field('W')->text() + "," + field('H')->text();
    }
    // Goes through the shared keypad, so the value lands only if the keypad and the page's confirm
    // step accept it. The setText calls further down skip that path and test the OK check alone.
    void type(char which, const std::string &digits) { typeOnKeypad(field(which), digits); }
    QString keypadTitle() { return g_numberkeyboard->findChild<QLabel *>(QStringLiteral("label"))->text(); }

    InputCut *page = nullptr;
};

TEST_F(InputCutTest, AddTakesTheLowestFreeCropNumberAndTheFirstFreeRecord)
{
    crop(0, 2, 1, 0, 0, 100, 10);
    crop(2, 2, 3, 0, 0, 300, 30);  // crop 2 was deleted; record 1 is free
    settle();
    open();
    EXPECT_EQ(page->sourceIndex(), 2);
    button("button_add")->click();
    ASSERT_TRUE(formOpen());
    // Crops 1 and 3 exist, so 2 is the lowest free crop number. A new crop starts out as the whole
    // 1920x1080 picture.
    EXPECT_EQ(nameLine(), QStringLiteral("Name:HDMI1-Crop-2"));
    EXPECT_EQ(fields(), QStringLiteral("0,0,1920,1080"));
    EXPECT_TRUE(button("button_delete")->isHidden());
    type('X', "16");
    type('W', "640");
    button("button_ok")->click();
    EXPECT_FALSE(formOpen());
    // Record 0 and record 2 are taken, so record 1 is the first free one. Its id word is 0x8000 |
    // (1 << 8) | 2, with crop number 2 stored as 1 in the high byte and input 2 in the low byte. Y
    // and H keep their defaults of 0 and 1080.
    EXPECT_EQ(cropWord(1), 0x8000 | (1 << 8) | 2);
    EXPECT_EQ(cropWord(1, RamPara::CROP_X), 16);
    EXPECT_EQ(cropWord(1, RamPara::CROP_Y), 0);
    EXPECT_EQ(cropWord(1, RamPara::CROP_W), 640);
    EXPECT_EQ(cropWord(1, RamPara::CROP_H), 1080);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    // The input plus crops 1, 2 and 3 make four items. The new crop sorts by crop number into
    // position 2, not by its record.
    EXPECT_EQ(items(), 4);
    EXPECT_EQ(text(shown(), QStringLiteral("size_2")), QStringLiteral("640x1080"));
    EXPECT_EQ(text(page, QStringLiteral("HDMI1_num")), QStringLiteral("(4)"));
}

// Page 0 holds the input and crops 1 to 5. So item 0 of page 1 is crop 6, kept in record 7 - 6 = 1
// with x = y = 6, 600 wide and 60 high.
TEST_F(InputCutTest, EditingAnItemOfTheSecondPageChangesThatCropOnly)
{
    // Seven crops of HDMI1 in reverse record order: crop n in record 7 - n.
    for (int n = 1; n <= 7; ++n)
        crop(7 - n, 2, n, uint16_t(n), uint16_t(n), uint16_t(100 * n), uint16_t(10 * n));
    settle();
    open();
    in<QPushButton>(shown(), QStringLiteral("Button_next"))->click();
    EXPECT_EQ(page->pageIndex(), 1);
    touchItem(0);
    EXPECT_EQ(page->cropPos(), 6);
    ASSERT_TRUE(formOpen());
    EXPECT_EQ(nameLine(), QStringLiteral("Name:HDMI1-Crop-6"));
    EXPECT_EQ(fields(), QStringLiteral("6,6,600,60"));
    EXPECT_FALSE(button("button_delete")->isHidden());
    type('H', "720");
    button("button_ok")->click();
    // Crop 6 of input 2 is stored as (6 - 1) << 8 | 2 under the 0x8000 flag, the same word the
    // helper wrote.
    EXPECT_EQ(cropWord(1), 0x8000 | (5 << 8) | 2);  // the id word kept
    EXPECT_EQ(cropWord(1, RamPara::CROP_H), 720);
    EXPECT_EQ(cropWord(1, RamPara::CROP_W), 600);
    // Record k holds crop 7 - k, whose height is 10 * (7 - k). Every record but 1 must keep it.
    for (int k : {0, 2, 3, 4, 5, 6})
        EXPECT_EQ(cropWord(k, RamPara::CROP_H), 10 * (7 - k)) << k;
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
}

TEST_F(InputCutTest, ValuesOutsideTheFieldAreRefusedAndNothingIsWritten)
{
    crop(0, 2, 1, 1, 2, 300, 200);
    settle();
    // A byte copy of the whole block. It lets each refused OK be checked for writing nothing at
    // all, not just nothing in the crop's own record.
    const RAM_PARA_BLOCK before = block();
    open();
    touchItem(1);
    // Typed on the keypad: the field keeps its value.
    type('W', "40000");
    EXPECT_EQ(field('W')->text(), QStringLiteral("300"));
    // On the keypad path W takes at most 32767: 32768 keeps the old 300, 32767 is taken.
    type('W', "32768");
    EXPECT_EQ(field('W')->text(), QStringLiteral("300"));
    type('W', "32767");
    EXPECT_EQ(field('W')->text(), QStringLiteral("32767"));
    // Whatever else reaches a field: OK writes nothing and the form stays.
    for (const char *bad : {"40000", "", "-1", "12a", "65536"}) {
        // setText skips the keypad. 40000 is refused here even though parseU16 accepts it, so the
        // page's OK applies its own limit. The W of 32767 typed above is never stored either,
        // because the snapshot still matches.
        field('X')->setText(QString::fromLatin1(bad));
        button("button_ok")->click();
        EXPECT_TRUE(formOpen()) << bad;
        EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0) << bad;
        EXPECT_EQ(ParaHandoff::changed().load(), 0) << bad;
        EXPECT_EQ(GuiHandoff::pending(), 0) << bad;
    }
}

TEST_F(InputCutTest, DeletingACropThatAWindowShowsPointsTheWindowAtItsInput)
{
    crop(0, 2, 1, 0, 0, 100, 10);
    crop(1, 2, 2, 0, 0, 200, 20);
    // Window 0 shows record 1 (crop 2) and window 1 shows record 0 (crop 1). Only window 0 should
    // change when crop 2 goes.
    setSource(0, 0x8000 | 1);
    setSource(1, 0x8000 | 0);
    settle();
    open();
    touchItem(2);
    button("button_delete")->click();
    EXPECT_FALSE(formOpen());
    // Deleting zeroes only the id word. Window 0 falls back to the plain input code 2, while
    // window 1's crop word is left as it was.
    EXPECT_EQ(cropWord(1), 0);
    EXPECT_EQ(cropWord(1, RamPara::CROP_W), 200);  // the rectangle stays
    EXPECT_EQ(sourceWord(0), 2);
    EXPECT_EQ(sourceWord(1), 0x8000 | 0);
    EXPECT_EQ(items(), 2);
    EXPECT_EQ(text(page, QStringLiteral("HDMI1_num")), QStringLiteral("(2)"));

    // A crop added later into that record is not the window's source.
    settle();
    // Crop number 2 and record 1 are both free again, so the add reuses that record. Window 0 must
    // still read 2, not the new crop's word.
    button("button_add")->click();
    EXPECT_EQ(nameLine(), QStringLiteral("Name:HDMI1-Crop-2"));
    button("button_ok")->click();
    EXPECT_EQ(cropWord(1), 0x8000 | (1 << 8) | 2);
    EXPECT_EQ(sourceWord(0), 2);
}

TEST_F(InputCutTest, AddOpensNoFormWhileNoRecordOrCropNumberIsFree)
{
    // The table has 40 records, 0 to 39. The crop helper numbers crop k of the filling input as k
    // + 1.
    struct {
        const char *name;
        int input;       // whose crops fill the table
        int crops;       // records used
        int addOn;       // input button (0 HDMI1 ... 5 EXT) the add is tried on
        bool opens;
    } cases[] = {
        {"all records used by another input", 3, 40, 0, false},
        {"all records used by the input", 2, 40, 0, false},
        {"one record left", 3, 39, 0, true},
    };
    for (auto c : cases) {
        clearCrops();
        for (int k = 0; k < c.crops; ++k)
            crop(k, c.input, k + 1, 0, 0, 10, 10);
        settle();
        const RAM_PARA_BLOCK before = block();
        open();
        in<QPushButton>(page, QString::number(c.addOn))->click();
        button("button_add")->click();
        EXPECT_EQ(formOpen(), c.opens) << c.name;
        if (c.opens) {
            button("button_ok")->click();
            // With records 0 to 38 used by input 3, only record 39 is free. HDMI1 has no crops
            // yet, so it gets crop 1, stored as 0 in the high byte: 0x8000 | 2.
            EXPECT_EQ(cropWord(39), 0x8000 | 2) << c.name;
        } else {
            EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0) << c.name;
        }
        // Closing and flushing deletes between cases makes the next open build a new page from the
        // refilled table.
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

TEST_F(InputCutTest, TheInputItselfClosesTheFormAndCancelStoresNothing)
{
    crop(0, 2, 1, 0, 0, 100, 10);
    settle();
    const RAM_PARA_BLOCK before = block();
    open();
    touchItem(1);
    ASSERT_TRUE(formOpen());
    // While the form is open, the add button is either hidden or not visible inside the list.
    EXPECT_TRUE(button("button_add")->isHidden() || !in<QPushButton>(shown(), QStringLiteral("button_add"))->isVisible());
    touchItem(0);
    EXPECT_FALSE(formOpen());
    touchItem(1);
    field('W')->setText(QStringLiteral("50"));
    button("button_cancel")->click();
    EXPECT_FALSE(formOpen());
    EXPECT_FALSE(in<QPushButton>(shown(), QStringLiteral("button_add"))->isHidden());
    // Another input closes the form as well.
    touchItem(1);
    // Input button 1 selects HDMI2, source index 3. Changing input closes an open form without
    // storing.
    in<QPushButton>(page, QStringLiteral("1"))->click();
    EXPECT_FALSE(formOpen());
    EXPECT_EQ(page->sourceIndex(), 3);
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
}

TEST_F(InputCutTest, KeypadTitlesFollowTheLanguageAndTheKeypadAnswersThisPageOnly)
{
    struct {
        int language;
        const char *w, *h, *caption;
    } cases[] = {{0, "宽", "高", "宽"}, {1, "W", "H", "W"}, {2, "W", "H", "Ширина"}, {3, "W", "H", "Rộng"},
                 {4, "寬", "H", "寬"}};
    crop(0, 2, 1, 0, 0, 100, 10);
    settle();
    open();
    touchItem(1);
    for (auto c : cases) {
        g_language = uint32_t(c.language);
        page->language_changed();
        EXPECT_EQ(text(page, QStringLiteral("label_W")), QString::fromUtf8(c.caption)) << c.language;
        for (char f : {'X', 'Y', 'W', 'H'}) {
            touch(field(f));
            const char *want = f == 'X' ? "X" : f == 'Y' ? "Y" : f == 'W' ? c.w : c.h;
            EXPECT_EQ(keypadTitle(), QString::fromUtf8(want)) << c.language << f;
            // Hidden after each field so the next touch opens it afresh with that field's title.
            g_numberkeyboard->hide();
        }
    }
    // An answer for a field of another page is not taken.
    My_lineEdit other;
    // g_lineedit points at a field of no page. confirmString must ignore it: field X keeps 0, and
    // the other field gets nothing.
    g_lineedit = &other;
    page->confirmString(QStringLiteral("77"));
    EXPECT_EQ(field('X')->text(), QStringLiteral("0"));
    EXPECT_EQ(other.text(), QString());
}

} // namespace
