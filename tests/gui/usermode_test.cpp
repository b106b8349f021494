// The user-mode load and save window of the main menu.
#include "gui_fixture.h"

#include "core/syncupdate.h"
#include "text_fit_check.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// Slot contents are written straight into model->user_mode. The window's parts are found by object
// name, and slot buttons are named by their index.
class UserModeWindowTest : public GuiTest {
protected:
    // A stored slot is the marker byte plus MODE_IMAGE_SIZE bytes all set to fill. A single byte
    // read later from the block therefore identifies the slot.
    void storeSlot(int s, uint8_t fill)
    {
        model->user_mode[s].setMarker(RamPara::MARKER_BYTE);
        std::memset(model->user_mode[s].image(), fill, RamPara::MODE_IMAGE_SIZE);
    }
    void emptyAll()
    {
        // All 16 slots are marked empty. Tests start from this state and store only the slots they
        // need.
        for (int s = 0; s < 16; ++s)
            model->user_mode[s].setMarker(RamPara::EMPTY_BYTE);
    }
    QWidget *modeWindow() { return window->modeWidget(); }
    QPushButton *slotButton(int s) { return modeWindow()->findChild<QPushButton *>(QString::number(s)); }
    QFrame *tile(int s) { return modeWindow()->findChild<QFrame *>(QStringLiteral("mode_tile_%1").arg(s)); }
    QLabel *badge(int s) { return modeWindow()->findChild<QLabel *>(QStringLiteral("mode_badge_%1").arg(s)); }
};

TEST_F(UserModeWindowTest, LoadWindowOpensAndCloses)
{
    emptyAll();
    // The first press on toolButton3 shows the load window with the pointer at 713,296 and the
    // call picture. The second press hides it, clears call_open and swaps the picture back. The
    // load window has no check box.
    window->on_toolButton3_clicked();
    ASSERT_NE(modeWindow(), nullptr);
    EXPECT_TRUE(modeWindow()->isVisible());
    EXPECT_EQ(modeWindow()->geometry(), QRect(62, 5, 652, 322));
    EXPECT_EQ(modeWindow()->findChild<QLabel *>(QStringLiteral("mode_title"))->text(), "User mode invocation");
    EXPECT_EQ(window->modePointer()->geometry(), QRect(713, 296, 18, 22));
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("toolButton3"))->property("png").toString(),
              ":/png/en_call.png");
    EXPECT_EQ(modeWindow()->findChild<QCheckBox *>(), nullptr);
    window->on_toolButton3_clicked();
    EXPECT_FALSE(modeWindow()->isVisible());
    EXPECT_EQ(window->call_open, 0);
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("toolButton3"))->property("png").toString(),
              ":/png/en_uncall.png");
}

TEST_F(UserModeWindowTest, LoadCopiesTheSlotThroughTheHandOff)
{
    emptyAll();
    storeSlot(4, 0x5A);
    block().setU16(RamPara::SAVE_REQUEST, 9);
    window->on_toolButton3_clicked();
    // Loading slot 4 goes through the hand-off. CURRENT_MODE becomes 5 (slot index plus one),
    // SAVE_REQUEST drops from 9 to 0, and the block bytes at MODE_IMAGE_START and at 4000 both
    // read the fill 0x5A.
    slotButton(4)->click();
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 5);
    EXPECT_EQ(block().u16(RamPara::SAVE_REQUEST), 0);
    EXPECT_EQ(block().u8(RamPara::MODE_IMAGE_START), 0x5A);
    EXPECT_EQ(block().u8(4000), 0x5A);
    EXPECT_EQ(window->tip_pending, 1);
    EXPECT_EQ(window->call_open, 1) << "the load window is shown again, rebuilt";
    // The window is rebuilt after the load. Flushing deferred deletes removes the old one, so
    // tile(4) finds the new tile, shown in use and green.
    flushDeletes();
    QLabel *inUse = tile(4)->findChild<QLabel *>(QStringLiteral("mode_in_use"));
    EXPECT_TRUE(inUse->isVisibleTo(modeWindow()));
    EXPECT_EQ(inUse->text(), "Using");
    EXPECT_EQ(tile(4)->styleSheet(), "background-color: #00D65B;border-radius:5px;");
}

