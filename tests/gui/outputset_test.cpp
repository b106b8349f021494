// The output set-up page: loading, splice choice and typed sizes through the
// shared keypad, Apply in one hand-off with the window reset and the LED
// hand-shake, and the port areas view.
#include "gui_fixture.h"
#include "raise_spy.h"

#include "core/utils.h"
#include "fpga/fpga_manage.h"
#include "fpga/led_handshake.h"
#include "gui/my_lineedit.h"
#include "gui/setup/outputset.h"
#include "gui/system/option.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Each test starts from a 1921 x 1080 canvas in copy mode, both outputs at full size, windows 0 to
// 5 on, and window 0 at x 100. The Option page is open so the output page can be opened from it.
class OutputSetTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        idleEngine();
        RAM_PARA_BLOCK &b = block();
        b.setU16(RamPara::LED_WIDTH, 1921);
        b.setU16(RamPara::LED_HEIGHT, 1080);
        b.setU16(RamPara::SPLICE_MODE, 4);
        b.setU16(RamPara::OUT1_W, 1921);
        b.setU16(RamPara::OUT1_H, 1080);
        b.setU16(RamPara::OUT2_W, 1921);
        b.setU16(RamPara::OUT2_H, 1080);
        for (int w = 0; w < 6; ++w)
            b.setU16(RamPara::window(w) + RamPara::WIN_ON, 1);
        b.setU16(RamPara::window(0) + RamPara::WIN_X, 100);
        // The shadow starts equal to the block. Tests that edit the block copy it into the shadow
        // again before opening the page.
        model->ram_para_shadow = b;
        g_page_focus = PageId::Option;
        option = PageFrame::open(g_option, PageId::MainWindow);
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        fpga.reset();
    }
    // Sets one mirrored register for each FPGA. The tests treat 3 as running. Setting the second
    // FPGA to 1 is what stops the hand-shake in the one-FPGA-down test.
    void setFpgaStates(uint8_t a, uint8_t b)
    {
        fpga->bus().mirrors().setReg(0, 80, a);
        fpga->bus().mirrors().setReg(1, 80, b);
    }
    // A new engine (the mirrors; no chip access), both FPGAs running, no
    // hand-shake.
    void idleEngine()
    {
        fpga = std::make_unique<fpga_manage>();
        setFpgaStates(3, 3);
    }
    // Reads the LED hand-shake parameter. Tests expect 1 after an Apply that changes the canvas
    // and 0 otherwise.
    uint8_t handshake() const { return fpga->led().para(); }
    void open()
    {
        page = PageFrame::open(g_outputset, PageId::Option);
        // The change counter is cleared after the page opens, so only what the test itself does is
        // counted.
        ParaHandoff::changed() = 0;
    }
    template <typename T>
    T *get(const char *name)
    {
        // A missing widget records a failure that names it, instead of failing silently.
        T *w = page->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char *name) { return get<QLineEdit>(name)->text(); }
    // Formats the outputs as "OUT1w x OUT1h OUT2w x OUT2h" to match the expected strings.
    QString outFields()
    {
        return text("lineEdit_out1_width") + "x" + text("lineEdit_out1_height") + " " + text("lineEdit_out2_width") +
               "x" + text("lineEdit_out2_height");
    }
    // setCurrentIndex alone does not emit activated in Qt. The signal is emitted by hand so the
    // page's own handler runs, as it would for a user.
    void choose(int index)
    {
        QComboBox *c = get<QComboBox>("comboBox");
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
    uint16_t word(size_t off) { return block().u16(off); }
    uint16_t win(int w, size_t field) { return word(RamPara::window(w) + field); }

    std::unique_ptr<fpga_manage> fpga;
    Option *option = nullptr;
    OutputSet *page = nullptr;
};

// Splice 7 shows as combo row 2, and the page's fields hold it as 4. In copy mode the canvas width
// and OUT2 width are disabled and OUT1 width is enabled. memcmp proves opening changed no byte of
// the block.
TEST_F(OutputSetTest, OpeningShowsTheBlockAndWritesNothing)
{
    block().setU16(RamPara::SPLICE_MODE, 7);  // anything else reads as copy
    model->ram_para_shadow = block();
    const RAM_PARA_BLOCK before = block();
    open();
    EXPECT_EQ(text("lineEdit_width"), QStringLiteral("1921"));
    EXPECT_EQ(text("lineEdit_height"), QStringLiteral("1080"));
    EXPECT_EQ(get<QComboBox>("comboBox")->currentIndex(), 2);
    EXPECT_EQ(page->fields().splice, 4);
    EXPECT_EQ(outFields(), QStringLiteral("1921x1080 1921x1080"));
    EXPECT_FALSE(get<QLineEdit>("lineEdit_width")->isEnabled());
    EXPECT_FALSE(get<QLineEdit>("lineEdit_out2_width")->isEnabled());
    EXPECT_TRUE(get<QLineEdit>("lineEdit_out1_width")->isEnabled());
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
}

