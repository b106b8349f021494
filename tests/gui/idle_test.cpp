// Touch idle handling with ticks advanced by hand: the return to the main
// menu, the lock screen, suspension, touch records from the device FIFO and
// presses seen by the GUI.
#include "gui_fixture.h"

#include "gui/QRoundProgressBar.h"
#include "gui/host/host_touch_injector.h"
#include "gui/lockwindow.h"
#include "gui/mapping/smartmapping.h"
#include "gui/mapping/test_chart.h"
#include "gui/picture/imagelayout.h"
#include "gui/picture/imagequality.h"
#include "gui/picture/inputchoose.h"
#include "gui/picture/inputcut.h"
#include "gui/system/edidset.h"
#include "gui/system/machinestate.h"
#include "gui/system/option.h"
#include "platform/paths.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A page opened the way `opener` opens it.
template <typename P>
P *open(P *&global, PageId::Value opener)
{
    return PageFrame::open(global, opener);
}

class IdleTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_back_to_mainwindow_time = 300;
        g_auto_lock_time = 600;
        lcd_touch::pInstance()->reopen();
    }
    void TearDown() override
    {
        if (writer >= 0)
            ::close(writer);
        g_qround_bar = nullptr;
        ::unlink(platform::Paths::map(std::string("/dev/input/event1")).c_str());
        lcd_touch::pInstance()->reopen();
        GuiTest::TearDown();
    }
    // A FIFO standing for the touch device, opened by the idle handling.
    void makeTouchFifo()
    {
        const std::string path = platform::Paths::map(std::string("/dev/input/event1"));
        ::unlink(path.c_str());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        lcd_touch::pInstance()->reopen();
        ASSERT_TRUE(lcd_touch::pInstance()->deviceOpen());
        writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
    }
    void writeRecord(uint16_t type, uint16_t code, int32_t value)
    {
        uint8_t rec[16] = {0};
        rec[8] = uint8_t(type);
        rec[9] = uint8_t(type >> 8);
        rec[10] = uint8_t(code);
        rec[11] = uint8_t(code >> 8);
        std::memcpy(rec + 12, &value, 4);
        ASSERT_EQ(::write(writer, rec, 16), 16);
    }
    // One complete report: the finger at `at`, down or lifted.
    void report(QPoint at, bool down)
    {
        constexpr uint16_t evSyn = 0, evKey = 1, evAbs = 3, btnTouch = 0x14A;
        writeRecord(evAbs, 0, at.x());
        writeRecord(evAbs, 1, at.y());
        writeRecord(evKey, btnTouch, down ? 1 : 0);
        writeRecord(evSyn, 0, 0);
    }
    int writer = -1;
};

TEST_F(IdleTest, PagesCloseAtTheReturnTimeThenTheLockScreenComes)
{
    open(g_option, PageId::MainWindow);
    open(g_imagequality, PageId::Option);
    ticks(300);
    EXPECT_NE(g_imagequality, nullptr);
    ticks(1);
    EXPECT_EQ(g_imagequality, nullptr);
    EXPECT_EQ(g_option, nullptr);
    EXPECT_EQ(g_page_focus.load(), 1);
    EXPECT_EQ(g_lockwindow, nullptr);
    ticks(299);
    EXPECT_EQ(g_lockwindow, nullptr);
    ticks(1);
    ASSERT_NE(g_lockwindow, nullptr);
    EXPECT_EQ(g_page_focus.load(), 0);
    EXPECT_TRUE(g_lockwindow->isVisible());
    // On the status screen nothing more happens.
    LockWindow *lock = g_lockwindow;
    ticks(1000);
    EXPECT_EQ(g_lockwindow, lock);
}

