// The self-recovery sub-page of the advanced settings: it opens only with a
// recovery file, Check and Recover start the engine's card check and
// self-recovery behind the ring, the list is the engine's record copied on
// events 1 and 99, paged by five.
#include "gui_fixture.h"

#include "fpga/card_engine.h"
#include "fpga/card_progress.h"
#include "fpga/fpga_manage.h"
#include "fpga/recovery_result.h"
#include "gui/QRoundProgressBar.h"
#include "gui/system/advancedoption.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Each test gets its own fpga_manage, and no thread runs its jobs. The test plays the engine by
// clearing the order word and emitting progress.
class SelfRecoveryTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        fpga = std::make_unique<fpga_manage>();
    }
    // The engine's work order (the tests play the engine's part in it).
    send_para &order() { return fpga->cards()->order(); }
    void TearDown() override
    {
        // A ring still up is ended at 100 before the GUI teardown. The engine is released only
        // after GuiTest::TearDown.
        if (g_qround_bar)
            g_qround_bar->para_sync(100);
        GuiTest::TearDown();
        fpga.reset();
    }
    void recoveryFile()
    {
        // An empty file at this path is enough. Whether the file exists decides if the recovery
        // sub-page opens.
        const QString path = QString::fromStdString(root.file("/data/rcvrecovery/screen.rcvp"));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void open()
    {
        // AdvancedOption is opened over Option, and then its recovery button is clicked.
        page = PageFrame::open(g_advancedoption, PageId::Option);
        button("Button_rcv_recovery")->click();
    }
    QPushButton *button(const char *name) const { return page->findChild<QPushButton *>(QString::fromLatin1(name)); }
    int outer() const { return page->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(); }
    QFrame *list() const { return page->findChild<QFrame *>(QStringLiteral("frame_file")); }
    // Rows row_0 to row_4 are read and missing labels skipped, so an empty list means no rows are
    // shown.
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < 5; ++r)
            if (QLabel *l = list()->findChild<QLabel *>(QStringLiteral("row_%1").arg(r)))
                out << l->text();
        return out;
    }
    // The engine found a card: screen, net, port, card and the net's card count.
    void found(uint8_t screen, uint8_t net, uint8_t card, uint16_t cards)
    {
        // The port is always 0, and `cards` is the net's card count that the entry's card is
        // checked against.
        fpga->recovery_record().add(screen, net, 0, card, cards);
    }
    void progress(int percent)
    {
        // Progress is queued, so processEvents delivers it before the test checks.
        emit fpga->check_progress()->progress(percent);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<fpga_manage> fpga;
    AdvancedOption *page = nullptr;
};

TEST_F(SelfRecoveryTest, WithoutARecoveryFileTheSubPageStaysClosed)
{
    open();
    // Without the file the outer stack stays at index 0 and the list frame is never built.
    EXPECT_EQ(outer(), 0);
    EXPECT_EQ(list(), nullptr);
}

TEST_F(SelfRecoveryTest, CheckShowsTheRingThenTheEnginesResult)
{
    recoveryFile();
    open();
    ASSERT_EQ(outer(), 1);
    EXPECT_EQ(list()->findChild<QLabel *>(QStringLiteral("label_nocard"))->text(),
              QStringLiteral("No receiving cards that need to be updated!"));
    button("Button_check")->click();
    ASSERT_NE(g_qround_bar, nullptr);
    // Check writes 5 into the order word and highlights its button.
    EXPECT_EQ(order()[0].load(), 5);
    EXPECT_EQ(button("Button_check")->styleSheet(), QStringLiteral("background-color:#4777FF;color:#FFFFFF"));
    QRoundProgressBar *ring = g_qround_bar;
    // The second click leaves the running check and its ring in place.
    button("Button_check")->click();
    EXPECT_EQ(g_qround_bar, ring) << "a second check does nothing";
    progress(30);
    EXPECT_EQ(ring->value(), 30);
    // The engine's result: a card found, the job over, event 1.
    found(0, 1, 2, 3);
    // The test plays the engine ending the job: a record is added, the order word cleared, then
    // 100 is sent.
    order()[0] = 0;
    progress(100);
    EXPECT_EQ(g_qround_bar, nullptr);
    // The ring is gone at 100, but the list still shows nothing: only the refresh copies the
    // record.
    EXPECT_EQ(rows(), QStringList()) << "the record is copied by the refresh, not before";
    page->syncUpdate(1);
    // Screen, net and card are each shown plus one, with two digits. So (0, 1, 2) becomes
    // Screen01, LED02, Rcv03, in white because card 2 is below the count 3.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Find Screen01, LED02, Rcv<font color = #FFFFFF >03</font>")});
}