TEST_F(OutputSetTest, SizesAboveThirtyTwoThousandShowUnsigned)
{
    // Widths and heights are unsigned 16-bit words: 0xFFFF is 65535, never -1.
    block().setU16(RamPara::LED_WIDTH, 0xFFFF);
    block().setU16(RamPara::LED_HEIGHT, 0xFFFF);
    block().setU16(RamPara::SPLICE_MODE, 3);
    // 0x8000 and 0x7FFF sit on either side of the sign bit and must read as 32768 and 32767.
    block().setU16(RamPara::OUT1_W, 0x8000);
    block().setU16(RamPara::OUT1_H, 0xFFFF);
    block().setU16(RamPara::OUT2_W, 0x7FFF);
    block().setU16(RamPara::OUT2_H, 0xFFFF);
    model->ram_para_shadow = block();
    open();
    EXPECT_EQ(text("lineEdit_width"), QStringLiteral("65535"));
    EXPECT_EQ(text("lineEdit_height"), QStringLiteral("65535"));
    EXPECT_EQ(outFields(), QStringLiteral("32768x65535 32767x65535"));
    EXPECT_EQ(page->fields().width, 65535);
}

// choose(0) only recomputes the fields; the block keeps splice 4 until Apply. The click stores the
// 968/953 split with OUT2 at x 968. It resets the windows to the canvas, starts the hand-shake and
// counts one change.
TEST_F(OutputSetTest, HorizontalApplyStoresTheSplitResetsTheWindowsAndStartsTheHandshake)
{
    open();
    choose(0);
    EXPECT_EQ(outFields(), QStringLiteral("968x1080 953x1080"));
    EXPECT_EQ(word(RamPara::SPLICE_MODE), 4) << "nothing before Apply";
    get<QPushButton>("Button_apply1")->click();
    EXPECT_EQ(word(RamPara::SPLICE_MODE), 3);
    EXPECT_EQ(word(RamPara::LED_WIDTH), 1921);
    EXPECT_EQ(word(RamPara::OUT1_W), 968);
    EXPECT_EQ(word(RamPara::OUT1_H), 1080);
    EXPECT_EQ(word(RamPara::OUT2_X), 968);
    EXPECT_EQ(word(RamPara::OUT2_Y), 0);
    EXPECT_EQ(word(RamPara::OUT2_W), 953);
    EXPECT_EQ(word(RamPara::OUT2_H), 1080);
    EXPECT_EQ(win(0, RamPara::WIN_X), 0);
    EXPECT_EQ(win(0, RamPara::WIN_W), 1921);
    EXPECT_EQ(win(0, RamPara::WIN_H), 1080);
    EXPECT_EQ(win(0, RamPara::WIN_ON), 1);
    for (int w = 1; w <= 5; ++w)
        EXPECT_EQ(win(w, RamPara::WIN_ON), 0) << w;
    EXPECT_EQ(handshake(), 1);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(get<QPushButton>("Button_apply1")->styleSheet(),
              QStringLiteral("background-color: #4777FF;color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);"));
}

// With the second FPGA not running, Apply writes the same words and window reset, but the
// hand-shake stays 0.
TEST_F(OutputSetTest, WithOneFpgaDownApplyWritesTheSameButStartsNoHandshake)
{
    setFpgaStates(3, 1);
    open();
    choose(0);
    get<QPushButton>("Button_apply1")->click();
    EXPECT_EQ(word(RamPara::SPLICE_MODE), 3);
    EXPECT_EQ(word(RamPara::OUT2_W), 953);
    EXPECT_EQ(win(1, RamPara::WIN_ON), 0);
    EXPECT_EQ(handshake(), 0);
}

