// The communication page's USB tab: the packages of the stick's upgrade
// folder, the marks, the start through the engine once per visit, the
// report of event 104 and the stick events.
#include "gui_fixture.h"

#include "fpga/fpga_manage.h"
#include "fpga/usb_upgrade.h"
#include "gui/setup/linkoption.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// A row may carry only one of these two stylesheets. marked() flags any other stylesheet as a
// failure.
const QString kMarked = QStringLiteral("background-color:#4777FF;color: #FFFFFF;");
const QString kPlainRow = QStringLiteral("background-color: rgb(33, 36, 53);color: #FFFFFF");

class UsbTabTest : public GuiTest {
protected:
    // The folder setting is set, and fpga is created, before the page opens. The engine that
    // upgrading() inspects exists for the whole life of the page.
    void SetUp() override
    {
        GuiTest::SetUp();
        g_usb_grade_path.set(QStringLiteral("ZUV-K36"));
        fpga = std::make_unique<fpga_manage>();
        page = PageFrame::open(g_linkoption, PageId::Option);
    }
    void TearDown() override
    {
        // fpga is released only after the base TearDown has run.
        GuiTest::TearDown();
        fpga.reset();
    }
    bool upgrading() const { return fpga->upgrade()->requested(); }
    // The engine's steps of an upgrade with nothing to install, to its end.
    void upgradeRunsOut()
    {
        // At most four engine steps are allowed. With nothing to install, the request must clear
        // within them or the ASSERT stops the test.
        for (int i = 0; i < 4 && upgrading(); ++i)
            fpga->upgrade()->usb_upgrade_deal();
        ASSERT_FALSE(upgrading());
    }
    void file(const QString &name, const QString &dir = QStringLiteral("/mnt/usb1/ZUV-K36/"))
    {
        // The path is mapped under root and its parent folders are made first. Opening WriteOnly
        // creates an empty file, which is all the listing needs.
        const QString path = QString::fromStdString(root.file((dir + name).toStdString()));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QLabel *row(int k) const { return page->findChild<QLabel *>(QStringLiteral("file_%1").arg(k)); }
    QStringList rows() const
    {
        QStringList out;
        // Rows are found by the object names file_0, file_1, and so on. Counting stops at the
        // first missing index, so a gap would hide later rows.
        for (int k = 0; row(k); ++k)
            out << row(k)->text();
        return out;
    }
    QStringList marked() const
    {
        QStringList out;
        for (int k = 0; row(k); ++k) {
            EXPECT_TRUE(row(k)->styleSheet() == kMarked || row(k)->styleSheet() == kPlainRow);
            if (row(k)->styleSheet() == kMarked)
                out << row(k)->text();
        }
        return out;
    }
    QString log() const { return page->findChild<QLabel *>(QStringLiteral("label_log"))->text(); }

    std::unique_ptr<fpga_manage> fpga;
    LinkOption *page = nullptr;
};

TEST_F(UsbTabTest, ListsThePackagesByNameAndMarksTheFirstZuvAndEveryZuvzk)
{
    // Only names ending exactly in .ZUV or .ZUVZK inside the configured folder are listed. The
    // .bak, lower-case .zuv and dot-led names are skipped, and so is g.ZUV at the stick root.
    // Names sort bytewise, so '<' (0x3C) comes before 'a'. The first .ZUV and every .ZUVZK are
    // marked.
    for (const char *n : {"b.ZUV", "a.ZUV", "c.ZUVZK", "d.zuv", "e.ZUV.bak", ".h.ZUV", "<b>f.ZUVZK"})
        file(QString::fromLatin1(n));
    file(QStringLiteral("g.ZUV"), QStringLiteral("/mnt/usb1/"));
    page->on_Button_usb_clicked();
    EXPECT_EQ(rows(), (QStringList{"<b>f.ZUVZK", "a.ZUV", "b.ZUV", "c.ZUVZK"}));
    EXPECT_EQ(marked(), (QStringList{"<b>f.ZUVZK", "a.ZUV", "c.ZUVZK"}));
    // Plain text makes the markup-looking name show literally instead of being rendered.
    EXPECT_EQ(row(0)->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->findChild<QFrame *>(QStringLiteral("frame_file"))->geometry(), QRect(10, 90, 580, 240));
}

TEST_F(UsbTabTest, SevenPackagesShowAsFiveRows)
{
    // Seven packages exist, but the list holds five rows: the first five by name.
    for (int i = 1; i <= 7; ++i)
        file(QStringLiteral("p%1.ZUVZK").arg(i));
    page->on_Button_usb_clicked();
    EXPECT_EQ(rows(), (QStringList{"p1.ZUVZK", "p2.ZUVZK", "p3.ZUVZK", "p4.ZUVZK", "p5.ZUVZK"}));
}

TEST_F(UsbTabTest, AFolderNameThatLeavesTheStickListsNothing)
{
    file(QStringLiteral("a.ZUV"), QStringLiteral("/mnt/x/"));
    file(QStringLiteral("b.ZUV"), QStringLiteral("/mnt/usb1/"));
    // Each setting points above, below or at the stick root. None may reach a file, neither a.ZUV
    // beside the stick for "../x" nor b.ZUV at the root for ".".
    for (const char *setting : {"../x", "..", "a/b", "."}) {
        g_usb_grade_path.set(QString::fromLatin1(setting));
        page->on_Button_usb_clicked();
        EXPECT_EQ(rows(), QStringList()) << setting;
        EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("label_nofile"))->text(), QStringLiteral("No loaded file!"));
    }
}