TEST_F(SelfRecoveryTest, RecoverStartsOnlyWithAListAndNoCardBeyondItsCount)
{
    recoveryFile();
    open();
    button("Button_self_recovery")->click();
    // With an empty list, Recover writes no job.
    EXPECT_EQ(order()[0].load(), 0) << "nothing found yet";
    found(0, 0, 5, 3);  // card 6 of a net of 3
    page->syncUpdate(99);
    // Card 5 with a count of 3 shows as 06 in red.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Find Screen01, LED01, Rcv<font color = #FF0000 >06</font>")});
    button("Button_self_recovery")->click();
    // The red entry makes Recover refuse: no job is written and no ring appears.
    EXPECT_EQ(order()[0].load(), 0);
    EXPECT_EQ(g_qround_bar, nullptr);
    fpga->recovery_record().clear();
    // Card 1 of a net of 4 is valid, so Recover can now write job 6.
    found(1, 0, 1, 4);
    page->syncUpdate(1);
    button("Button_self_recovery")->click();
    EXPECT_EQ(order()[0].load(), 6);
    ASSERT_NE(g_qround_bar, nullptr);
    EXPECT_EQ(button("Button_self_recovery")->styleSheet(), QStringLiteral("background-color:#4777FF;color:#FFFFFF"));
    // Meanwhile the navigation and Back do nothing.
    button("Button_LCDshow")->click();
    // While the job runs, the sub-page navigation and Back are ignored: the stack stays at 1 and
    // the page stays open.
    EXPECT_EQ(outer(), 1);
    page->on_Button_back_clicked();
    EXPECT_EQ(g_advancedoption, page);
}

TEST_F(SelfRecoveryTest, OnlyEventsOneAndNinetyNineTakeTheRecord)
{
    recoveryFile();
    open();
    found(0, 0, 0, 2);
    // Events 11, 12, 100 and 104 leave the list empty; only event 99 fills it, as event 1 did
    // above.
    for (int event : {11, 12, 100, 104})
        page->syncUpdate(event);
    EXPECT_EQ(rows(), QStringList());
    page->syncUpdate(99);
    EXPECT_EQ(rows().size(), 1);
    // Not while another sub-page is shown.
    button("Button_LCDshow")->click();
    // Event 1 arrives while the LCD sub-page is shown, so it does not update the list.
    found(0, 0, 1, 2);
    page->syncUpdate(1);
    button("Button_rcv_recovery")->click();
    // Reopening the recovery sub-page copies the record again, now two entries.
    EXPECT_EQ(rows().size(), 2) << "opening takes the record again";
}

TEST_F(SelfRecoveryTest, SevenEntriesPageByFiveAndWrap)
{
    recoveryFile();
    // Nets 0 to 6 get one card each, giving seven entries: five on page 0 and two on page 1.
    for (int i = 0; i < 7; ++i)
        found(0, uint8_t(i), 0, 1);
    open();
    EXPECT_EQ(rows().size(), 5);
    // Page 0 has no Previous button, and the last page has no Next button.
    EXPECT_EQ(list()->findChild<QPushButton *>(QStringLiteral("previous_button")), nullptr);
    list()->findChild<QPushButton *>(QStringLiteral("next_button"))->click();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Find Screen01, LED06, Rcv<font color = #FFFFFF >01</font>"),
                                   QStringLiteral("Find Screen01, LED07, Rcv<font color = #FFFFFF >01</font>")}));
    EXPECT_NE(list()->findChild<QPushButton *>(QStringLiteral("previous_button")), nullptr);
    EXPECT_EQ(list()->findChild<QPushButton *>(QStringLiteral("next_button")), nullptr);
    list()->findChild<QPushButton *>(QStringLiteral("previous_button"))->click();
    EXPECT_EQ(rows().size(), 5);
    // A row touch moves the highlight.
    list()->findChild<QPushButton *>(QStringLiteral("3"))->click();
    // Touching button 3 highlights row_3 and returns row_0 to the plain background.
    EXPECT_EQ(list()->findChild<QLabel *>(QStringLiteral("row_3"))->styleSheet(), QStringLiteral("background-color:#4777FF;color: #FFFFFF;"));
    EXPECT_EQ(list()->findChild<QLabel *>(QStringLiteral("row_0"))->styleSheet(),
              QStringLiteral("background-color: rgb(33, 36, 53);color: #FFFFFF;"));
}

TEST_F(SelfRecoveryTest, ChineseRowWords)
{
    recoveryFile();
    found(0, 2, 0, 1);
    // Language 0 gives the Chinese row words and button text. Net 2 shows as LED03.
    g_language = 0;
    open();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("发现 屏幕01, 网口LED03, 接收卡<font color = #FFFFFF >01</font>")});
    EXPECT_EQ(button("Button_check")->text(), QStringLiteral("查询"));
}

} // namespace