TEST_F(IdleTest, BackChainsByPageInFront)
{
    struct Case {
        const char *name;
        std::function<void()> build;
        int ticksAfter;  // ticks past the return time until page 1
    } cases[] = {
        {"inputchoose over imagelayout",
         [] {
             open(g_option, PageId::MainWindow);
             open(g_imagelayout, PageId::Option);
             open(g_inputchoose, PageId::ImageLayout);
         },
         1},
        {"inputcut over inputchoose",
         [] {
             open(g_inputchoose, PageId::MainWindow);
             open(g_inputcut, PageId::InputChoose);
         },
         1},
        {"edidset over inputchoose over imagelayout",
         [] {
             open(g_option, PageId::MainWindow);
             open(g_imagelayout, PageId::Option);
             open(g_inputchoose, PageId::ImageLayout);
             open(g_edidset, PageId::InputChoose);
         },
         2},
        {"inputcut from the settings menu",
         [] {
             open(g_option, PageId::MainWindow);
             open(g_inputcut, PageId::Option);
         },
         1},
    };
    for (const Case &c : cases) {
        g_untouched_time = 0;
        g_page_focus = 1;
        c.build();
        ticks(300);
        ticks(c.ticksAfter);
        EXPECT_EQ(g_page_focus.load(), 1) << c.name;
        EXPECT_EQ(g_option, nullptr) << c.name;
        EXPECT_EQ(g_imagelayout, nullptr) << c.name;
        EXPECT_EQ(g_inputchoose, nullptr) << c.name;
        EXPECT_EQ(g_inputcut, nullptr) << c.name;
        EXPECT_EQ(g_edidset, nullptr) << c.name;
        closeTopLevels();
    }
}

TEST_F(IdleTest, TestChartStaysOpenAndTheLockScreenTakesInputOverIt)
{
    open(g_option, PageId::MainWindow);
    test_chart *chart = open(g_test_chart, PageId::Option);
    ticks(601);
    EXPECT_EQ(g_test_chart, chart);
    ASSERT_NE(g_lockwindow, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), g_lockwindow);
    // Leaving returns to the chart, the page really in front.
    g_lockwindow->on_main_Button_clicked();
    EXPECT_EQ(g_page_focus.load(), 16);
}

TEST_F(IdleTest, KeypadIsHiddenBeforeThePageCloses)
{
    open(g_option, PageId::MainWindow);
    g_numberkeyboard->label_show(QStringLiteral("X"), QStringLiteral("1"));
    g_numberkeyboard->show();
    ticks(301);
    EXPECT_FALSE(g_numberkeyboard->isVisible());
    EXPECT_EQ(g_option, nullptr);
}

TEST_F(IdleTest, SuspendedWhileUpgradingOrProgressIsShownOrLockIsNever)
{
    ticks(100);
    EXPECT_EQ(g_untouched_time.load(), 100u);
    g_update_flag = 1;
    ticks(50);
    EXPECT_EQ(g_untouched_time.load(), 100u);
    g_update_flag = 0;
    QDialog page;
    QRoundProgressBar::create_qround_bar(&page);
    ticks(50);
    EXPECT_EQ(g_untouched_time.load(), 100u);
    g_qround_bar->para_sync(100);
    ticks(5);
    EXPECT_EQ(g_untouched_time.load(), 105u);
    g_auto_lock_time = 120000;
    open(g_option, PageId::MainWindow);
    ticks(2000);
    EXPECT_EQ(g_untouched_time.load(), 105u);
    EXPECT_NE(g_option, nullptr);
}

TEST_F(IdleTest, CountStopsAboveOneHundredThousand)
{
    g_back_to_mainwindow_time = 18000;
    g_auto_lock_time = 30000;
    g_page_focus = 0;
    g_untouched_time = 99998;
    ticks(10);
    EXPECT_EQ(g_untouched_time.load(), 100001u);
}

