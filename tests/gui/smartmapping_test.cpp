// The smart mapping page: the cabinet wizard filling line_type and starting
// job 1, the progress ring and what it blocks, the entries the keypad
// refuses, the scan-file list and Load, curing and the mapping switch.
#include "gui_fixture.h"

#include "fpga/card_engine.h"
#include "fpga/card_positions.h"
#include "fpga/card_progress.h"
#include "fpga/card_recovery.h"
#include "fpga/fpga_manage.h"
#include "gui/QRoundProgressBar.h"
#include "gui/mapping/smartmapping.h"
#include "gui/my_lineedit.h"
#include "gui/system/option.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// This is the style of the tile for the chosen port.
const QString kGreenTile = QStringLiteral("background-color: #212435;border:1px solid #00D65B;");

class SmartMappingTest : public GuiTest {
protected:
    void SetUp() override
    {
        // The chosen file name is cleared before the engine is created and after it is released,
        // so no test inherits another test's choice.
        GuiTest::SetUp();
        g_jxfile_name.set(QString());
        fpga = std::make_unique<fpga_manage>();  // jobs are taken, no thread runs them
        // Option is opened first, so smart mapping opened over it returns to Option's focus.
        option = PageFrame::open(g_option, PageId::MainWindow);
    }
    // The engine's work order (the tests play the engine's part in it).
    send_para &order() { return fpga->cards()->order(); }
    void TearDown() override
    {
        // A ring left up is ended before the GUI teardown, and the engine is released only
        // afterwards.
        if (g_qround_bar)
            g_qround_bar->para_sync(100);
        GuiTest::TearDown();
        fpga.reset();
        g_jxfile_name.set(QString());
    }
    void open() { page = PageFrame::open(g_smartmapping, PageId::Option); }
    QPushButton *button(const QString &name) const
    {
        QPushButton *b = page->findChild<QPushButton *>(name);
        // A missing button is reported by its name.
        EXPECT_NE(b, nullptr) << name.toStdString();
        return b;
    }
    void click(const char *name) { button(QString::fromLatin1(name))->click(); }
    My_lineEdit *field(const char *name) const { return page->findChild<My_lineEdit *>(QString::fromLatin1(name)); }
    QFrame *tile(int i) const { return page->findChild<QFrame *>(QStringLiteral("tile_%1").arg(i)); }
    // Tiles are clicked through the buttons named by their index inside port_frame.
    void clickTile(int i) { page->findChild<QFrame *>(QStringLiteral("port_frame"))->findChild<QPushButton *>(QString::number(i))->click(); }
    // The engine's progress as the FPGA thread reports it.
    void progress(int percent)
    {
        emit fpga->job_progress()->progress(percent);
        QCoreApplication::processEvents();
    }
    void file(const std::string &path)
    {
        const QString f = QString::fromStdString(root.file(path));
        QDir().mkpath(QFileInfo(f).path());
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The file gets one byte of content. The list tests use its name and location.
        out.write("x");
    }
    QStringList rows() const
    {
        QStringList out;
        for (int k = 0; k < 5; ++k)
            if (QLabel *l = page->findChild<QLabel *>(QStringLiteral("file_%1").arg(k)))
                out << l->text();
        return out;
    }
    QString rowStyle(int k) const { return page->findChild<QLabel *>(QStringLiteral("file_%1").arg(k))->styleSheet(); }
    // Two line_type bytes are joined low byte first. For example, 640 is stored as 0x80 at `at`
    // and 0x02 at `at`+1.
    uint16_t lineWord(int at) const { return uint16_t(line_type[at].load() | line_type[at + 1].load() << 8); }

    std::unique_ptr<fpga_manage> fpga;
    Option *option = nullptr;
    SmartMapping *page = nullptr;
};