// While the scaler holds the block the writes wait, but the window shows
// and acts on them at once.
TEST_F(UserModeWindowTest, WritesWaitingForTheBlockAreWhatTheWindowShowsAndActsOn)
{
    emptyAll();
    storeSlot(2, 0x11);
    storeSlot(4, 0x5A);
    block().setU16(RamPara::CURRENT_MODE, 3);
    window->syncUpdate();  // the refresh that follows a change: the menu's copy has it
    // While scaler is alive, writes queue in GuiHandoff instead of reaching the block.
    BlockHeldElsewhere scaler;
    window->on_toolButton3_clicked();
    slotButton(4)->click();
    flushDeletes();
    // One write is waiting and the block still holds mode 3 (slot index 2). Even so, the window
    // already marks slot 4 in use and no longer marks slot 2.
    EXPECT_EQ(GuiHandoff::pending(), 1);
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 3) << "not written yet";
    EXPECT_TRUE(tile(4)->findChild<QLabel *>(QStringLiteral("mode_in_use"))->isVisibleTo(modeWindow()));
    EXPECT_FALSE(tile(2)->findChild<QLabel *>(QStringLiteral("mode_in_use"))->isVisibleTo(modeWindow()));
    // Saving into slot 6 twice asks once.
    window->on_toolButton4_clicked();
    slotButton(5)->click();
    slotButton(5)->click();
    // Two waiting writes: the load and a single save request. The repeated press on slot 5 added
    // nothing.
    EXPECT_EQ(GuiHandoff::pending(), 2);
    scaler.release();
    // After release, one tick drains the queue. The block then shows mode 5, the slot 4 image and
    // save request 6 together.
    ticks(1);
    EXPECT_EQ(GuiHandoff::pending(), 0);
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 5);
    EXPECT_EQ(block().u8(RamPara::MODE_IMAGE_START), 0x5A);
    EXPECT_EQ(block().u16(RamPara::SAVE_REQUEST), 6);
}

TEST_F(UserModeWindowTest, LoadOfAnEmptySlotLoadsNothing)
{
    emptyAll();
    // The whole block is copied so that the press can be shown to change no byte of it.
    const RAM_PARA_BLOCK before = block();
    window->on_toolButton3_clicked();
    slotButton(7)->click();
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(window->tip_pending, 0);
    // The empty slot is still selected, green with g_mode_select 7, but nothing is loaded and no
    // notice is pending.
    EXPECT_EQ(tile(7)->styleSheet(), "background-color: #00D65B;border-radius:5px;");
    EXPECT_EQ(g_mode_select, 7);
}

TEST_F(UserModeWindowTest, SaveNamesTheSlotAndRefreshSavesIt)
{
    emptyAll();
    block().setU8(3000, 0x77);
    window->on_toolButton4_clicked();
    // The save window sits lower and is taller than the load window. Pressing slot 5 sets
    // SAVE_REQUEST to 6, again the slot index plus one.
    EXPECT_EQ(modeWindow()->geometry(), QRect(62, 67, 652, 342));
    slotButton(5)->click();
    EXPECT_EQ(block().u16(RamPara::SAVE_REQUEST), 6);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_EQ(window->tip_pending, 1);
    EXPECT_EQ(window->save_open, 1);
    // A second touch on the same slot makes no new request.
    ParaHandoff::changed() = 0;
    slotButton(5)->click();
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(window->tip_pending, 1);
}

TEST_F(UserModeWindowTest, OnlyEmptyFilterPacksEmptySlotsKeepingTheirNumbers)
{
    for (int s = 0; s < 16; ++s)
        storeSlot(s, 1);
    for (int s : {0, 1, 8})
        model->user_mode[s].setMarker(RamPara::EMPTY_BYTE);
    window->on_toolButton4_clicked();
    QCheckBox *box = modeWindow()->findChild<QCheckBox *>(QStringLiteral("mode_blank_box"));
    ASSERT_NE(box, nullptr);
    box->click();
    flushDeletes();
    EXPECT_EQ(g_mode_blank_check, 1);
    const int expected[3][2] = {{0, 0}, {1, 1}, {8, 2}};
    for (auto &e : expected) {
        const int p = e[1];
        // Grid place p is column p % 4 and row p / 4. Slot 8 at p = 2 lands at x 10 + 320 = 330
        // and y 38.
        EXPECT_EQ(tile(e[0])->pos(), QPoint(10 + 160 * (p % 4), 38 + 70 * (p / 4))) << e[0];
        EXPECT_EQ(badge(e[0])->text(), QString::number(e[0] + 1));
        EXPECT_TRUE(tile(e[0])->isVisibleTo(modeWindow()));
    }
    EXPECT_FALSE(tile(2)->isVisibleTo(modeWindow()));
    // The load window always shows every slot; the filter survives re-opening.
    window->on_toolButton3_clicked();
    flushDeletes();
    // The load window ignores the filter, but reopening the save window brings the filter back.
    EXPECT_TRUE(tile(2)->isVisibleTo(modeWindow()));
    window->on_toolButton4_clicked();
    flushDeletes();
    EXPECT_FALSE(tile(2)->isVisibleTo(modeWindow()));
    // g_mode_blank_check is global, so it is cleared for the tests that follow.
    g_mode_blank_check = 0;
}