TEST_F(IdleTest, TouchRecordsFromTheDeviceResetTheCount)
{
    makeTouchFifo();
    ticks(50);
    EXPECT_EQ(g_untouched_time.load(), 50u);
    writeRecord(3, 0, 100);  // ABS_X
    ticks(1);
    EXPECT_EQ(g_untouched_time.load(), 0u);
    ticks(20);
    writeRecord(0, 0, 0);  // a synchronisation record alone is no touch
    ticks(1);
    EXPECT_EQ(g_untouched_time.load(), 21u);
    // A poll that reads nothing is no touch either, after a touch.
    writeRecord(3, 1, 7);  // ABS_Y
    ticks(1);
    EXPECT_EQ(g_untouched_time.load(), 0u);
    ticks(3);
    EXPECT_EQ(g_untouched_time.load(), 3u);
    // A touch counts also while an upgrade runs.
    g_update_flag = 1;
    writeRecord(3, 0, 1);
    ticks(1);
    EXPECT_EQ(g_untouched_time.load(), 0u);
    g_update_flag = 0;
}

TEST_F(IdleTest, CompleteReportsAreTapsAndSwipesOnTheWindowInFront)
{
    makeTouchFifo();
    // Finger down at `down`, up at `up`; then one tick reads it.
    auto touch = [&](QPoint down, QPoint up) {
        report(down, true);
        report(up, false);
        ticks(1);
        EXPECT_EQ(g_untouched_time.load(), 0u);
        QCoreApplication::processEvents();
        flushDeletes();
    };
    struct Step {
        const char *what;
        QPoint down, up;
        int focus;
    } steps[] = {
        {"Back of the main menu", {51, 37}, {51, 37}, 0},
        {"tap on the status screen's LED size label", {100, 100}, {100, 100}, 0},
        {"tap on the status screen's tiles", {400, 300}, {400, 300}, 1},
        {"swipe below the menu buttons", {200, 460}, {300, 470}, 0},
        {"status screen's menu button", {50, 45}, {50, 45}, 1},
        {"move too short for a swipe", {200, 460}, {220, 460}, 1},
        {"tap on a menu button", {130, 180}, {130, 180}, 2},
        // The page covers the menu: its button under the finger is not touched.
        {"tap where the page covers a menu button", {560, 180}, {560, 180}, 2},
    };
    for (const Step &s : steps) {
        touch(s.down, s.up);
        EXPECT_EQ(g_page_focus.load(), s.focus) << s.what;
    }
    EXPECT_EQ(g_inputchoose, nullptr);
    EXPECT_NE(g_machinestate, nullptr);
}

TEST_F(IdleTest, TouchesAreCountedAndThoseANoticeTookApart)
{
    makeTouchFifo();
    // One tick reads the report; the events it posts are then delivered.
    auto finger = [&](bool down, QPoint at) {
        report(at, down);
        ticks(1);
        QCoreApplication::processEvents();
    };
    const uint32_t taps = HostTouchInjector::tapCount(), took = HostTouchInjector::tapsTakenByNotice();
    // A press alone is no touch yet; its release makes one (Back of the
    // main menu: the status screen comes).
    finger(true, {51, 37});
    EXPECT_EQ(HostTouchInjector::tapCount(), taps);
    finger(false, {51, 37});
    EXPECT_EQ(HostTouchInjector::tapCount(), taps + 1);
    EXPECT_EQ(HostTouchInjector::tapsTakenByNotice(), took);
    ASSERT_EQ(g_page_focus.load(), 0);

    // While the done notice shows: a touch on the status screen's tiles
    // (which opens the menu otherwise), then a finger that came down before
    // the notice and lifts while it shows. The notice takes both.
    int focusDuringNotice = -1;
    QTimer::singleShot(0, [&] {
        finger(true, {400, 300});
        finger(false, {400, 300});
        focusDuringNotice = g_page_focus.load();
        ticks(300);
    });
    g_tip->tip_create(1);
    EXPECT_EQ(focusDuringNotice, 0);
    EXPECT_EQ(HostTouchInjector::tapCount(), taps + 2);
    EXPECT_EQ(HostTouchInjector::tapsTakenByNotice(), took + 1);

    finger(true, {400, 300});
    QTimer::singleShot(0, [&] {
        finger(false, {400, 300});
        ticks(300);
    });
    g_tip->tip_create(1);
    EXPECT_EQ(HostTouchInjector::tapCount(), taps + 3);
    EXPECT_EQ(HostTouchInjector::tapsTakenByNotice(), took + 2);
    EXPECT_EQ(g_page_focus.load(), 0) << "the release went to the notice, so the tiles were not touched";

    // A finger that came down while the notice showed and lifts after it went.
    QTimer::singleShot(0, [&] {
        finger(true, {400, 300});
        ticks(299);
    });
    g_tip->tip_create(1);
    ASSERT_FALSE(g_tip->isVisible());
    finger(false, {400, 300});
    EXPECT_EQ(HostTouchInjector::tapCount(), taps + 4);
    EXPECT_EQ(HostTouchInjector::tapsTakenByNotice(), took + 3);
    EXPECT_EQ(g_page_focus.load(), 0);

    // Once the notice has gone, the same touch opens the menu.
    finger(true, {400, 300});
    finger(false, {400, 300});
    EXPECT_EQ(HostTouchInjector::tapCount(), taps + 5);
    EXPECT_EQ(HostTouchInjector::tapsTakenByNotice(), took + 3);
    EXPECT_EQ(g_page_focus.load(), 1);
}