TEST_F(SmartMappingTest, NewPageWalksTheWizardWithTheFormValues)
{
    open();
    // A new page starts at wizard step 0 with the form values 128 and 96.
    EXPECT_EQ(page->stackIndex(), 0);
    EXPECT_EQ(field("lineEdit_X")->text(), QStringLiteral("128"));
    EXPECT_EQ(field("lineEdit_Y")->text(), QStringLiteral("96"));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("label_title"))->text(), QStringLiteral("Smart debugging screen"));
    click("Button_next");
    EXPECT_EQ(page->stackIndex(), 1);
    // Next copies X and Y into line_type words 0 and 2.
    EXPECT_EQ(lineWord(0), 128);
    EXPECT_EQ(lineWord(2), 96);
    // Step 1 highlights tile 0 only and labels tile 7 as LED8 (index plus one). Group button 4 is
    // hidden.
    EXPECT_EQ(tile(0)->styleSheet(), kGreenTile);
    EXPECT_NE(tile(1)->styleSheet(), kGreenTile);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("tile_text_7"))->text(), QStringLiteral("LED8"));
    EXPECT_FALSE(button(QStringLiteral("Button_wlan4"))->isVisibleTo(page));
    click("Button_next_2");
    EXPECT_EQ(page->stackIndex(), 2);
    EXPECT_EQ(button(QStringLiteral("Button_route"))->text(), QStringLiteral("Routing 1"));
    EXPECT_EQ(button(QStringLiteral("Button_route"))->property("png").toString(), QStringLiteral(":/png/line1.png"));
    // Step 2 starts on routing 1, which is written to line_type[11] with the matching text and
    // icon.
    EXPECT_EQ(line_type[11].load(), 1);
}

TEST_F(SmartMappingTest, GroupsAndTilesChooseThePort)
{
    open();
    click("Button_next");
    // Switching to group 2 highlights no tile and leaves byte 8 unchanged until a tile is touched.
    click("Button_wlan2");
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(tile(i)->styleSheet(), kGreenTile) << i;
    EXPECT_EQ(line_type[8].load(), 0) << "a group change alone keeps the port";
    clickTile(2);
    // In group 2, tile 2 gives port 10 (8 + 2), labelled LED11. Tile 5 gives 13 and moves the
    // highlight.
    EXPECT_EQ(line_type[8].load(), 10);
    EXPECT_EQ(tile(2)->styleSheet(), kGreenTile);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("tile_text_2"))->text(), QStringLiteral("LED11"));
    clickTile(5);
    EXPECT_EQ(line_type[8].load(), 13);
    EXPECT_NE(tile(2)->styleSheet(), kGreenTile);
}

TEST_F(SmartMappingTest, PickerChoosesOrKeepsThePattern)
{
    open();
    click("Button_next");
    click("Button_next_2");
    click("Button_route");
    // The route picker is step 3. Cancel returns to step 2 and keeps routing 1.
    EXPECT_EQ(page->stackIndex(), 3);
    click("Button_cancel");
    EXPECT_EQ(page->stackIndex(), 2);
    EXPECT_EQ(line_type[11].load(), 1);
    click("Button_route");
    page->findChild<QToolButton *>(QStringLiteral("Button_route12"))->click();
    EXPECT_EQ(page->stackIndex(), 2);
    // Picking route 12 returns to step 2 and writes 12, with the matching text and icon.
    EXPECT_EQ(line_type[11].load(), 12);
    EXPECT_EQ(button(QStringLiteral("Button_route"))->text(), QStringLiteral("Routing 12"));
    EXPECT_EQ(button(QStringLiteral("Button_route"))->property("png").toString(), QStringLiteral(":/png/line12.png"));
}