// The only-empty box starts at 475 in both Chinese variants and at 425
// otherwise and ends at 644: 170 or 220 wide, 28 high.
TEST_F(UserModeWindowTest, OnlyEmptyBoxPlaceByLanguage)
{
    const struct {
        int language;
        QRect box;
    } cases[] = {{0, QRect(475, 5, 170, 28)},
                 {1, QRect(425, 5, 220, 28)},
                 {2, QRect(425, 5, 220, 28)},
                 {3, QRect(425, 5, 220, 28)},
                 {4, QRect(475, 5, 170, 28)}};
    for (const auto &c : cases) {
        g_language = c.language;
        window->on_toolButton4_clicked();
        QCheckBox *box = modeWindow()->findChild<QCheckBox *>(QStringLiteral("mode_blank_box"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->geometry(), c.box) << c.language;
        // The second press closes the save window, so the next language opens it anew.
        window->on_toolButton4_clicked();
    }
}

// Titles, the in-use mark, the only-empty box and the warning fit their boxes
// in every language, the boxes staying where they are; the in-use mark reads
// its language's text.
TEST_F(UserModeWindowTest, TextsFitTheirBoxesInEveryLanguage)
{
    const char *const kInUse[5] = {"使用中", "Using", "Использовать", "sử dụng", "使用中"};
    emptyAll();
    storeSlot(2, 1);
    // Mode 3 puts the in-use mark on slot index 2, in both windows.
    block().setU16(RamPara::CURRENT_MODE, 3);
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        // Pass 0 opens the save window and pass 1 the load window. Each is closed before the next
        // pass.
        for (int load = 0; load < 2; ++load) {
            if (load)
                window->on_toolButton3_clicked();
            else
                window->on_toolButton4_clicked();
            flushDeletes();
            // clippedTexts lists every text in the window that does not fit its box. Each entry
            // fails the test with its description.
            for (const ClippedText &c : clippedTexts(modeWindow()))
                ADD_FAILURE() << "language " << language << ": " << describe(c);
            QLabel *inUse = tile(2)->findChild<QLabel *>(QStringLiteral("mode_in_use"));
            EXPECT_TRUE(inUse->isVisibleTo(modeWindow())) << language;
            EXPECT_EQ(inUse->geometry(), QRect(51, 36, 48, 22));
            // Shown without the closing soft hyphen of the Chinese text.
            EXPECT_EQ(inUse->text(), QString::fromUtf8(kInUse[language])) << language;
            EXPECT_EQ(modeWindow()->findChild<QLabel *>(QStringLiteral("mode_title"))->geometry(), QRect(10, 5, 210, 28));
            // Only the save window has the warning text.
            if (!load) {
                EXPECT_EQ(modeWindow()->findChild<QLabel *>(QStringLiteral("mode_warn_text"))->geometry(),
                          QRect(38, 310, 420, 28));
            }
            window->mode_window_close();
        }
    }
}