// Typing 1000 on a 1921 horizontal canvas leaves OUT2 921. Canvas and splice are unchanged, so
// window 0 keeps x 100, window 3 stays on and no hand-shake starts, but the change is still
// counted.
TEST_F(OutputSetTest, ApplyOfAnOut1SizeAloneLeavesTheWindowsAndTheHandshake)
{
    block().setU16(RamPara::SPLICE_MODE, 3);
    block().setU16(RamPara::OUT1_W, 968);
    block().setU16(RamPara::OUT2_W, 953);
    model->ram_para_shadow = block();
    open();
    typeOnKeypad(get<My_lineEdit>("lineEdit_out1_width"), "1000");
    EXPECT_EQ(outFields(), QStringLiteral("1000x1080 921x1080"));
    get<QPushButton>("Button_apply1")->click();
    EXPECT_EQ(word(RamPara::OUT1_W), 1000);
    EXPECT_EQ(word(RamPara::OUT2_X), 1000);
    EXPECT_EQ(word(RamPara::OUT2_W), 921);
    EXPECT_EQ(win(0, RamPara::WIN_X), 100);
    EXPECT_EQ(win(3, RamPara::WIN_ON), 1);
    EXPECT_EQ(handshake(), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
}

TEST_F(OutputSetTest, RefusedEntriesLeaveTheFields)
{
    block().setU16(RamPara::SPLICE_MODE, 3);
    block().setU16(RamPara::OUT1_W, 968);
    block().setU16(RamPara::OUT2_W, 953);
    model->ram_para_shadow = block();
    open();
    // 1921 equals the canvas and 3000 exceeds it; all three are refused. The fields keep 968/953,
    // nothing is handed off and nothing is counted.
    for (const char *typed : {"1921", "3000", "70000"}) {
        typeOnKeypad(get<My_lineEdit>("lineEdit_out1_width"), typed);
        EXPECT_EQ(outFields(), QStringLiteral("968x1080 953x1080")) << typed;
    }
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
}

// On a 10000 canvas the vertical choice is refused. The combo box is expected back on row 0 and
// the splice stays 3.
TEST_F(OutputSetTest, VerticalOfAWideCanvasIsRefusedAndTheBoxGoesBack)
{
    block().setU16(RamPara::LED_WIDTH, 10000);
    block().setU16(RamPara::SPLICE_MODE, 3);
    model->ram_para_shadow = block();
    open();
    choose(1);
    EXPECT_EQ(get<QComboBox>("comboBox")->currentIndex(), 0);
    EXPECT_EQ(page->fields().splice, 3);
}

// While the block is held, Apply only queues its write (one pending) and returns. The block keeps
// the old splice until one tick delivers the write and starts the hand-shake.
TEST_F(OutputSetTest, ApplyWhileTheBlockIsHeldReturnsAtOnceAndLandsLater)
{
    open();
    choose(0);
    {
        BlockHeldElsewhere held;
        get<QPushButton>("Button_apply1")->click();
        EXPECT_EQ(GuiHandoff::pending(), 1);
        EXPECT_EQ(handshake(), 0);
    }
    EXPECT_EQ(word(RamPara::SPLICE_MODE), 4);
    ticks(1);
    EXPECT_EQ(word(RamPara::SPLICE_MODE), 3);
    EXPECT_EQ(handshake(), 1);
}

// While an Apply waits for the block, the page keeps reading it (each read
// shows the block with the waiting writes on top). Those reads start nothing:
// the hand-shake starts once, when the write lands, with the new canvas
// already in the block and before the scaler is told of the change.
TEST_F(OutputSetTest, AnApplyKeptForLaterStartsTheHandshakeOnceWhenItLands)
{
    open();
    choose(0);
    // The spy's last entry gives the number of raises so far, and the hand-shake and splice seen
    // at that raise.
    RaiseSpy spy;
    {
        BlockHeldElsewhere held;
        get<QPushButton>("Button_apply1")->click();
        ASSERT_EQ(GuiHandoff::pending(), 1);
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(GuiHandoff::view().u16(RamPara::SPLICE_MODE), 3) << "read " << read;
            EXPECT_EQ(handshake(), 0) << "read " << read;
        }
        // A page refresh while the write waits must not start the hand-shake either.
        page->syncUpdate(1);
        EXPECT_EQ(handshake(), 0) << "a refresh while the write waits";
        EXPECT_EQ(word(RamPara::SPLICE_MODE), 4);
    }
    ticks(1);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(word(RamPara::SPLICE_MODE), 3);
    EXPECT_EQ(handshake(), 1);
    EXPECT_EQ(spy.last().raises, 1);
    EXPECT_EQ(spy.last().handshake, 1) << "the hand-shake is asked for before the change is raised";
    EXPECT_EQ(spy.last().splice, 3);

    // Landed once: later reads and ticks start nothing more.
    idleEngine();
    (void)GuiHandoff::view();
    // After the fresh engine clears the hand-shake, a further read and tick leave it at 0 and add
    // no raise. The landed write is not replayed.
    ticks(1);
    EXPECT_EQ(handshake(), 0);
    EXPECT_EQ(spy.last().raises, 1);
}

// The unapplied horizontal choice is dropped on refresh. The fields reload from the block, which
// still has splice 4, so the combo box returns to row 2.
TEST_F(OutputSetTest, TheRefreshReloadsTheFields)
{
    open();
    choose(0);
    block().setU16(RamPara::LED_WIDTH, 3840);
    block().setU16(RamPara::OUT1_W, 3840);
    page->syncUpdate(1);
    EXPECT_EQ(text("lineEdit_width"), QStringLiteral("3840"));
    EXPECT_EQ(get<QComboBox>("comboBox")->currentIndex(), 2);
    EXPECT_EQ(text("lineEdit_out1_width"), QStringLiteral("3840"));
}