TEST_F(SmartMappingTest, KeypadTakesOnlyNumbersOfTheFieldsRange)
{
    open();
    // Each case shows the step holding the field, then types on the keypad. A number outside the
    // field's range leaves the previous text: the line field refuses 300 and 0 but takes 255, X
    // refuses 0 and 65536 but takes 65535, and vert refuses 70000 but takes 96.
    const struct {
        const char *field, *typed, *kept;
    } cases[] = {
        {"lineEdit_line", "300", "1"},    {"lineEdit_line", "0", "1"},       {"lineEdit_line", "255", "255"},
        {"lineEdit_column", "256", "1"},  {"lineEdit_column", "2", "2"},     {"lineEdit_X", "0", "128"},
        {"lineEdit_X", "65536", "128"},   {"lineEdit_X", "65535", "65535"}, {"lineEdit_horzion", "0", "0"},
        {"lineEdit_vert", "70000", "0"},  {"lineEdit_vert", "96", "96"},
    };
    for (const auto &c : cases) {
        QWidget *f = field(c.field);
        QStackedWidget *s = page->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        s->setCurrentWidget(f->parentWidget());
        typeOnKeypad(f, c.typed);
        EXPECT_EQ(field(c.field)->text(), QString::fromLatin1(c.kept)) << c.field << " " << c.typed;
    }
    // The keypad's label names the field last typed into.
    EXPECT_EQ(g_numberkeyboard->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Vertical"));
}

TEST_F(SmartMappingTest, SendStartsJobOneAndTheRingBlocksUntilOneHundred)
{
    open();
    click("Button_next");
    // Tile 3 in the default group makes port 3.
    clickTile(3);
    click("Button_next_2");
    field("lineEdit_line")->setText(QStringLiteral("2"));
    field("lineEdit_column")->setText(QStringLiteral("3"));
    field("lineEdit_horzion")->setText(QStringLiteral("640"));
    field("lineEdit_vert")->setText(QStringLiteral("300"));
    click("Button_send");
    ASSERT_NE(g_qround_bar, nullptr);
    // Send writes job 1 and the form values: X 128 in word 0, horizontal 640 in word 4, vertical
    // 300 in word 6, then port, line and column in bytes 8, 9 and 10.
    EXPECT_EQ(order()[0].load(), 1);
    EXPECT_EQ(lineWord(0), 128);
    EXPECT_EQ(lineWord(4), 640);
    EXPECT_EQ(lineWord(6), 300);
    EXPECT_EQ(line_type[8].load(), 3);
    EXPECT_EQ(line_type[9].load(), 2);
    EXPECT_EQ(line_type[10].load(), 3);

    // While the ring is up: Back, the menu, Previous and a second Send do nothing.
    QRoundProgressBar *ring = g_qround_bar;
    // While the ring is up, Back leaves the page open, and the menu and Previous leave the stack
    // at step 2.
    page->on_Button_back_clicked();
    EXPECT_EQ(g_smartmapping, page);
    click("Button_paraweld");
    click("Button_front_3");
    EXPECT_EQ(page->stackIndex(), 2);
    click("Button_send");
    EXPECT_EQ(g_qround_bar, ring);
    progress(40);
    EXPECT_EQ(ring->value(), 40);
    // The test ends the job as the engine would: it clears the order word, then sends 100.
    order()[0] = 0;  // the engine ends the job
    progress(100);
    EXPECT_EQ(g_qround_bar, nullptr);
    click("Button_front_3");
    // With the ring gone, Previous works again and Back closes the page, returning focus to
    // Option.
    EXPECT_EQ(page->stackIndex(), 1);
    page->on_Button_back_clicked();
    EXPECT_EQ(g_smartmapping, nullptr);
    EXPECT_EQ(g_page_focus.load(), PageId::Option);
}

TEST_F(SmartMappingTest, StartsRefusedByTheEngineShowNoRing)
{
    open();
    click("Button_next");
    click("Button_next_2");
    // A non-zero order word means another job runs. Send then leaves it at 5 and shows no ring,
    // and the curing confirm is refused the same way.
    order()[0] = 5;  // another job runs
    click("Button_send");
    EXPECT_EQ(g_qround_bar, nullptr);
    EXPECT_EQ(order()[0].load(), 5);
    click("Button_paraweld");
    click("Button_confirm");
    EXPECT_EQ(g_qround_bar, nullptr);
    // The mapping switch touches no register either.
    click("Button_mapping");
    // The register mirrors are preset so that any write by the mapping switch would show.
    fpga_manage::p_fpga_manage->bus().mirrors().setReg(0, 0, 0x11);
    fpga_manage::p_fpga_manage->bus().mirrors().setReg(1, 0, 0x22);
    click("Button_mapping_state");
    // The switch is refused while the engine is busy, so both registers keep 0x11 and 0x22.
    EXPECT_EQ(fpga_manage::p_fpga_manage->bus().reg(0, 0), 0x11);
    EXPECT_EQ(fpga_manage::p_fpga_manage->bus().reg(1, 0), 0x22);
    EXPECT_EQ(g_qround_bar, nullptr);
    order()[0] = 0;
    // Once the engine is released, confirm has no engine to start a job on.
    fpga.reset();
    click("Button_confirm");
    EXPECT_EQ(g_qround_bar, nullptr) << "no engine, no job";
}

TEST_F(SmartMappingTest, CuringAndMappingSwitchStartTheirJobs)
{
    open();
    click("Button_paraweld");
    // The curing menu is step 6, and confirm starts job 3.
    EXPECT_EQ(page->stackIndex(), 6);
    click("Button_confirm");
    EXPECT_EQ(order()[0].load(), 3);
    ASSERT_NE(g_qround_bar, nullptr);
    order()[0] = 0;
    progress(100);
    // With no chip behind the engine every register reads 0xFF: bit 7 set on
    // both FPGAs, mapping on. The switch clears it on both and sends 0.
    click("Button_mapping");
    EXPECT_EQ(page->stackIndex(), 7);
    EXPECT_EQ(button(QStringLiteral("Button_mapping_state"))->property("png").toString(), QStringLiteral(":/png/button_on.png"));
    // order()[16] is preset so the test can see the switch writing 0 there.
    order()[16] = 0x55;
    click("Button_mapping_state");
    EXPECT_EQ(order()[0].load(), 4);
    EXPECT_EQ(order()[16].load(), 0);
    // Turning mapping off clears bit 7 on both FPGAs, so 0xFF becomes 0x7F. It starts job 4 and
    // shows the off icon.
    EXPECT_EQ(fpga_manage::p_fpga_manage->bus().reg(0, 0), 0x7F);
    EXPECT_EQ(fpga_manage::p_fpga_manage->bus().reg(1, 0), 0x7F);
    EXPECT_EQ(button(QStringLiteral("Button_mapping_state"))->property("png").toString(), QStringLiteral(":/png/button_off.png"));
    ASSERT_NE(g_qround_bar, nullptr);
}

TEST_F(SmartMappingTest, FileListSortsIgnoringCaseDeviceFilesFirstAndPages)
{
    // d.JXFILE and c.txt are not listed, so the local folder gives 7 files and the USB stick 4, 11
    // in all.
    for (const char *n : {"f.jxfile", "B.jxfile", "a.jxfile", "c.txt", "d.JXFILE", "E.jxfile", "g.jxfile", "h.jxfile", "i.jxfile"})
        file(std::string("/data/smartmapping/") + n);
    for (const char *n : {"z.jxfile", "Y.jxfile", "x.jxfile", "w.jxfile"})
        file(std::string("/mnt/usb1/") + n);
    open();
    EXPECT_GT(page->scanFileCount(), 0);
    click("Button_loadscan");
    EXPECT_EQ(page->stackIndex(), 4);
    click("Button_next_5");
    EXPECT_EQ(page->stackIndex(), 5);
    EXPECT_EQ(page->localFileCount(), 7);
    EXPECT_EQ(page->filePaths().size(), 11);
    // Names sort ignoring case, and local files come before USB ones. Page 0 holds a, B, E, f, g;
    // page 1 holds h, i, w, x, Y; page 2 holds z.
    EXPECT_EQ(rows(), (QStringList{"a.jxfile", "B.jxfile", "E.jxfile", "f.jxfile", "g.jxfile"}));
    // On page 0 the first row is highlighted and chosen.
    EXPECT_EQ(rowStyle(0), QStringLiteral("background-color:#4777FF;color: #FFFFFF"));
    EXPECT_EQ(rowStyle(1), QStringLiteral("background-color: rgb(33, 36, 53);color: #FFFFFF"));
    EXPECT_EQ(g_jxfile_name.get(), QStringLiteral("/data/smartmapping/a.jxfile"));
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("previous_button")), nullptr);
    click("next_button");
    EXPECT_EQ(rows(), (QStringList{"h.jxfile", "i.jxfile", "w.jxfile", "x.jxfile", "Y.jxfile"}));
    // USB rows use green text (#00FF00).
    EXPECT_EQ(rowStyle(2), QStringLiteral("background-color: rgb(33, 36, 53);color: #00FF00"));
    // Page 1 starts with nothing chosen, so Load writes no job.
    EXPECT_EQ(g_jxfile_name.get(), QString()) << "nothing chosen on page 1";
    click("Button_load");
    EXPECT_EQ(order()[0].load(), 0);
    page->findChild<QFrame *>(QStringLiteral("frame_file"))->findChild<QPushButton *>(QStringLiteral("3"))->click();
    // Touching row 3 on page 1 chooses x.jxfile on the stick and highlights it, keeping the green
    // text.
    EXPECT_EQ(g_jxfile_name.get(), QStringLiteral("/mnt/usb1/x.jxfile"));
    EXPECT_EQ(rowStyle(3), QStringLiteral("background-color:#4777FF;color: #00FF00;"));
    click("next_button");
    EXPECT_EQ(rows(), (QStringList{"z.jxfile"}));
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("next_button")), nullptr);
    click("previous_button");
    click("previous_button");
    // Going back to page 0 chooses its first file again.
    EXPECT_EQ(page->currentPage(), 0);
    EXPECT_EQ(g_jxfile_name.get(), QStringLiteral("/data/smartmapping/a.jxfile"));
}

