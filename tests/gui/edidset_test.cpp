// The custom EDID page: the triple of each input shown, edited and saved;
// what it refuses; its refresh.
#include "gui_fixture.h"

#include "core/ram_para_defaults.h"
#include "gui/my_lineedit.h"
#include "gui/picture/inputchoose.h"
#include "gui/system/edidset.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// Fixture for the custom EDID page; each test starts from the default parameter block and a zero
// change count.
class EdidSetTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The defaults go into the live block before settle() copies it, so the shadow and the
        // block start out equal.
        ram_para_apply_defaults(block());
        settle();
    }
    // Makes the current block the baseline: the shadow matches the live block and the change
    // counter is zero. Tests that then expect changed() to be 0 or 1 count only their own saves.
    void settle()
    {
        model->ram_para_shadow = model->ram_para;
        ParaHandoff::changed() = 0;
    }
    EDIDset *open()
    {
        // Opens the page with the input-choose page as the one to go back to;
        // BackReturnsToTheSourcePageWithItsListRebuilt relies on this.
        page = PageFrame::open(g_edidset, PageId::InputChoose);
        return page;
    }
    QFrame *summary()
    {
        // Deferred deletions are run first so that a summary frame queued for deletion is not
        // picked. Returns the first visible direct-child frame_source, or nullptr; the helpers
        // below dereference it unchecked.
        flushDeletes();
        for (QFrame *f : page->findChildren<QFrame *>(QStringLiteral("frame_source"), Qt::FindDirectChildrenOnly))
            if (!f->isHidden())
                return f;
        return nullptr;
    }
    QString summaryText(const char *name) { return summary()->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    QString summaryIcon() { return summary()->findChild<QLabel *>(QStringLiteral("source_icon"))->property("png").toString(); }
    // Column buttons are named by their index, "0" to "5".
    void column(int k) { page->findChild<QPushButton *>(QString::number(k))->click(); }
    void openBox() { summary()->findChild<QPushButton *>(QStringLiteral("source_button"))->click(); }
    bool boxOpen() { return !page->findChild<QFrame *>(QStringLiteral("frame_add"))->isHidden(); }
    QPushButton *button(const char *name) { return page->findChild<QPushButton *>(QString::fromLatin1(name)); }
    My_lineEdit *field(const char *name) { return page->findChild<My_lineEdit *>(QString::fromLatin1(name)); }
    QString label(const char *name) { return page->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    void type(const char *which, const std::string &digits) { typeOnKeypad(field(which), digits); }
    std::vector<uint8_t> tripleBytes(int input)
    {
        // Six bytes from the input's request offset: width, height and rate as little-endian u16s.
        // For example, 1280x720@60 is 00 05 D0 02 3C 00.
        const size_t r = RamPara::edidRequest(input);
        return std::vector<uint8_t>(block().bytes + r, block().bytes + r + 6);
    }

    EDIDset *page = nullptr;
};

TEST_F(EdidSetTest, EachColumnShowsItsInputsStoredTriple)
{
    open();
    // The page opens on input 2, which is column 0.
    EXPECT_EQ(page->currentInput(), 2);
    struct {
        int column;
        int input;
        const char *name, *timing, *icon;
    } cases[] = {
        {0, 2, "HDMI1", "1920x1080@60Hz", ":/png/HDMI.png"}, {1, 3, "HDMI2", "1920x1080@60Hz", ":/png/HDMI.png"},
        {2, 4, "HDMI3", "3840x2160@60Hz", ":/png/HDMI.png"}, {3, 5, "HDMI4", "3840x2160@60Hz", ":/png/HDMI.png"},
        {4, 1, "DVI", "1920x1080@60Hz", ":/png/DVI.png"},    {5, 0, "EXT", "1920x1080@60Hz", ":/png/HDMI.png"},
    };
    for (auto c : cases) {
        // Column 0 is already chosen when the page opens, so it is not clicked.
        if (c.column > 0)
            column(c.column);
        EXPECT_EQ(page->currentInput(), c.input) << c.name;
        EXPECT_EQ(summaryText("source_name"), QString::fromLatin1(c.name));
        EXPECT_EQ(summaryText("source_timing"), QString::fromLatin1(c.timing));
        EXPECT_EQ(summaryIcon(), QString::fromLatin1(c.icon)) << c.name;
        // The mark moves 130 pixels per column; column 3 gives x = 20 + 390 = 410.
        EXPECT_EQ(page->findChild<QFrame *>(QStringLiteral("mark_frame"))->geometry(),
                  QRect(20 + 130 * c.column, 68, 120, 85));
    }
}

TEST_F(EdidSetTest, SavingStoresTheTripleAndTheSummaryShowsIt)
{
    open();
    column(1);  // HDMI2
    openBox();
    ASSERT_TRUE(boxOpen());
    EXPECT_EQ(label("label_edid_source"), QStringLiteral("EDID source:HDMI2"));
    EXPECT_EQ(field("lineEdit_W")->text(), QStringLiteral("1920"));
    EXPECT_EQ(label("label_rate"), QStringLiteral("60"));
    type("lineEdit_W", "1280");
    type("lineEdit_H", "720");
    button("button_ok")->click();
    // OK closes the box only after the triple is stored.
    EXPECT_FALSE(boxOpen());
    // Input 3's triple lies at 914..919.
    EXPECT_EQ(tripleBytes(3), (std::vector<uint8_t>{0x00, 0x05, 0xD0, 0x02, 0x3C, 0x00}));
    // One save adds one change.
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(summaryText("source_timing"), QStringLiteral("1280x720@60Hz"));
    // The other inputs keep their defaults: 1920 wide for inputs 0 to 2, and 3840 for inputs 4 and
    // 5 (HDMI3 and HDMI4).
    for (int i : {0, 1, 2, 4, 5})
        EXPECT_EQ(block().u16(RamPara::edidRequest(i)), i >= 4 ? 3840 : 1920) << i;
}

TEST_F(EdidSetTest, ASizeOfZeroOrPastTheFieldIsRefusedAndNothingIsStored)
{
    open();
    openBox();
    // The keypad refuses 40000 and 0, so the field keeps 1920.
    type("lineEdit_W", "40000");
    EXPECT_EQ(field("lineEdit_W")->text(), QStringLiteral("1920"));
    type("lineEdit_W", "0");
    EXPECT_EQ(field("lineEdit_W")->text(), QStringLiteral("1920"));
    const RAM_PARA_BLOCK before = block();
    struct {
        const char *w, *h;
    } cases[] = {{"0", "720"}, {"40000", "720"}, {"1280", "0"}, {"1280", "32768"}, {"", "720"}, {"-1280", "720"}};
    for (auto c : cases) {
        field("lineEdit_W")->setText(QString::fromLatin1(c.w));
        field("lineEdit_H")->setText(QString::fromLatin1(c.h));
        button("button_ok")->click();
        EXPECT_TRUE(boxOpen()) << c.w << "x" << c.h;
        EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0) << c.w << "x" << c.h;
        EXPECT_EQ(GuiHandoff::pending(), 0);
        EXPECT_EQ(ParaHandoff::changed().load(), 0);
    }
    // 32767 by 1 is accepted, which shows both limits. It is stored for input 2 because column 0
    // is still chosen.
    field("lineEdit_W")->setText(QStringLiteral("32767"));
    field("lineEdit_H")->setText(QStringLiteral("1"));
    button("button_ok")->click();
    EXPECT_EQ(block().u16(RamPara::edidRequest(2)), 32767);
    EXPECT_EQ(block().u16(RamPara::edidRequest(2) + 2), 1);
}

