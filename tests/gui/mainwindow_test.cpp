// The main menu: swipe and buttons, the tool strip through the hand-off, the
// menu lock, the tick's delayed reboot and the upgrade screen from a thread.
#include "gui_fixture.h"

#include "gui/firmwareupdate.h"
#include "gui/gui_pages.h"
#include "gui/lockwindow.h"
#include "gui/picture/inputchoose.h"
#include "gui/setup/custommode.h"
#include "gui/system/machinestate.h"
#include "gui/system/option.h"
#include "protocol/message_deal.h"
#include "text_fit_check.h"
#include "wait_until.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <thread>

namespace {

QString png(QObject *o) { return o->property("png").toString(); }

int rebootsInJournal()
{
    const auto j = platform::CommandRunner::journal();
    return int(std::count(j.begin(), j.end(), std::string("reboot")));
}

class MainWindowTest : public GuiTest {
protected:
    QWidget *central() { return child<QWidget>("centralWidget"); }
};

// Each case starts from page 1 with no lock window, then drags from (300, 240) by (dx, dy). The
// cases show that a drag opens the lock window and sets the focus to 0 only when |dx| is over 20
// and |dy| is under 50, in either horizontal direction. For example, (21, 49) opens it, (21, 50)
// does not, and (20, 0) does not.
TEST_F(MainWindowTest, SwipeTable)
{
    struct Case {
        int dx, dy;
        bool opens;
    } cases[] = {{20, 0, false}, {21, 49, true}, {21, 50, false}, {-21, 0, true}, {-300, -49, true}, {0, 0, false}};
    for (const Case &c : cases) {
        // Reset on every pass, so a case that opened the lock window cannot make the next one
        // pass.
        g_page_focus = 1;
        g_lockwindow = nullptr;
        const QPoint from(300, 240);
        sendPressRelease(central(), from, from + QPoint(c.dx, c.dy));
        EXPECT_EQ(g_lockwindow != nullptr, c.opens) << c.dx << "," << c.dy;
        EXPECT_EQ(g_page_focus.load(), c.opens ? 0 : 1) << c.dx << "," << c.dy;
        // Closes the lock window a swipe opened, so it does not count in the next case.
        closeTopLevels();
    }
}

// A 120-pixel drag that starts on a menu button would count as a swipe by the table above. Here it
// must still act as that button's click: the machine-state page opens with focus 2, and no lock
// window appears.
TEST_F(MainWindowTest, PressesOnMenuButtonsAreTheButtonsNotASwipe)
{
    auto *ms = child<QPushButton>("machinestate");
    const QPoint from = ms->mapToGlobal(QPoint(40, 80));
    sendPressRelease(ms, from, from + QPoint(120, 0));
    EXPECT_EQ(g_lockwindow, nullptr);
    EXPECT_NE(g_machinestate, nullptr);
    EXPECT_EQ(g_page_focus.load(), 2);
}

// For each menu button, this checks the page that opens, that page's focus number, and that it is
// modal. It also checks that opening the page clears call_open and hides the mode window that a
// load tap had opened.
TEST_F(MainWindowTest, MenuButtonsOpenTheirPagesAndCloseTheUserModeWindow)
{
    struct Case {
        const char *button;
        int focus;
        std::function<QDialog *()> page;
    } cases[] = {
        {"machinestate", 2, [] { return (QDialog *)g_machinestate; }},
        {"inputchoose", 3, [] { return (QDialog *)g_inputchoose; }},
        {"custommode", 4, [] { return (QDialog *)g_custommode; }},
        {"option", 5, [] { return (QDialog *)g_option; }},
        {"Button_back", 0, [] { return (QDialog *)g_lockwindow; }},
    };
    for (const Case &c : cases) {
        g_page_focus = 1;
        // The load mode is opened first, so each case can see the page click close it again.
        window->on_toolButton3_clicked();  // the load window is open
        ASSERT_EQ(window->call_open, 1);
        child<QPushButton>(c.button)->click();
        QDialog *page = c.page();
        ASSERT_NE(page, nullptr) << c.button;
        EXPECT_TRUE(page->isVisible()) << c.button;
        EXPECT_TRUE(page->isModal()) << c.button;
        EXPECT_EQ(g_page_focus.load(), c.focus) << c.button;
        EXPECT_EQ(window->call_open, 0) << c.button;
        EXPECT_FALSE(window->modeWidget()->isVisible()) << c.button;
        closeTopLevels();
    }
}

TEST_F(MainWindowTest, BackOfPagesOpenedFromTheMenuReturnsToPageOne)
{
    // The option page is opened from the menu. Save mode is then set, so the back button can be
    // seen to restore the idle icons.
    child<QPushButton>("option")->click();
    ASSERT_NE(g_option, nullptr);
    window->on_toolButton4_clicked();
    ASSERT_EQ(png(child<QToolButton>("toolButton4")), ":/png/en_save.png");
    g_option->on_Button_back_clicked();
    // The page is deleted with deleteLater, so g_option only reads null once pending deletes have
    // run.
    flushDeletes();
    EXPECT_EQ(g_option, nullptr);
    EXPECT_EQ(g_page_focus.load(), 1);
    // The main window was re-translated: the idle load/save images are back.
    EXPECT_EQ(png(child<QToolButton>("toolButton4")), ":/png/en_unsave.png");
}

// Locking keeps the menu's page buttons from working. The tool strip and the back button still
// work.
TEST_F(MainWindowTest, LockedMenuIgnoresPageButtonsButNotBackSwipeOrTools)
{
    window->on_Button_lock_clicked();
    EXPECT_EQ(window->menu_locked, 1);
    EXPECT_EQ(block().u16(RamPara::LOCK_FLAG), 1);
    // The lock writes its word straight to the block, unlike the tool writes, which set the
    // changed flag.
    EXPECT_EQ(ParaHandoff::changed().load(), 0) << "the lock raises no change";
    EXPECT_EQ(png(child<QPushButton>("Button_lock")), ":/png/lock.png");
    for (const char *b : {"machinestate", "inputchoose", "custommode", "option"})
        child<QPushButton>(b)->click();
    EXPECT_EQ(g_machinestate, nullptr);
    EXPECT_EQ(g_inputchoose, nullptr);
    EXPECT_EQ(g_custommode, nullptr);
    EXPECT_EQ(g_option, nullptr);
    child<QPushButton>("tools")->click();
    EXPECT_TRUE(child<QWidget>("widget")->isVisible());
    child<QPushButton>("Button_back")->click();
    EXPECT_NE(g_lockwindow, nullptr);
    closeTopLevels();
    // The lock follows the block (a host wrote the word): one tap unlocks.
    block().setU16(RamPara::LOCK_FLAG, 1);
    // para_init reloads menu_locked from the block. The single tap that follows then toggles the
    // lock from 1 to 0.
    window->para_init();
    window->on_Button_lock_clicked();
    EXPECT_EQ(window->menu_locked, 0);
    EXPECT_EQ(block().u16(RamPara::LOCK_FLAG), 0);
    EXPECT_EQ(png(child<QPushButton>("Button_lock")), ":/png/unlock.png");
}

// Each step seeds BLACKOUT, refreshes, and then taps once. The seeds include 2 and 7, outside 0
// and 1. The tap always writes 0 or 1, and each tap sets the changed flag.
TEST_F(MainWindowTest, BlackOutToggleWritesThroughTheHandOff)
{
    auto *b1 = child<QToolButton>("toolButton1");
    struct Step {
        uint16_t before, after;
        const char *icon;
    } steps[] = {{0, 1, ":/png/en_closeled.png"}, {1, 0, ":/png/en_uncloseled.png"}, {2, 1, ":/png/en_closeled.png"},
                 {7, 0, ":/png/en_uncloseled.png"}};
    for (const Step &s : steps) {
        block().setU16(RamPara::BLACKOUT, s.before);
        ParaHandoff::changed() = 0;
        window->para_init();
        // Before the tap, the icon reads as on only for the exact value 1. Seeds 2 and 7 show the
        // off icon.
        EXPECT_EQ(png(b1), s.before == 1 ? ":/png/en_closeled.png" : ":/png/en_uncloseled.png") << s.before;
        b1->click();
        EXPECT_EQ(block().u16(RamPara::BLACKOUT), s.after) << s.before;
        EXPECT_EQ(ParaHandoff::changed().load(), 1) << s.before;
        EXPECT_EQ(png(b1), s.icon) << s.before;
        EXPECT_EQ(b1->iconSize(), QSize(43, 62));
    }
}

// The toggle acts on the window that AUDIO_WINDOW names, only if that window is on. Index 7, or
// window 2 switched off, falls back to window 0, and then AUDIO_WINDOW is rewritten to 0.
TEST_F(MainWindowTest, AudioToggleUsesTheAudioWindowOrWindowZero)
{
    struct Case {
        uint8_t index;
        uint16_t win2On;
        int expectWindow;
        uint16_t expectIndex;
    } cases[] = {{2, 1, 2, 2}, {7, 1, 0, 0}, {2, 0, 0, 0}};
    for (const Case &c : cases) {
        // The whole block is zeroed so that an earlier case's volume, flags or window-on word
        // cannot leak in. ParaHandoff::changed is not reset here.
        std::memset(block().bytes, 0, sizeof block().bytes);
        block().setU16(RamPara::AUDIO_WINDOW, c.index);
        block().setU16(RamPara::window(2) + RamPara::WIN_ON, c.win2On);
        const size_t w = RamPara::window(c.expectWindow);
        window->on_toolButton2_clicked();
        // The first tap writes 255 to the volume byte and 0x80 to the flags byte of the chosen
        // window. The second tap zeroes both.
        EXPECT_EQ(block().u8(w + RamPara::WIN_VOLUME), 255);
        EXPECT_EQ(block().u8(w + RamPara::WIN_AUDIO), 0x80);
        EXPECT_EQ(block().u16(RamPara::AUDIO_WINDOW), c.expectIndex);
        EXPECT_EQ(png(child<QToolButton>("toolButton2")), ":/png/en_unslience.png");
        window->on_toolButton2_clicked();
        EXPECT_EQ(block().u8(w + RamPara::WIN_VOLUME), 0);
        EXPECT_EQ(block().u8(w + RamPara::WIN_AUDIO), 0);
        EXPECT_EQ(png(child<QToolButton>("toolButton2")), ":/png/en_slience.png");
        // After two writes this still reads 1, so it is a flag that is set, not a counter. The
        // same holds for three taps in the next test.
        EXPECT_EQ(ParaHandoff::changed().load(), 1);
    }
}

TEST_F(MainWindowTest, WritesWaitForTheScalerWithoutBlockingTheGui)
{
    // Lets go by itself after a while, so a click that waits for the block
    // comes back (late) instead of hanging the test.
    BlockHeldElsewhere scaler(5000);
    // The tap returns while the mutex is held. It leaves one pending write in GuiHandoff instead
    // of waiting.
    child<QToolButton>("toolButton1")->click();
    EXPECT_FALSE(scaler.gaveUp()) << "the click waited for the scaler";
    EXPECT_EQ(block().u16(RamPara::BLACKOUT), 0) << "nothing written while the scaler holds the mutex";
    EXPECT_EQ(GuiHandoff::pending(), 1);
    // Ticks while the scaler still holds the block write nothing.
    ticks(3);
    EXPECT_EQ(block().u16(RamPara::BLACKOUT), 0);
    scaler.release();
    // One tick after the release is enough to apply the pending write and set the changed flag.
    ticks(1);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(block().u16(RamPara::BLACKOUT), 1);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
}

// Quick taps while the scaler holds the block: each acts on what the ones
// before it asked for, so the block, the icons and the lock end where that
// many taps lead.
TEST_F(MainWindowTest, QuickTapsWhileTheBlockIsHeldEndWhereTheTapsLead)
{
    struct Case {
        const char *button;
        size_t word;
        int taps;
        uint16_t value;
        const char *icon;
        // The lock cases expect 0, because the lock raises no change.
        uint8_t change;  // para_changed once the writes landed
    } cases[] = {
        {"toolButton1", RamPara::BLACKOUT, 1, 1, ":/png/en_closeled.png", 1},
        {"toolButton1", RamPara::BLACKOUT, 2, 0, ":/png/en_uncloseled.png", 1},
        {"toolButton1", RamPara::BLACKOUT, 3, 1, ":/png/en_closeled.png", 1},
        {"Button_lock", RamPara::LOCK_FLAG, 1, 1, ":/png/lock.png", 0},
        {"Button_lock", RamPara::LOCK_FLAG, 2, 0, ":/png/unlock.png", 0},
        // Audio of window 0: volume byte then flags byte, read as one word.
        {"toolButton2", RamPara::window(0) + RamPara::WIN_VOLUME, 1, 0x80FF, ":/png/en_unslience.png", 1},
        {"toolButton2", RamPara::window(0) + RamPara::WIN_VOLUME, 2, 0x0000, ":/png/en_slience.png", 1},
    };
    for (const Case &c : cases) {
        const std::string name = std::string(c.button) + " x" + std::to_string(c.taps);
        // All three words are zeroed and para_init is called, so every case starts from off icons
        // and an unlocked menu.
        block().setU16(RamPara::BLACKOUT, 0);
        block().setU16(RamPara::LOCK_FLAG, 0);
        block().setU16(RamPara::window(0) + RamPara::WIN_VOLUME, 0);
        window->para_init();
        // Cleared after para_init, so c.change counts only what the taps' writes set.
        ParaHandoff::changed() = 0;
        // This scaler has no give-up time. It holds the block until release().
        BlockHeldElsewhere scaler;
        QAbstractButton *b = child<QAbstractButton>(c.button);
        for (int i = 0; i < c.taps; ++i)
            b->click();
        // Each tap queues its own write, so the pending count equals the number of taps. The icon
        // already shows the state those taps lead to. For example, three blackout taps give on,
        // off, on, and so the closed icon.
        EXPECT_EQ(GuiHandoff::pending(), c.taps) << name;
        EXPECT_EQ(png(b), c.icon) << name;
        // A refresh meanwhile shows the same.
        window->para_init();
        EXPECT_EQ(png(b), c.icon) << name << " after a refresh";
        scaler.release();
        ticks(1);
        EXPECT_EQ(GuiHandoff::pending(), 0) << name;
        EXPECT_EQ(block().u16(c.word), c.value) << name;
        EXPECT_EQ(png(b), c.icon) << name;
        EXPECT_EQ(ParaHandoff::changed().load(), c.change) << name;
        // Once the writes land, menu_locked agrees with the LOCK_FLAG word in every case,
        // including the blackout and audio ones.
        EXPECT_EQ(window->menu_locked, block().u16(RamPara::LOCK_FLAG)) << name;
    }
}

// The language and the valid mask pick the machine-state image, its size and the load button's
// icon size. Mask 0x17 clears bit 3, so language 3 gets the English set, as language 9, past the
// listed ones, does.
TEST_F(MainWindowTest, ToolStripLanguageVariantsAndSizes)
{
    struct Case {
        int language;
        uint32_t mask;
        const char *machinestate;
        QSize size;
        QSize call;
    } cases[] = {
        {0, 0x1F, ":/png/machinestate.png", {104, 149}, {44, 62}},
        {1, 0x1D, ":/png/en_machinestate.png", {88, 132}, {66, 62}},
        {2, 0x1F, ":/png/ru_machinestate.png", {184, 165}, {75, 62}},
        {3, 0x17, ":/png/en_machinestate.png", {88, 132}, {66, 62}},
        {4, 0x1F, ":/png/tn_machinestate.png", {104, 149}, {44, 62}},
        {9, 0x1F, ":/png/en_machinestate.png", {88, 132}, {66, 62}},
    };
    for (const Case &c : cases) {
        g_language = c.language;
        g_lcd_lang_valid = c.mask;
        window->language_changed();
        auto *ms = child<QPushButton>("machinestate");
        EXPECT_EQ(png(ms), c.machinestate) << c.language;
        EXPECT_EQ(ms->iconSize(), c.size) << c.language;
        // A non-null icon shows that the resource path actually loaded, not just that the property
        // was set.
        EXPECT_FALSE(ms->icon().isNull()) << "image present for " << c.language;
        EXPECT_EQ(child<QToolButton>("toolButton3")->iconSize(), c.call) << c.language;
    }
}

TEST_F(MainWindowTest, ToolsButtonShowsAndHidesTheStripAndDropsTheModeWindow)
{
    auto *tools = child<QPushButton>("tools");
    auto *strip = child<QWidget>("widget");
    EXPECT_FALSE(strip->isVisible());
    tools->click();
    EXPECT_TRUE(strip->isVisible());
    // Save mode is opened so that closing the strip can be seen to drop it.
    window->on_toolButton4_clicked();
    EXPECT_EQ(window->save_open, 1);
    // Hiding the strip clears save_open and call_open, deletes the mode widget, hides its pointer
    // and restores the unsave icon.
    tools->click();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(window->save_open, 0);
    EXPECT_EQ(window->call_open, 0);
    EXPECT_EQ(window->modeWidget(), nullptr);
    EXPECT_FALSE(window->modePointer()->isVisible());
    EXPECT_EQ(png(child<QToolButton>("toolButton4")), ":/png/en_unsave.png");
    flushDeletes();
    tools->click();
    window->on_toolButton3_clicked();
    EXPECT_TRUE(window->modeWidget()->isVisible());
}

// Each case stamps the reboot time a given number of ticks back. The reboot must be issued on the
// tick that brings now minus the stamp to 300. For example, a stamp 100 ticks ago gives 199 quiet
// ticks, and the next tick issues the reboot.
TEST_F(MainWindowTest, RebootIsIssuedOnceAtThreeHundredTicksAfterTheStamp)
{
    struct Case {
        uint32_t stampAgo;
        int quietTicks;  // ticks without a reboot, the next one issues it
    } cases[] = {{0, 299}, {100, 199}, {5000, 0}};
    for (const Case &c : cases) {
        platform::CommandRunner::clearJournal();
        g_app_reset_flag = 0;
        // With the flag still 0, this tick issues nothing but moves the clock.
        ticks(1);
        // The subtraction is unsigned, so now minus the stamp equals stampAgo even if the stamp
        // wraps below zero. A stamp 5000 ticks ago is already past 300, so the very next tick
        // reboots.
        G_reboot_tickTicks = G_timeTicks.load() - c.stampAgo;
        g_app_reset_flag = 1;
        ticks(c.quietTicks);
        EXPECT_EQ(rebootsInJournal(), 0) << c.stampAgo;
        ticks(1);
        EXPECT_EQ(rebootsInJournal(), 1) << c.stampAgo;
        // 500 more ticks with the flag still set must not issue a second reboot.
        ticks(500);
        EXPECT_EQ(rebootsInJournal(), 1) << "issued once, not every tick";
    }
}

// Each tick adds exactly one to G_timeTicks. From 0xFFFFFFFF, two ticks wrap it through 0 to 1.
TEST_F(MainWindowTest, TickIsTheOnlyClock)
{
    const uint32_t before = G_timeTicks.load();
    ticks(250);
    EXPECT_EQ(G_timeTicks.load(), before + 250);
    G_timeTicks = 0xFFFFFFFFu;
    ticks(2);
    EXPECT_EQ(G_timeTicks.load(), 1u);
}

TEST_F(MainWindowTest, UpgradeScreenFromWorkerThreads)
{
    // update_start is called from a worker thread. The screen exists only after the GUI thread has
    // processed events, which spinUntil does.
    ASSERT_EQ(g_move_update, nullptr);
    std::thread a([] { g_mainwindow->update_start(); });
    a.join();
    EXPECT_EQ(g_move_update, nullptr) << "widgets are touched on the GUI thread only";
    ASSERT_TRUE(spinUntil([] { return g_move_update != nullptr; }));
    EXPECT_TRUE(g_move_update->isVisible());
    // The screen fills the whole 800-by-480 display.
    EXPECT_EQ(g_move_update->size(), QSize(800, 480));
    // Start twice and end once from another thread: one screen, then none.
    FirmwareUpdate *first = g_move_update;
    std::thread b([] {
        g_mainwindow->update_start();
        g_mainwindow->update_over();
    });
    b.join();
    // A start followed by an end from the same thread leaves no screen. The pointer goes back to
    // null, and after the deferred deletes the first screen is no longer a top-level widget.
    ASSERT_TRUE(spinUntil([] { return g_move_update == nullptr; }));
    flushDeletes();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_NE(w, first);
    // End without a start does nothing.
    std::thread c([] { g_mainwindow->update_over(); });
    c.join();
    // Runs any queued work from the end call, so a screen it might create would be visible to the
    // check that follows.
    QCoreApplication::processEvents();
    EXPECT_EQ(g_move_update, nullptr);
}

TEST_F(MainWindowTest, UploadCommandsReachTheScreenThroughTheHook)
{
    message_deal::upgrade_display = &MainWindow::upgrade_display; // as the start-up wires it
    std::thread link([] { message_deal::upgrade_display(true); });
    link.join();
    ASSERT_TRUE(spinUntil([] { return g_move_update != nullptr; }));
    // With g_update_flag set, each tick moves the screen's image, so four ticks must change
    // imageY.
    g_update_flag = 1;
    const int y0 = g_move_update->imageY();
    ticks(4);
    EXPECT_NE(g_move_update->imageY(), y0) << "the tick animates the screen while the flag is set";
    std::thread end([] { message_deal::upgrade_display(false); });
    end.join();
    ASSERT_TRUE(spinUntil([] { return g_move_update == nullptr; }));
    // The flag and the hook are cleared again so that later tests see neither.
    g_update_flag = 0;
    message_deal::upgrade_display = nullptr;
}

TEST_F(MainWindowTest, SyncUpdateRefreshesToolIconsFromTheBlock)
{
    block().setU16(RamPara::BLACKOUT, 1);
    window->syncUpdate();
    EXPECT_EQ(png(child<QToolButton>("toolButton1")), ":/png/en_closeled.png");
    // The shadow is made equal to the block, so the second syncUpdate has no parameter change to
    // act on. The address label must still follow g_str_ip.
    model->ram_para_shadow = model->ram_para;
    g_str_ip = QStringLiteral("<b>10.0.0.9</b>");
    window->syncUpdate();
    auto *ip = child<QLabel>("label_IPaddr");
    EXPECT_EQ(ip->text(), g_str_ip);
    // The label shows the address as plain text, so the tags in the test string appear literally
    // instead of making it bold.
    EXPECT_EQ(ip->textFormat(), Qt::PlainText);
    g_str_ip.clear();
}

// The longest address fits the 170-pixel box at the menu's bold 15 points or
// in a smaller size of the same font; a short one is back at 15 points.
TEST_F(MainWindowTest, AddressFitsItsBox)
{
    auto *ip = child<QLabel>("label_IPaddr");
    const QFont own = ip->font();
    ASSERT_TRUE(own.bold()) << own.toString().toStdString();
    g_str_ip = QStringLiteral("255.255.255.255");
    window->ip_changed();
    EXPECT_EQ(ip->text(), g_str_ip);
    // The label keeps its 170-by-40 box at x 520. Any text clipped in it is reported as its own
    // failure.
    EXPECT_EQ(ip->geometry(), QRect(520, 18, 170, 40));
    for (const ClippedText &c : clippedTexts(ip))
        ADD_FAILURE() << describe(c);
    EXPECT_TRUE(ip->font().bold());
    // The longest address is drawn in a smaller pixel size than the label's own font, and it stays
    // bold.
    EXPECT_LT(QFontInfo(ip->font()).pixelSize(), QFontInfo(own).pixelSize());
    g_str_ip = QStringLiteral("10.0.0.9");
    window->ip_changed();
    // A short address brings the font back to its original size.
    EXPECT_EQ(QFontInfo(ip->font()).pixelSize(), QFontInfo(own).pixelSize());
    g_str_ip.clear();
}

} // namespace