TEST_F(SmartMappingTest, LoadRunsJobTwoOnTheChosenFileAndAStickRemovalKeepsIt)
{
    file("/data/smartmapping/a.jxfile");
    file("/data/smartmapping/B.jxfile");
    file("/data/smartmapping/c.txt");
    file("/mnt/usb1/d.jxfile");
    // A name with markup is shown as plain text, so it reads exactly as stored.
    file("/mnt/usb1/x<b>.jxfile");
    open();
    click("Button_loadscan");
    click("Button_next_5");
    EXPECT_EQ(rows(), (QStringList{"a.jxfile", "B.jxfile", "d.jxfile", "x<b>.jxfile"}));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("file_3"))->textFormat(), Qt::PlainText);
    // Row 2 is d.jxfile on the stick, and Load runs job 2 on it.
    page->findChild<QFrame *>(QStringLiteral("frame_file"))->findChild<QPushButton *>(QStringLiteral("2"))->click();
    click("Button_load");
    EXPECT_EQ(order()[0].load(), 2);
    ASSERT_NE(g_qround_bar, nullptr);
    // The stick goes while the job runs: the list is rebuilt, the chosen file stays.
    QFile::remove(QString::fromStdString(root.file("/mnt/usb1/d.jxfile")));
    // Event 101 rebuilds the list without the removed file. The chosen name stays, and row taps
    // are ignored while the ring is up.
    page->syncUpdate(101);
    EXPECT_EQ(rows(), (QStringList{"a.jxfile", "B.jxfile", "x<b>.jxfile"}));
    EXPECT_EQ(g_jxfile_name.get(), QStringLiteral("/mnt/usb1/d.jxfile"));
    page->findChild<QFrame *>(QStringLiteral("frame_file"))->findChild<QPushButton *>(QStringLiteral("0"))->click();
    EXPECT_EQ(g_jxfile_name.get(), QStringLiteral("/mnt/usb1/d.jxfile")) << "no taps while the ring is up";
}