TEST_F(EdidSetTest, TheArrowsToggleThirtyAndSixtyAndAnyOtherRateIsKeptUntilThen)
{
    // Offset +4 is the rate: input 2 gets 30 and input 3 gets 50, neither of them the default.
    block().setU16(RamPara::edidRequest(2) + 4, 30);
    block().setU16(RamPara::edidRequest(3) + 4, 50);
    settle();
    open();
    openBox();
    EXPECT_EQ(label("label_rate"), QStringLiteral("30"));
    button("Button_left")->click();
    EXPECT_EQ(label("label_rate"), QStringLiteral("60"));
    button("Button_right")->click();
    EXPECT_EQ(label("label_rate"), QStringLiteral("30"));
    // From 30, right goes to 60. A third click is made before OK to show that the last toggle is
    // the one saved.
    button("Button_right")->click();
    button("button_ok")->click();
    EXPECT_EQ(block().u16(RamPara::edidRequest(2) + 4), 60);

    column(1);
    openBox();
    EXPECT_EQ(label("label_rate"), QStringLiteral("50"));
    // A rate of 50 survives a save made without touching the arrows.
    button("button_ok")->click();
    EXPECT_EQ(block().u16(RamPara::edidRequest(3) + 4), 50);
    openBox();
    // From 50, left gives 30, because an arrow maps any rate other than 30 onto the 30/60 pair.
    button("Button_left")->click();
    EXPECT_EQ(label("label_rate"), QStringLiteral("30"));
}