// The pointer beside the tool button shows its arrow only: what lies under
// the rest of its box stays as it was, also over the widest button picture
// (Russian, 75 of the button's 80 pixels, from x 722 on).
TEST_F(UserModeWindowTest, PointerShowsOnlyItsArrow)
{
    emptyAll();
    g_language = 2;
    window->language_changed();
    window->on_tools_clicked();
    for (int load = 0; load < 2; ++load) {
        if (load)
            window->on_toolButton3_clicked();
        else
            window->on_toolButton4_clicked();
        QLabel *pointer = window->modePointer();
        ASSERT_TRUE(pointer->isVisible());
        const QRect box = pointer->geometry();
        // The pointer sits at y 296 beside the load button and at y 378 for the save window.
        ASSERT_EQ(box, load ? QRect(713, 296, 18, 22) : QRect(713, 378, 18, 22));
        // The window is grabbed with the pointer and again without it. Only pixels inside the
        // pointer's box are compared.
        const QImage with = window->grab().toImage();
        pointer->hide();
        const QImage without = window->grab().toImage();
        pointer->show();
        int changed = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const bool same = with.pixelColor(x, y) == without.pixelColor(x, y);
                changed += !same;
                // From x 722 on, and along the top and bottom rows of the box, the pointer must
                // leave the pixels as they were.
                if (x >= 722 || y == box.top() || y == box.bottom()) {
                    EXPECT_TRUE(same) << "load " << load << " at " << x << "," << y;
                }
            }
        }
        // More than 20 changed pixels, plus a change near the left edge at mid height, show that
        // the arrow itself is drawn.
        EXPECT_GT(changed, 20) << "the arrow is drawn";
        EXPECT_NE(with.pixelColor(box.left() + 2, box.center().y()), without.pixelColor(box.left() + 2, box.center().y()));
        window->mode_window_close();
    }
}

TEST_F(UserModeWindowTest, RepeatedTouchesNeverUseFreedWidgets)
{
    emptyAll();
    storeSlot(2, 3);
    window->on_toolButton4_clicked();
    // Slot presses and check box clicks alternate, and each rebuilds the window. processEvents
    // lets queued events run between presses. The check box is fetched afresh each time because
    // the old one may be gone.
    for (int i = 0; i < 5; ++i) {
        slotButton(i % 3)->click();
        modeWindow()->findChild<QCheckBox *>()->click();
        QCoreApplication::processEvents();
    }
    window->on_toolButton3_clicked();
    for (int i = 0; i < 5; ++i) {
        slotButton(2)->click();
        QCoreApplication::processEvents();
    }
    flushDeletes();
    // After all the rebuilds, exactly one widget_mode remains.
    EXPECT_EQ(window->findChildren<QWidget *>(QStringLiteral("widget_mode")).size(), 1);
    g_mode_blank_check = 0;
}

} // namespace

namespace {

// The save named on the window is carried out by the next refresh, which
// also shows the done notice on the main menu.
TEST_F(UserModeWindowTest, RefreshAfterASaveStoresTheSlotAndShowsTheNotice)
{
    emptyAll();
    SyncUpdate sync;
    block().setU8(3000, 0x77);
    g_page_focus = 1;
    window->on_toolButton4_clicked();
    slotButton(5)->click();
    ASSERT_EQ(block().u16(RamPara::SAVE_REQUEST), 6);
    ParaHandoff::changed() = 0;  // the scaler applied it
    bool noticeShown = false;
    // The notice check runs from a zero-delay timer. It fires inside para_sync while the notice is
    // up, and ticks(300) then lets the notice run out before para_sync returns.
    QTimer::singleShot(0, [&] {
        noticeShown = g_tip->isVisible() && g_tip->frame() != nullptr;
        ticks(300);
    });
    sync.para_sync(1);
    EXPECT_TRUE(noticeShown);
    EXPECT_EQ(window->tip_pending, 0);
    EXPECT_FALSE(g_tip->isVisible());
    // The slot is stored after para_sync returns, so spinUntil waits for persistPending to clear
    // before slot 5 is read.
    ASSERT_TRUE(spinUntil([&] { return !sync.persistPending(); }));
    EXPECT_TRUE(model->user_mode[5].stored());
    EXPECT_EQ(model->user_mode[5].image()[3000 - RamPara::MODE_IMAGE_START], 0x77);
    // CURRENT_MODE takes 6, the saved slot's number, and the request is cleared.
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 6);
    EXPECT_EQ(block().u16(RamPara::SAVE_REQUEST), 0);
    // The in-use mark follows at the next rebuild.
    window->on_toolButton4_clicked();
    window->on_toolButton4_clicked();
    flushDeletes();
    EXPECT_TRUE(tile(5)->findChild<QLabel *>(QStringLiteral("mode_in_use"))->isVisibleTo(modeWindow()));
}

} // namespace