TEST_F(SmartMappingTest, NoFileShowsTheNoticeAndLoadDoesNothing)
{
    file("/data/smartmapping/readme.txt");
    open();
    click("Button_loadscan");
    click("Button_next_5");
    // With no .jxfile the notice is shown, there is no Next button, and Load starts nothing.
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("label_nofile"))->text(), QStringLiteral("No loaded file!"));
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("next_button")), nullptr);
    click("Button_load");
    EXPECT_EQ(order()[0].load(), 0);
    EXPECT_EQ(g_qround_bar, nullptr);
}

TEST_F(SmartMappingTest, WithoutScanFilesLoadScanStaysGreyAndClosed)
{
    open();
    EXPECT_EQ(page->scanFileCount(), 0);
    // Without scan files, Load Scan is grey and a click leaves the wizard at step 0.
    EXPECT_EQ(button(QStringLiteral("Button_loadscan"))->styleSheet(), QStringLiteral("background-color: gray;border:2px;color: #FFFFFF"));
    click("Button_loadscan");
    EXPECT_EQ(page->stackIndex(), 0);
}

TEST_F(SmartMappingTest, StickMountedShowsTheListKeepingTheMenu)
{
    file("/mnt/usb1/d.jxfile");
    open();
    click("Button_paraweld");
    // Event 102 with the curing menu open switches to the file list (step 5). The menu button
    // stays highlighted.
    page->syncUpdate(102);
    EXPECT_EQ(page->stackIndex(), 5);
    EXPECT_EQ(rows(), (QStringList{"d.jxfile"}));
    EXPECT_EQ(button(QStringLiteral("Button_paraweld"))->styleSheet(), QStringLiteral("background-color:#4777FF;color:#FFFFFF"));
}

TEST_F(SmartMappingTest, ProgressAfterThePageClosedTouchesNothing)
{
    open();
    click("Button_paraweld");
    click("Button_confirm");
    ASSERT_NE(g_qround_bar, nullptr);
    order()[0] = 0;
    emit fpga->job_progress()->progress(100);  // queued, not yet delivered
    // The ring is deleted and the page closed before the queued 100 is delivered.
    QRoundProgressBar::del_qround_bar();
    page->on_Button_back_clicked();
    flushDeletes();
    EXPECT_EQ(g_smartmapping, nullptr);
    // The late progress finds no page and must not create a ring.
    QCoreApplication::processEvents();  // the queued progress finds no page
    EXPECT_EQ(g_qround_bar, nullptr);
}

} // namespace
