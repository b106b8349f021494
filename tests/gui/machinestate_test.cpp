// The machine state page: the serial number, the port strip from the link
// registers the FPGA thread last read, the input icons from the block's input
// summaries, the version lines, the language's title and side pictures.
#include "gui_fixture.h"

#include "fpga/fpga_manage.h"
#include "gui/system/machinestate.h"

#include <QFrame>
#include <QLabel>

namespace {

// Fixture giving each test an FPGA engine with register mirrors only; pages open through
// PageFrame::open and are closed with the back button and flushDeletes before the next open.
class MachineStateTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        fpga = std::make_unique<fpga_manage>();  // the mirrors; no chip access
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        fpga.reset();
        // A single space is the barcode the page treats as unset (it shows the SN:JX placeholder),
        // so each test starts from it.
        g_str_barcode.set(QStringLiteral(" "));
    }
    // FPGA f in state `state` with its link registers.
    static void setLinks(int f, uint8_t state, uint16_t links)
    {
        // Register 80 holds the FPGA state, 128 the link bits of its first 8 ports and 144 the
        // rest; FPGA 0 feeds ports 1-12 and FPGA 1 ports 13-24, so FPGA 1 bit 11 lights port 24.
        fpga_manage::p_fpga_manage->bus().mirrors().setReg(f, 80, state);
        fpga_manage::p_fpga_manage->bus().mirrors().setReg(f, 128, uint8_t(links & 0xFF));
        fpga_manage::p_fpga_manage->bus().mirrors().setReg(f, 144, uint8_t(links >> 8));
    }
    // Back from the opened page leads to PageId::MainWindow, as BackReturnsToTheMainMenu checks.
    void open() { page = PageFrame::open(g_machinestate, PageId::MainWindow); }
    QLabel *label(const QString &name) const
    {
        QLabel *l = page->findChild<QLabel *>(name);
        EXPECT_NE(l, nullptr) << name.toStdString();
        return l;
    }
    QString text(const char *name) const { return label(QString::fromLatin1(name))->text(); }
    QString png(const QString &name) const { return label(name)->property("png").toString(); }
    QString png(const char *name) const { return png(QString::fromLatin1(name)); }
    // Ports (1-24) whose icon shows a link.
    std::vector<int> online() const
    {
        // Every port icon must be online.png or offline.png; any other picture fails while the
        // online ports are collected.
        std::vector<int> out;
        for (int p = 1; p <= 24; ++p)
            if (png(QStringLiteral("port_icon_%1").arg(p)) == QLatin1String(":/png/online.png"))
                out.push_back(p);
            else
                EXPECT_EQ(png(QStringLiteral("port_icon_%1").arg(p)), QStringLiteral(":/png/offline.png"));
        return out;
    }
    void setInput(int code, uint16_t w, uint16_t h, uint8_t rate, uint8_t flags)
    {
        // The record for a code starts at 256 + 6 * code (code 4 at 280): width and height words,
        // a rate byte at +4 and a flags byte at +5.
        const size_t at = 256 + 6 * size_t(code);
        block().setU16(at, w);
        block().setU16(at + 2, h);
        block().setU8(at + 4, rate);
        block().setU8(at + 5, flags);
    }

    std::unique_ptr<fpga_manage> fpga;
    MachineState *page = nullptr;
};

TEST_F(MachineStateTest, VersionLinesFromTheApplicationAndTheFpgaRegisters)
{
    // Registers 28-31 of each FPGA print as two hex digits each: 28 the last version part, 29 the
    // day, 30 the month and 31 the year after "20"; so {0x1a, 0x31, 0x12, 0x07} reads V11.00.1a
    // 2007-12-31, lower-case hex included.
    const uint8_t v0[4] = {0x03, 0x18, 0x06, 0x25}, v1[4] = {0x1a, 0x31, 0x12, 0x07};
    for (int r = 0; r < 4; ++r) {
        fpga_manage::p_fpga_manage->bus().mirrors().setReg(0, 28 + r, v0[r]);
        fpga_manage::p_fpga_manage->bus().mirrors().setReg(1, 28 + r, v1[r]);
    }
    open();
    EXPECT_EQ(text("label_MCU"), QStringLiteral("MCU:V11.02.01 2026-03-30"));
    EXPECT_EQ(text("label_FPGA1"), QStringLiteral("FPGA1:V11.00.03 2025-06-18"));
    EXPECT_EQ(text("label_FPGA2"), QStringLiteral("FPGA2:V11.00.1a 2007-12-31"));
    // Not refreshed while the page is open.
    fpga_manage::p_fpga_manage->bus().mirrors().setReg(0, 28, 0x04);
    // Event 1 after register 28 changed leaves the line alone: the version lines are read when the
    // page opens.
    page->syncUpdate(1);
    EXPECT_EQ(text("label_FPGA1"), QStringLiteral("FPGA1:V11.00.03 2025-06-18"));
}