// Port n's area: four words at the offsets of its FPGA's parameter RAM.
void putArea(int fpga, uint16_t at, uint16_t x, uint16_t y, uint16_t w, uint16_t h)
{
    // The mirrors are written under their lock. The four words go 2 bytes apart from the given
    // offset, in the order x, y, w, h.
    auto m = fpga_manage::p_fpga_manage->bus().mirrors().lock();
    uint8_t *ram = m->MCU_RAM_PARA_func[fpga];
    const uint16_t v[4] = {x, y, w, h};
    for (int i = 0; i < 4; ++i)
        RamPara::setU16(ram, at + 2 * i, v[i]);
}

TEST_F(OutputSetTest, PortAreasShowTheFpgaMirrorOfTheChosenPort)
{
    putArea(0, 8, 1, 2, 3, 4);            // FPGA 0 port 0
    putArea(0, 576 + 8 * 2, 5, 6, 7, 8);  // FPGA 0 port 10
    putArea(1, 520, 9, 10, 11, 12);       // FPGA 1 port 4
    open();
    auto area = [this] {
        return text("lineEdit_X") + "," + text("lineEdit_Y") + "," + text("lineEdit_W") + "," + text("lineEdit_H");
    };
    EXPECT_EQ(area(), QStringLiteral("1,2,3,4"));
    // Port setup switches the stacked widget to page 1. Its first caption reads LED1 and the area
    // shown is FPGA 0's port 0.
    get<QPushButton>("Button_lanset")->click();
    EXPECT_EQ(get<QStackedWidget>("stackedWidget")->currentIndex(), 1);
    EXPECT_EQ(get<QLabel>("caption_0")->text(), QStringLiteral("LED1"));

    // The second group shifts the captions, so caption_2 reads LED11. Picking button 2 selects
    // port 2 and shows the area written at FPGA 0's port-10 offset.
    get<QPushButton>("Button_wlan2")->click();
    EXPECT_EQ(get<QLabel>("caption_2")->text(), QStringLiteral("LED11"));
    get<QPushButton>("2")->click();
    EXPECT_EQ(page->portSel(), 2);
    EXPECT_EQ(area(), QStringLiteral("5,6,7,8"));

    // The third group resets the selection to port 0 and shows FPGA 1's area. Only mirrors are
    // read, so nothing is handed off.
    get<QPushButton>("Button_wlan3")->click();
    EXPECT_EQ(page->portGroup(), 2);
    EXPECT_EQ(page->portSel(), 0);
    EXPECT_EQ(area(), QStringLiteral("9,10,11,12"));
    EXPECT_EQ(GuiHandoff::pending(), 0);
}

TEST_F(OutputSetTest, TextsFollowTheLanguage)
{
    open();
    // Every language is expected to keep combo row 2 selected and to count no change in the
    // parameters.
    const struct {
        int language;
        const char *title, *tip, *apply, *combo1, *group2;
    } table[] = {
        {0, "输出设置", "可设LED屏最大点数:16376(宽),16376(高)", "应用", "垂直拼接", "网口9~16"},
        {1, "Output Seeting", "LED max:16376(w),16376(h)", "Apply", "VerticalS", "LED9~16"},
        {2, "Выход", "Ширина:16376(px)Высота:16376(px)", "OK", "Вертикально", "LED9~16"},
        {3, "Thông số đầu ra", "Điểm ảnh lớn nhất:16376(ngang),16376(dọc)", "Đồng ý", "Chiều cao", "LED9~16"},
        {4, "輸出設置", "可設LED屏最大點數:16376(寬),16376(高)", "應用", "垂直拼接", "網口9~16"},
    };
    for (const auto &t : table) {
        g_language = uint8_t(t.language);
        page->language_changed();
        EXPECT_EQ(get<QLabel>("label_title")->text(), QString::fromUtf8(t.title));
        EXPECT_EQ(get<QLabel>("label_tip")->text(), QString::fromUtf8(t.tip));
        EXPECT_EQ(get<QPushButton>("Button_apply1")->text(), QString::fromUtf8(t.apply));
        EXPECT_EQ(get<QComboBox>("comboBox")->itemText(1), QString::fromUtf8(t.combo1));
        EXPECT_EQ(get<QPushButton>("Button_wlan2")->text(), QString::fromUtf8(t.group2));
        EXPECT_EQ(get<QComboBox>("comboBox")->currentIndex(), 2);
    }
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
}

}  // namespace