TEST_F(IdleTest, WithoutTheHostsTouchDriverReportsAreActivityOnly)
{
    // The board's own panel driver presses the screen; the idle handling
    // only reads the device.
    lcd_touch::record_read = nullptr;
    lcd_touch::records_counted = nullptr;
    lcd_touch::device_reopened = nullptr;
    makeTouchFifo();
    const uint32_t taps = HostTouchInjector::tapCount();
    ticks(30);
    report({51, 37}, true);
    report({51, 37}, false);
    ticks(1);
    EXPECT_EQ(g_untouched_time.load(), 0u);
    QCoreApplication::processEvents();
    flushDeletes();
    EXPECT_EQ(g_page_focus.load(), 1) << "Back of the main menu was not pressed";
    EXPECT_EQ(HostTouchInjector::tapCount(), taps);

    // Installed again, the same report is a tap on Back: the status screen.
    Wiring::wireTouch();
    report({51, 37}, true);
    report({51, 37}, false);
    ticks(1);
    QCoreApplication::processEvents();
    flushDeletes();
    EXPECT_EQ(g_page_focus.load(), 0);
    EXPECT_EQ(HostTouchInjector::tapCount(), taps + 1);
    // The next tick takes the activity the press left, so that it does not
    // count for the next test.
    ticks(1);
}

TEST_F(IdleTest, PressesOnTheScreenCountAsActivity)
{
    ticks(40);
    QTest::mousePress(window->findChild<QWidget *>(QStringLiteral("centralWidget")), Qt::LeftButton);
    ticks(1);
    EXPECT_EQ(g_untouched_time.load(), 0u);
    ticks(2);
    EXPECT_EQ(g_untouched_time.load(), 2u);
}

TEST_F(IdleTest, WithoutADeviceTheTimeOutsStillFire)
{
    EXPECT_FALSE(lcd_touch::pInstance()->deviceOpen());
    open(g_option, PageId::MainWindow);
    ticks(301);
    EXPECT_EQ(g_option, nullptr);
}

TEST_F(IdleTest, SmartMappingRefusesBackWhileProgressIsShown)
{
    open(g_option, PageId::MainWindow);
    SmartMapping *sm = open(g_smartmapping, PageId::Option);
    QRoundProgressBar::create_qround_bar(sm);
    sm->on_Button_back_clicked();
    EXPECT_EQ(g_smartmapping, sm);
    EXPECT_EQ(g_page_focus.load(), 24);
    g_qround_bar->para_sync(100);
    sm->on_Button_back_clicked();
    EXPECT_EQ(g_smartmapping, nullptr);
    EXPECT_EQ(g_page_focus.load(), 5);
}

} // namespace
