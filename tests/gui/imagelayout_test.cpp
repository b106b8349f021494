// The window layout page: the strip and the edited window's fields as the
// record holds them, the on/off switch, the rectangle typed on the keypad
// (unsigned, never past the canvas), mirror and point-to-point, the quiet
// opening and refresh, and its texts.
#include "source_pages_fixture.h"

#include "gui/my_lineedit.h"
#include "gui/picture/imagelayout.h"
#include "gui/picture/inputchoose.h"
#include "gui/system/option.h"

#include <QComboBox>

namespace {

// Each test starts from a 1920 by 1080 canvas whose window 0 covers it whole. The settings menu is
// open, so open() builds the layout page the way the settings menu opens it.
class ImageLayoutTest : public SourcePagesTest {
protected:
    void SetUp() override
    {
        SourcePagesTest::SetUp();
        block().setU16(RamPara::LED_WIDTH, 1920);
        block().setU16(RamPara::LED_HEIGHT, 1080);
        // Window 0 fills the canvas exactly, so any x or y above 0 on it already reaches one past
        // the edge.
        rect(0, 0, 0, 1920, 1080);
        settle();
        g_page_focus = PageId::Option;
        PageFrame::open(g_option, PageId::MainWindow);
    }
    // Keeps the new page in `page`, which every lookup helper below searches. Loops that press
    // Back and call flushDeletes() get a fresh page from each call.
    ImageLayout *open()
    {
        page = PageFrame::open(g_imagelayout, PageId::Option);
        return page;
    }
    // Byte offset of a field in window w's record. w counts from 0: window 0 is shown as "image1".
    size_t at(int w, size_t field) { return RamPara::window(w) + field; }
    uint16_t word(int w, size_t field) { return block().u16(at(w, field)); }
    void setWord(int w, size_t field, uint16_t v) { block().setU16(at(w, field), v); }
    // Writes x, y, w and h in the same order that rectOf() reads them and that the typed-geometry
    // test indexes its field names.
    void rect(int w, uint16_t x, uint16_t y, uint16_t width, uint16_t height)
    {
        setWord(w, RamPara::WIN_X, x);
        setWord(w, RamPara::WIN_Y, y);
        setWord(w, RamPara::WIN_W, width);
        setWord(w, RamPara::WIN_H, height);
    }
    std::vector<uint16_t> rectOf(int w)
    {
        return {word(w, RamPara::WIN_X), word(w, RamPara::WIN_Y), word(w, RamPara::WIN_W), word(w, RamPara::WIN_H)};
    }
    QString label(const char *name) { return page->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    My_lineEdit *field(const char *name) { return page->findChild<My_lineEdit *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) { return page->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QComboBox *p2p() { return page->findChild<QComboBox *>(QStringLiteral("comboBox_P2P")); }
    // Looked up afresh on each call because a refresh may rebuild the strip. The refresh test
    // compares this pointer before and after.
    QFrame *strip() { return list(page, "image_frame"); }
    QString tileText(int w) { return text(strip(), QStringLiteral("win_label_%1").arg(w)); }
    // Tiles are named by the window's zero-based number.
    void selectWindow(int w) { in<QPushButton>(strip(), QString::number(w))->click(); }
    // The icon a button shows is read from its "png" property, not from the painted image.
    QString png(QWidget *w) { return w->property("png").toString(); }
    // The keypad's OK for `name` with `typed` (as the keypad delivers it).
    void confirm(const char *name, const QString &typed)
    {
        // The page acts only on a confirmation whose g_lineedit is one of its own fields. A
        // foreign or null pointer writes and queues nothing, as a later test checks.
        g_lineedit = field(name);
        page->confirmString(typed);
    }

    ImageLayout *page = nullptr;
};

// Window 0 is edited first, and its state reads on though its on word is 0. The state button stays
// hidden for it. The select frame is 3 px wider on each side than a tile: tile 0 sits at x 20 and
// is 120 wide, so the frame is at 17 and 126 wide.
TEST_F(ImageLayoutTest, OpeningEditsWindowOneWhichCountsAsOnEvenWithItsOnWordZero)
{
    setWord(0, RamPara::WIN_ON, 0);
    setWord(2, RamPara::WIN_ON, 1);
    setWord(2, RamPara::WIN_SOURCE, 5);
    settle();
    open();
    EXPECT_EQ(page->curImage(), 0);
    EXPECT_EQ(page->curState(), 1);
    EXPECT_FALSE(button("button_state")->isVisibleTo(page));
    EXPECT_EQ(label("image_state"), "Image state:ON");
    EXPECT_EQ(label("image_name"), "Name:image1");
    EXPECT_EQ(label("image_source"), "Source:HDMI1");
    EXPECT_EQ(in<QFrame>(strip(), QStringLiteral("select_frame"))->geometry(), QRect(17, 0, 126, 96));
    // Window 0 shows a source despite its on word of 0. Window 2, with on word 1 and source 5,
    // shows HDMI4. The rest read "Close". Tile w sits at x 130*w+20, so tile 5 is at 670.
    const QString expected[6] = {"HDMI1", "Close", "HDMI4", "Close", "Close", "Close"};
    for (int w = 0; w < 6; ++w) {
        EXPECT_EQ(tileText(w), expected[w]) << w;
        EXPECT_EQ(in<QPushButton>(strip(), QString::number(w))->geometry(), QRect(130 * w + 20, 3, 120, 90)) << w;
    }
    EXPECT_EQ(field("lineEdit_W")->text(), "1920");
    EXPECT_EQ(field("lineEdit_H")->text(), "1080");
}

// Bit 8 of the flags word is set and the mode is 8, which is entry 2 in the point-to-point table
// below. The hot backup index 4 selects combo entry 4.
TEST_F(ImageLayoutTest, OpeningWithPointToPointOnWritesNothingAndShowsTheEntry)
{
    setWord(0, RamPara::WIN_FLAGS, 0x0103);
    setWord(0, RamPara::WIN_DBD_MODE, 8);
    setWord(0, RamPara::WIN_BACKUP, 4);
    settle();
    const RAM_PARA_BLOCK before = block();
    open();
    page->language_changed();  // a later refill (language change, return) is just as quiet
    page->returnedFrom(PageId::InputChoose);
    // Flushing first means any write the opening or the refills had queued would have landed
    // before the comparison.
    GuiHandoff::flush();
    // The whole block is compared, so a write that left a field's value unchanged would still show
    // up through changed() or pending().
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(p2p()->currentIndex(), 2);
    EXPECT_EQ(page->findChild<QComboBox *>(QStringLiteral("comboBox"))->currentIndex(), 4);
}

TEST_F(ImageLayoutTest, TheStripAndTheStateEachTestTheOnWordTheirOwnWay)
{
    // The strip shows a source only for an on word of exactly 1; the edited
    // window's state reads on for any non-zero word.
    setWord(1, RamPara::WIN_ON, 0x0101);
    setWord(1, RamPara::WIN_SOURCE, 4);
    settle();
    open();
    EXPECT_EQ(tileText(1), "Close");
    selectWindow(1);
    EXPECT_EQ(page->curImage(), 1);
    EXPECT_EQ(page->curState(), 1);
    EXPECT_EQ(label("image_state"), "Image state:ON");
    EXPECT_EQ(label("image_source"), "Source:HDMI3");
    EXPECT_TRUE(button("button_state")->isVisibleTo(page));
    EXPECT_EQ(png(button("button_state")), ":/png/button_on.png");
    EXPECT_EQ(in<QFrame>(strip(), QStringLiteral("select_frame"))->geometry(), QRect(147, 0, 126, 96));
}

TEST_F(ImageLayoutTest, ACropSourcedWindowShowsItsCropsInputName)
{
    // A source word with 0x8000 set names a crop by its number. The crop's input code picks the
    // name shown: crop 7 is on input code 3, which reads HDMI2.
    crop(7, 3, 2, 0, 0, 100, 100);
    setWord(3, RamPara::WIN_ON, 1);
    setWord(3, RamPara::WIN_SOURCE, 0x8000 | 7);
    setWord(4, RamPara::WIN_ON, 1);
    setWord(4, RamPara::WIN_SOURCE, 6);  // no input of that code
    crop(8, 7, 1, 0, 0, 100, 100);        // a crop of input code 7
    setWord(5, RamPara::WIN_ON, 1);
    setWord(5, RamPara::WIN_SOURCE, 0x8000 | 8);
    settle();
    open();
    EXPECT_EQ(tileText(3), "HDMI2");
    // An unnamed code shows an empty text rather than "Close", both for a direct source and for a
    // crop of such a code.
    EXPECT_EQ(tileText(4), "");
    EXPECT_EQ(tileText(5), "");
    selectWindow(3);
    EXPECT_EQ(label("image_source"), "Source:HDMI2");
    selectWindow(4);
    EXPECT_EQ(label("image_source"), "Source:");
    selectWindow(5);
    EXPECT_EQ(label("image_source"), "Source:");
}

// Switching writes only the low byte and keeps the high byte 0x02. Switching off leaves the word
// at 0x0200, yet one change is still raised.
TEST_F(ImageLayoutTest, SwitchingAWindowOnAndOffSetsTheLowByteAndTheTileText)
{
    setWord(2, RamPara::WIN_ON, 0x0200);  // high byte is not the page's
    setWord(2, RamPara::WIN_SOURCE, 1);
    settle();
    open();
    selectWindow(2);
    EXPECT_EQ(page->curState(), 1);  // non-zero word: on
    button("button_state")->click();
    EXPECT_EQ(word(2, RamPara::WIN_ON), 0x0200);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(tileText(2), "Close");
    EXPECT_EQ(label("image_state"), "Image state:OFF");
    EXPECT_EQ(png(button("button_state")), ":/png/button_off.png");
    ParaHandoff::changed() = 0;
    button("button_state")->click();
    EXPECT_EQ(word(2, RamPara::WIN_ON), 0x0201);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(tileText(2), "DVI");
    EXPECT_EQ(label("image_state"), "Image state:ON");
}

// Each entry is checked against its own pair only: x+w against the width, y+h against the height.
// For example, "w one past" has x 100 and w 1821, giving 1921 > 1920, so it is refused. In the
// wrap case, 65535 + 1 would be 0 in 16 bits, but it is refused, so the sum does not wrap. 65535
// is taken as a width, so the value is not read as signed.
TEST_F(ImageLayoutTest, TypedGeometryIsUnsignedAndNeverReachesPastTheCanvas)
{
    struct Case {
        const char *name;
        uint16_t canvasW, canvasH;
        std::vector<uint16_t> start;  // x, y, w, h
        const char *field;
        const char *typed;
        bool taken;
    } cases[] = {
        {"x 0 with full width", 1920, 1080, {5, 0, 1920, 1080}, "lineEdit_X", "0", true},
        {"x 1 with full width", 1920, 1080, {0, 0, 1920, 1080}, "lineEdit_X", "1", false},
        {"x + w equal to the width", 1920, 1080, {0, 0, 1000, 1080}, "lineEdit_X", "920", true},
        {"w 0", 1920, 1080, {0, 0, 1920, 1080}, "lineEdit_W", "0", true},
        {"w one past", 1920, 1080, {100, 0, 800, 1080}, "lineEdit_W", "1821", false},
        {"y against the height", 1920, 1080, {0, 0, 1000, 1000}, "lineEdit_Y", "81", false},
        {"y within the height", 1920, 1080, {0, 0, 1920, 1000}, "lineEdit_Y", "80", true},
        {"h against the height, not the width", 1920, 1080, {0, 100, 1000, 500}, "lineEdit_H", "1000", false},
        {"h within a tall canvas's height", 1080, 1920, {0, 100, 1000, 500}, "lineEdit_H", "1800", true},
        {"x against the width, not the height", 1080, 1920, {0, 0, 1000, 100}, "lineEdit_X", "81", false},
        // A window left larger than the canvas (the canvas shrank) is mended
        // one field at a time: each entry is checked with its own pair only.
        {"w with the height pair past the canvas", 1920, 1080, {0, 0, 3840, 2160}, "lineEdit_W", "1920", true},
        {"h with the width pair past the canvas", 1920, 1080, {0, 0, 3840, 2160}, "lineEdit_H", "1080", true},
        {"y with the width pair past the canvas", 1920, 1080, {100, 50, 3840, 1000}, "lineEdit_Y", "80", true},
        {"x with the height pair past, its own pair too far", 1920, 1080, {0, 0, 1920, 2160}, "lineEdit_X", "1", false},
        {"a width above 32767", 65535, 1080, {0, 0, 1920, 1080}, "lineEdit_W", "65535", true},
        {"above 16 bits", 65535, 65535, {0, 0, 1920, 1080}, "lineEdit_W", "65536", false},
        {"wraps to a small sum in 16 bits", 1920, 1080, {65535, 0, 0, 1080}, "lineEdit_W", "1", false},
        {"negative", 1920, 1080, {0, 0, 1920, 1080}, "lineEdit_X", "-1", false},
        {"not a number", 1920, 1080, {0, 0, 1920, 1080}, "lineEdit_X", "1a", false},
        {"empty", 1920, 1080, {0, 0, 1920, 1080}, "lineEdit_X", "", false},
    };
    const char *const names[4] = {"lineEdit_X", "lineEdit_Y", "lineEdit_W", "lineEdit_H"};
    for (const Case &c : cases) {
        block().setU16(RamPara::LED_WIDTH, c.canvasW);
        block().setU16(RamPara::LED_HEIGHT, c.canvasH);
        rect(0, c.start[0], c.start[1], c.start[2], c.start[3]);
        settle();
        open();
        // The expected rectangle is the start rectangle with only the typed field replaced, and
        // only when the entry is taken. A refused entry must therefore put the stored value back
        // into its field.
        std::vector<uint16_t> want = c.start;
        int f = 0;
        // Finds the position of the typed field among x, y, w, h, so that `want` is patched at the
        // same index rectOf() uses.
        while (std::strcmp(names[f], c.field) != 0)
            ++f;
        if (c.taken)
            want[size_t(f)] = uint16_t(QString::fromLatin1(c.typed).toUInt());
        confirm(c.field, QString::fromLatin1(c.typed));
        EXPECT_EQ(rectOf(0), want) << c.name;
        // A taken entry raises exactly one change. A refused one raises none.
        EXPECT_EQ(ParaHandoff::changed().load(), c.taken ? 1 : 0) << c.name;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(field(names[k])->text(), QString::number(want[size_t(k)])) << c.name << " " << names[k];
        // The page is closed and deleted so the next case reopens it against its own canvas size.
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

TEST_F(ImageLayoutTest, TheKeypadOpensWithTheFieldsLetterAndItsOkReachesTheRecord)
{
    open();
    selectWindow(2);
    setWord(2, RamPara::WIN_ON, 1);
    rect(2, 0, 0, 100, 100);
    // The record of window 2 is changed after it was selected, so the page is refreshed by hand
    // before typing. 980 + 100 = 1080 fits the height. Window 0 must stay as it was.
    page->image_para_update();
    typeOnKeypad(field("lineEdit_Y"), "980");
    EXPECT_EQ(rectOf(2), (std::vector<uint16_t>{0, 980, 100, 100}));
    EXPECT_EQ(rectOf(0), (std::vector<uint16_t>{0, 0, 1920, 1080}));
    touch(field("lineEdit_H"));
    // The keypad's label carries the letter of the touched field.
    EXPECT_EQ(g_numberkeyboard->findChild<QLabel *>(QStringLiteral("label"))->text(), "H");
    g_numberkeyboard->hide();
}

// Neither a same-named field of another widget nor a null g_lineedit reaches the record.
TEST_F(ImageLayoutTest, AConfirmationForAnotherPagesFieldIsIgnored)
{
    open();
    // The crop page's field bears the same name.
    QWidget other;
    My_lineEdit foreign(&other);
    foreign.setObjectName(QStringLiteral("lineEdit_X"));
    g_lineedit = &foreign;
    page->confirmString(QStringLiteral("0"));
    g_lineedit = nullptr;
    page->confirmString(QStringLiteral("0"));
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(GuiHandoff::pending(), 0);
}

TEST_F(ImageLayoutTest, TheHiddenOkWritesTheFieldsOnlyWhenTheyFitTheCanvas)
{
    open();
    // x 1 with the stored width 1920 gives 1921, one past the 1920 canvas. OK writes nothing and
    // stays lit in #4777FF.
    field("lineEdit_X")->setText(QStringLiteral("1"));  // 1 + 1920 is one past
    button("Button_ok")->click();
    EXPECT_EQ(rectOf(0), (std::vector<uint16_t>{0, 0, 1920, 1080}));
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_TRUE(button("Button_ok")->styleSheet().contains("#4777FF"));
    EXPECT_FALSE(button("Button_cancel")->styleSheet().contains("#4777FF"));

    // With w 1919 the sum is exactly 1920, so both fields land under a single change.
    field("lineEdit_W")->setText(QStringLiteral("1919"));
    button("Button_ok")->click();
    EXPECT_EQ(rectOf(0), (std::vector<uint16_t>{1, 0, 1919, 1080}));
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    button("Button_cancel")->click();
    EXPECT_TRUE(button("Button_cancel")->styleSheet().contains("#4777FF"));
    EXPECT_FALSE(button("Button_ok")->styleSheet().contains("#4777FF"));
    EXPECT_FALSE(button("Button_ok")->isVisibleTo(page));
}

// Clicking the lit mirror1 writes and queues nothing. mirror3 writes low byte 2 into 0x0300,
// giving 0x0302, and the high byte stays.
TEST_F(ImageLayoutTest, MirrorButtonsWriteTheLowByteOnceAndLightTheirIcon)
{
    open();
    EXPECT_EQ(png(button("mirror1")), ":/png/mirror1_on.png");
    EXPECT_EQ(png(button("mirror3")), ":/png/mirror3_off.png");
    button("mirror1")->click();  // already lit
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    setWord(0, RamPara::WIN_MIRROR, 0x0300);  // a high byte that is not the page's
    button("mirror3")->click();
    EXPECT_EQ(word(0, RamPara::WIN_MIRROR), 0x0302);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(png(button("mirror1")), ":/png/mirror1_off.png");
    EXPECT_EQ(png(button("mirror3")), ":/png/mirror3_on.png");
    // The low byte decides whether the mode is in force already.
    ParaHandoff::changed() = 0;
    button("mirror3")->click();
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    // A word outside 0..3 (0x0302 as a whole) leaves the buttons as they are.
    page->image_para_update();
    EXPECT_EQ(png(button("mirror3")), ":/png/mirror3_on.png");
    page->mirror_select(7);
    EXPECT_EQ(png(button("mirror3")), ":/png/mirror3_on.png");
    EXPECT_EQ(png(button("mirror2")), ":/png/mirror2_off.png");
}

// Entry 0 clears bit 8 of the flags and keeps the mode. Entries 1, 2 and 3 set bit 8 with mode 0,
// 8 and 9. An entry already in force writes nothing: with flags 0x0006 and bit 8 clear, "off"
// holds already.
TEST_F(ImageLayoutTest, PointToPointEntriesFollowTheEncoding)
{
    struct Case {
        uint16_t flags, mode;
        int entry;
        uint16_t wantFlags, wantMode;
        bool written;
    } cases[] = {
        {0x0105, 8, 0, 0x0005, 8, true},   // off clears bit 8 only, the mode stays
        {0x0004, 8, 1, 0x0104, 0, true},
        {0x0000, 0, 2, 0x0100, 8, true},
        {0x0100, 8, 3, 0x0100, 9, true},
        {0x0100, 9, 3, 0x0100, 9, false},  // already in force
        {0x0006, 3, 0, 0x0006, 3, false},
    };
    for (const Case &c : cases) {
        setWord(0, RamPara::WIN_FLAGS, c.flags);
        setWord(0, RamPara::WIN_DBD_MODE, c.mode);
        settle();
        open();
        page->on_comboBox_P2P_currentIndexChanged(c.entry);
        EXPECT_EQ(word(0, RamPara::WIN_FLAGS), c.wantFlags) << c.flags << "/" << c.entry;
        EXPECT_EQ(word(0, RamPara::WIN_DBD_MODE), c.wantMode) << c.flags << "/" << c.entry;
        EXPECT_EQ(ParaHandoff::changed().load(), c.written ? 1 : 0) << c.flags << "/" << c.entry;
        page->on_Button_back_clicked();
        flushDeletes();
    }
    // Shown from the record; an unknown mode keeps the entry shown.
    EXPECT_EQ(ImageLayout::p2pEntry(0x0100, 0), 1);
    EXPECT_EQ(ImageLayout::p2pEntry(0x00FF, 9), 0);
    EXPECT_EQ(ImageLayout::p2pEntry(0x0100, 5), -1);
}

TEST_F(ImageLayoutTest, TheHotBackupIndexIsStoredWithoutRaisingAChange)
{
    open();
    page->findChild<QComboBox *>(QStringLiteral("comboBox"))->setCurrentIndex(5);
    // The index is stored as a byte of the window's record, and no change is raised for it.
    EXPECT_EQ(block().u8(at(0, RamPara::WIN_BACKUP)), 5);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
}

TEST_F(ImageLayoutTest, RefreshRebuildsTheStripOnlyForOnOrSourceChanges)
{
    open();
    g_page_focus = PageId::ImageLayout;
    QFrame *first = strip();
    // A rectangle change: the fields follow, the strip stays.
    rect(0, 0, 0, 960, 540);
    page->syncUpdate(0);
    EXPECT_EQ(strip(), first);
    EXPECT_EQ(field("lineEdit_W")->text(), "960");
    settle();
    // Another writer switches window 5 on with HDMI4.
    setWord(4, RamPara::WIN_ON, 1);
    setWord(4, RamPara::WIN_SOURCE, 5);
    page->syncUpdate(0);
    EXPECT_NE(strip(), first);
    EXPECT_EQ(tileText(4), "HDMI4");
}

// While another holder keeps the block, each page write returns at once and adds one pending
// write. Leaving the scope releases the block, and flush() lands both.
TEST_F(ImageLayoutTest, WritesWhileTheBlockIsHeldElsewhereReturnAtOnceAndLandAfterwards)
{
    open();
    {
        BlockHeldElsewhere held;
        confirm("lineEdit_W", QStringLiteral("1000"));
        EXPECT_EQ(GuiHandoff::pending(), 1);
        button("mirror2")->click();
        EXPECT_EQ(GuiHandoff::pending(), 2);
    }
    GuiHandoff::flush();
    EXPECT_EQ(rectOf(0), (std::vector<uint16_t>{0, 0, 1000, 1080}));
    EXPECT_EQ(block().u8(at(0, RamPara::WIN_MIRROR)), 1);
}

TEST_F(ImageLayoutTest, BackReturnsToTheSettingsMenu)
{
    open();
    page->on_Button_back_clicked();
    flushDeletes();
    EXPECT_EQ(g_imagelayout, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::Option);
}

TEST_F(ImageLayoutTest, TheSourceButtonOpensTheSourcePageAndItsBackComesHere)
{
    open();
    // The source page opens in front of this one and becomes the focus.
    button("Button_source_select")->click();
    ASSERT_NE(g_inputchoose, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::InputChoose);
    // The source page switches window 2 on with DVI meanwhile.
    setWord(1, RamPara::WIN_ON, 1);
    setWord(1, RamPara::WIN_SOURCE, 1);
    g_inputchoose->on_Button_back_clicked();
    flushDeletes();
    EXPECT_EQ(g_page_focus.load(), PageId::ImageLayout);
    EXPECT_EQ(tileText(1), "DVI");
}

// 0x1F offers all five languages. 0x1B clears bit 2, so language 2 falls back to the English
// texts. The point-to-point list keeps its four entries in every language.
TEST_F(ImageLayoutTest, TextsInEveryLanguageAndEnglishWhenTheLanguageIsNotOffered)
{
    struct Case {
        int language;
        int valid;
        const char *title, *state, *name, *off, *p2p0;
    } cases[] = {
        {0, 0x1F, "画面布局", "画面状态:开启", "名称:画面1", "未开启", "点对点关闭"},
        {1, 0x1F, "Screen layout", "Image state:ON", "Name:image1", "Close", "OFF"},
        {2, 0x1F, "Расположение", "Состояние:Вкл", "Название:Канал1", "Откл", "Откл"},
        {3, 0x1F, "Bố cục màn hình", "Trạng thái:Mở", "Tên:Hình ảnh1", "Đóng", "Đóng"},
        {4, 0x1F, "畫麵佈局", "畫麵狀態:開啟", "名稱:畫麵1", "未開啟", "點對點關閉"},
        {2, 0x1B, "Screen layout", "Image state:ON", "Name:image1", "Close", "OFF"},
    };
    for (const Case &c : cases) {
        g_language = c.language;
        g_lcd_lang_valid = c.valid;
        open();
        EXPECT_EQ(label("label_title"), QString::fromUtf8(c.title)) << c.language;
        EXPECT_EQ(label("image_state"), QString::fromUtf8(c.state)) << c.language;
        EXPECT_EQ(label("image_name"), QString::fromUtf8(c.name)) << c.language;
        EXPECT_EQ(tileText(1), QString::fromUtf8(c.off)) << c.language;
        EXPECT_EQ(p2p()->itemText(0), QString::fromUtf8(c.p2p0)) << c.language;
        EXPECT_EQ(p2p()->count(), 4);
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

TEST_F(ImageLayoutTest, AWindowNameFromTheNameFileIsCutWithAnEllipsis)
{
    // The name file's id 1 is the window at zero-based index 1. Window 0 keeps its default name.
    writeAlias(R"({"namelist":{"win":[{"id":1,"valid":"on","name":"<b>Left</b> side of the stage"}]}})");
    open();
    EXPECT_EQ(label("image_name"), "Name:image1");
    selectWindow(1);
    const QString shown = label("image_name");
    // Markup in the name appears as text. The part after the five characters of "Name:" is cut to
    // 60 px in the label's font and ends with an ellipsis.
    ASSERT_TRUE(shown.startsWith("Name:<b")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    QLabel *l = page->findChild<QLabel *>(QStringLiteral("image_name"));
    EXPECT_LE(l->fontMetrics().horizontalAdvance(shown.mid(5)), 60);
}

} // namespace