TEST_F(MachineStateTest, SerialNumberIsTheBarcodeAsPlainTextOrTheFormText)
{
    // A single space gives the placeholder; any other value is shown as given, markup included, as
    // plain text.
    const struct {
        const char *barcode, *shown;
    } cases[] = {{" ", "SN:JX99999999999999999999"},
                 {"ABC123", "SN:ABC123"},
                 {"<b>X</b>", "SN:<b>X</b>"}};
    for (const auto &c : cases) {
        g_str_barcode.set(QString::fromUtf8(c.barcode));
        open();
        EXPECT_EQ(text("label_2"), QString::fromUtf8(c.shown)) << c.barcode;
        EXPECT_EQ(label(QStringLiteral("label_2"))->textFormat(), Qt::PlainText);
        // Closing and running deferred deletions before the next open gives each round a fresh
        // page.
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

TEST_F(MachineStateTest, PortStripPairsPortsInColumnsAndShowsTheLinks)
{
    setLinks(0, 3, 0x003);
    setLinks(1, 3, 0);
    open();
    EXPECT_EQ(online(), (std::vector<int>{1, 2}));
    // Port 1 above port 2 in the first column, port 24 below port 23 in the last.
    EXPECT_EQ(label(QStringLiteral("port_icon_1"))->geometry(), QRect(24, 32, 32, 28));
    // Odd ports have their number above the icon and even ports below; each column of two ports is
    // 56 pixels wide, so port 24 sits in column 12 at x 24 + 56 * 11 = 640.
    EXPECT_EQ(label(QStringLiteral("port_number_1"))->geometry(), QRect(24, 4, 32, 28));
    EXPECT_EQ(label(QStringLiteral("port_icon_2"))->geometry(), QRect(24, 70, 32, 28));
    EXPECT_EQ(label(QStringLiteral("port_number_2"))->geometry(), QRect(24, 98, 32, 28));
    EXPECT_EQ(label(QStringLiteral("port_icon_24"))->geometry(), QRect(24 + 56 * 11, 70, 32, 28));
    EXPECT_EQ(text("port_number_24"), QStringLiteral("24"));
    EXPECT_EQ(label(QStringLiteral("port_icon_1"))->parentWidget()->geometry(), QRect(40, 53, 710, 130));
}

TEST_F(MachineStateTest, AnFpgaNotRunningContributesNoLinks)
{
    // State 3 lets an FPGA's links through, states 0 and 2 give none. First row: FPGA 0 bits 0 and
    // 11 are ports 1 and 12, FPGA 1 bits 0 and 1 are ports 13 and 14.
    const struct {
        uint8_t state0, state1;
        uint16_t links0, links1;
        std::vector<int> shown;
    } cases[] = {
        {3, 3, 0x801, 0x003, {1, 12, 13, 14}},
        {3, 2, 0x801, 0x003, {1, 12}},
        {0, 3, 0xFFF, 0x800, {24}},
        {3, 3, 0, 0, {}},
    };
    for (const auto &c : cases) {
        setLinks(0, c.state0, c.links0);
        setLinks(1, c.state1, c.links1);
        open();
        EXPECT_EQ(online(), c.shown) << int(c.state0) << "/" << int(c.state1);
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

TEST_F(MachineStateTest, EventElevenRebuildsTheStripOtherEventsLeaveIt)
{
    setLinks(0, 3, 0x001);
    open();
    EXPECT_EQ(online(), (std::vector<int>{1}));
    setLinks(0, 3, 0x006);
    // Event 12 keeps the strip as read at open (port 1); event 11 reads the new bits 1 and 2 as
    // ports 2 and 3.
    page->syncUpdate(12);
    EXPECT_EQ(online(), (std::vector<int>{1}));
    page->syncUpdate(11);
    EXPECT_EQ(online(), (std::vector<int>{2, 3}));
    EXPECT_EQ(page->findChildren<QFrame *>(QStringLiteral("port_frame")).size(), 1) << "the old strip is gone";
}

TEST_F(MachineStateTest, WithoutAnEngineEveryPortIsOfflineAndStays)
{
    setLinks(0, 3, 0xFFF);
    // The engine is destroyed before the page opens, so the links set above have nowhere to be
    // read from; event 11 then keeps the very same icon labels and the FPGA1 line shows the nines
    // placeholder.
    fpga.reset();
    open();
    EXPECT_EQ(online(), std::vector<int>{});
    QLabel *before = label(QStringLiteral("port_icon_1"));
    page->syncUpdate(11);
    EXPECT_EQ(label(QStringLiteral("port_icon_1")), before) << "no rebuild";
    EXPECT_EQ(text("label_FPGA1"), QStringLiteral("FPGA1:9999999999999999999"));
}

TEST_F(MachineStateTest, InputIconsFollowTheSummaries)
{
    open();
    // From the rows: an icon shows its lv picture when width and height are non-zero and the rate
    // or the flags byte is; flags 1 covers the zero rate of code 4 but not the zero width of code
    // 1 or the zero height of code 2. HDMI1 and HDMI2 use the HDMI13 pictures, HDMI3 and HDMI4 the
    // HDMI20 ones.
    const struct {
        int code;
        uint16_t w, h;
        uint8_t rate, flags;
        const char *icon, *shown;
    } cases[] = {
        {0, 1920, 1080, 60, 0, "label_EXT", ":/png/extlv.png"},
        {1, 0, 1080, 60, 1, "label_DVI", ":/png/dvihui.png"},
        {2, 1920, 0, 60, 1, "label_HDMI1", ":/png/HDMI13_hui.png"},
        {3, 1920, 1080, 0, 0, "label_HDMI2", ":/png/HDMI13_hui.png"},
        {4, 3840, 2160, 0, 1, "label_HDMI3", ":/png/HDMI20_lv.png"},
        {5, 1280, 720, 50, 0, "label_HDMI4", ":/png/HDMI20_lv.png"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(png(c.icon).endsWith(QLatin1String("hui.png"))) << c.icon << " before any signal";
    for (const auto &c : cases)
        setInput(c.code, c.w, c.h, c.rate, c.flags);
    // Event 12 makes the open page read the summaries written above.
    page->syncUpdate(12);
    for (const auto &c : cases)
        EXPECT_EQ(png(c.icon), QString::fromLatin1(c.shown)) << c.icon;
    EXPECT_EQ(text("label_s_HDMI3"), QStringLiteral("HDMI3"));
}

TEST_F(MachineStateTest, LanguageSetsTheTitleAndTheSidePictures)
{
    // offered is the language mask: 0x1B lacks bit 2, so language 2 falls back to the English
    // title and pictures. Only Russian has its own output and input pictures; languages 1 and 3
    // share the English version picture.
    const struct {
        int language;
        uint8_t offered;
        const char *title, *version, *output, *input;
    } cases[] = {
        {0, 0x1F, "设备信息", "version_state", "output_state", "input_state"},
        {1, 0x1F, "Devices", "en_version_state", "output_state", "input_state"},
        {2, 0x1F, "Устройство", "ru_version_state", "ru_output_state", "ru_input_state"},
        {3, 0x1F, "Thiết bị", "en_version_state", "output_state", "input_state"},
        {4, 0x1F, "設備信息", "version_state", "output_state", "input_state"},
        {2, 0x1B, "Devices", "en_version_state", "output_state", "input_state"},
    };
    for (const auto &c : cases) {
        g_language = uint8_t(c.language);
        g_lcd_lang_valid = c.offered;
        open();
        EXPECT_EQ(text("label_title"), QString::fromUtf8(c.title)) << c.language;
        EXPECT_EQ(png("label_state3"), QStringLiteral(":/png/%1.png").arg(QLatin1String(c.version)));
        EXPECT_EQ(png("label_state1"), QStringLiteral(":/png/%1.png").arg(QLatin1String(c.output)));
        EXPECT_EQ(png("label_state2"), QStringLiteral(":/png/%1.png").arg(QLatin1String(c.input)));
        page->on_Button_back_clicked();
        flushDeletes();
    }
}

TEST_F(MachineStateTest, RussianChosenWhileOpenShowsAtTheNextRefresh)
{
    // Block and shadow both at language 1, so the page opens with the English title.
    block().setU16(RamPara::LANGUAGE, 1);
    model->ram_para_shadow.setU16(RamPara::LANGUAGE, 1);
    open();
    EXPECT_EQ(text("label_title"), QStringLiteral("Devices"));
    // Only the block moves to 2; event 1 then applies it to the title and side pictures without
    // reopening.
    block().setU16(RamPara::LANGUAGE, 2);
    page->syncUpdate(1);
    EXPECT_EQ(text("label_title"), QStringLiteral("Устройство"));
    EXPECT_EQ(png("label_state1"), QStringLiteral(":/png/ru_output_state.png"));
    EXPECT_EQ(png("label_state3"), QStringLiteral(":/png/ru_version_state.png"));
}

TEST_F(MachineStateTest, BackReturnsToTheMainMenu)
{
    open();
    // Opening moves the focus to the MachineState page.
    EXPECT_EQ(g_page_focus.load(), PageId::MachineState);
    page->on_Button_back_clicked();
    flushDeletes();
    EXPECT_EQ(g_machinestate, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::MainWindow);
}

} // namespace