TEST_F(EdidSetTest, CancelDeleteAndAnotherInputCloseTheBoxStoringNothing)
{
    open();
    const RAM_PARA_BLOCK before = block();
    // "column" is not a button name; it stands for choosing another input, as handled below.
    for (const char *leave : {"button_cancel", "button_delete", "column"}) {
        openBox();
        ASSERT_TRUE(boxOpen()) << leave;
        EXPECT_FALSE(button("button_delete")->isHidden());
        // An edit and a rate change are made before leaving, so the unchanged block shows that
        // both were dropped.
        field("lineEdit_W")->setText(QStringLiteral("800"));
        button("Button_left")->click();
        if (std::string(leave) == "column")
            column(2);
        else
            button(leave)->click();
        EXPECT_FALSE(boxOpen()) << leave;
        // Closing the box also hides OK.
        EXPECT_TRUE(button("button_ok")->isHidden()) << leave;
    }
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
}

TEST_F(EdidSetTest, CaptionsAndKeypadTitlesFollowTheLanguage)
{
    // Languages 2 and 3 localise the captions, but the keypad titles stay "W" and "H".
    struct {
        int language;
        const char *w, *h, *keyW, *keyH, *save;
    } cases[] = {{0, "宽", "高", "宽", "高", "保存"},           {1, "W", "H", "W", "H", "SAVE"},
                 {2, "Ширина", "Высота", "W", "H", "Сохранить"}, {3, "Rộng", "Cao", "W", "H", "lưu"},
                 {4, "寬", "高", "寬", "高", "保存"}};
    open();
    openBox();
    for (auto c : cases) {
        g_language = uint32_t(c.language);
        // Changing g_language alone does nothing; language_changed() re-reads it.
        page->language_changed();
        EXPECT_EQ(label("label_W"), QString::fromUtf8(c.w)) << c.language;
        EXPECT_EQ(label("label_H"), QString::fromUtf8(c.h)) << c.language;
        EXPECT_EQ(button("button_ok")->text(), QString::fromUtf8(c.save)) << c.language;
        for (const char *f : {"lineEdit_W", "lineEdit_H"}) {
            touch(field(f));
            EXPECT_EQ(g_numberkeyboard->findChild<QLabel *>(QStringLiteral("label"))->text(),
                      QString::fromUtf8(f[9] == 'W' ? c.keyW : c.keyH))
                << c.language << f;
            // The keypad is hidden so that the next touch opens it afresh.
            g_numberkeyboard->hide();
        }
    }
}

TEST_F(EdidSetTest, ATripleChangedElsewhereShowsAtTheNextRefresh)
{
    open();
    // The block is written directly, without settle(), as another part of the program would write
    // it.
    block().setU16(RamPara::edidRequest(2), 1024);
    block().setU16(RamPara::edidRequest(2) + 2, 768);
    block().setU16(RamPara::edidRequest(2) + 4, 75);
    // syncUpdate re-reads the stored triple into the summary.
    page->syncUpdate(1);
    EXPECT_EQ(summaryText("source_timing"), QStringLiteral("1024x768@75Hz"));
}

TEST_F(EdidSetTest, BackReturnsToTheSourcePageWithItsListRebuilt)
{
    // The source page is opened first so that Back has a page to return to.
    InputChoose *sources = PageFrame::open(g_inputchoose, PageId::MainWindow);
    open();
    page->findChild<QPushButton *>(QStringLiteral("Button_back"))->click();
    EXPECT_EQ(g_edidset, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::InputChoose);
    // The same input-choose object is still the current one after going back.
    EXPECT_EQ(g_inputchoose, sources);
}

} // namespace