TEST_F(UsbTabTest, OkStartsTheUpgradeOncePerVisitEvenWithoutPackages)
{
    page->on_Button_usb_clicked();
    EXPECT_EQ(rows(), QStringList());
    // OK starts the upgrade even with an empty list, and the engine begins at step 0.
    page->findChild<QPushButton *>(QStringLiteral("Button_ok"))->click();
    EXPECT_TRUE(upgrading());
    EXPECT_EQ(fpga->upgrade()->step(), 0);
    // The engine ends the upgrade; a second OK on the same visit does nothing.
    upgradeRunsOut();
    page->findChild<QPushButton *>(QStringLiteral("Button_ok"))->click();
    EXPECT_FALSE(upgrading());
    // A stick removal allows the next start.
    page->syncUpdate(101);
    page->findChild<QPushButton *>(QStringLiteral("Button_ok"))->click();
    EXPECT_TRUE(upgrading());
}

TEST_F(UsbTabTest, AStartTheEngineRefusesCanBeTriedAgain)
{
    page->on_Button_usb_clicked();
    // The engine is already running, so the page's start is refused. The refused press must not
    // use up the visit's one start.
    ASSERT_TRUE(fpga->start_usb_upgrade());  // an upgrade runs already
    page->findChild<QPushButton *>(QStringLiteral("Button_ok"))->click();
    upgradeRunsOut();
    page->findChild<QPushButton *>(QStringLiteral("Button_ok"))->click();
    EXPECT_TRUE(upgrading()) << "the refused start did not count";
}

TEST_F(UsbTabTest, ReportShowsOnlyOnTheUsbTab)
{
    // Event 104 fills label_log only while the USB tab is shown. Before the tab is opened, the log
    // stays empty.
    page->syncUpdate(104);
    EXPECT_EQ(log(), QString());
    page->on_Button_usb_clicked();
    page->syncUpdate(104);
    EXPECT_TRUE(log().startsWith(QStringLiteral("<font style = 'font-size:20px' color = #51BB28 >downing over<br>")));
    EXPECT_TRUE(log().endsWith(QStringLiteral("</font>")));
}

TEST_F(UsbTabTest, StickEventsRescanWhicheverTabIsShown)
{
    page->on_Button_usb_clicked();
    page->on_Button_com_clicked();
    file(QStringLiteral("a.ZUV"));
    // Events 102 and 101 rescan even while the com tab is shown. Event 100 alone leaves the list
    // as it was, so b.ZUV stays unlisted.
    page->syncUpdate(102);
    EXPECT_EQ(rows(), (QStringList{"a.ZUV"}));
    QFile::remove(QString::fromStdString(root.file("/mnt/usb1/ZUV-K36/a.ZUV")));
    page->syncUpdate(101);
    EXPECT_EQ(rows(), QStringList());
    file(QStringLiteral("b.ZUV"));
    page->syncUpdate(100);
    EXPECT_EQ(rows(), QStringList()) << "insertion alone does not rescan";
}

} // namespace
