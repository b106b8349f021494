// Timed notices: 300 ticks, the modal call returning only then, the
// replacement rule, kind 2, and the texts by language.
#include "gui_fixture.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace {

class NoticeTest : public GuiTest {};

// tip_create(1) is modal. The queued lambda runs inside its event loop and drives the ticks. The
// notice is still shown after 299 ticks and closes on the 300th, and only then does tip_create
// return, with counted at 300.
TEST_F(NoticeTest, DoneNoticeStaysThreeHundredTicksAndTheCallWaits)
{
    int ticksWhenReturned = -1;
    int shownAt299 = -1;
    int counted = 0;
    // Queued before the modal call, so it runs once the dialog's loop starts, while the notice is
    // showing.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(g_tip->isVisible());
        EXPECT_EQ(g_tip_flag.load(), 1);
        // The done notice is a 180-by-100 box at (310, 190), showing the check image.
        EXPECT_EQ(g_tip->geometry(), QRect(310, 190, 180, 100));
        auto *icon = g_tip->findChild<QLabel *>(QStringLiteral("tip_icon"));
        EXPECT_NE(icon, nullptr);
        if (icon) {
            EXPECT_EQ(icon->property("png").toString(), ":/png/check_180.png");
        }
        for (int i = 0; i < 299; ++i, ++counted)
            window->slot_update_timer_ticks();
        shownAt299 = g_tip->isVisible();
        window->slot_update_timer_ticks();
        ++counted;
    });
    g_tip->tip_create(1);
    ticksWhenReturned = counted;
    EXPECT_EQ(shownAt299, 1);
    EXPECT_EQ(ticksWhenReturned, 300);
    EXPECT_FALSE(g_tip->isVisible());
    EXPECT_EQ(g_tip_flag.load(), 0);
}

// The first notice, kind 3, is still running when kind 4 arrives after 100 ticks. The second call
// returns at once, swaps in its text and a wider 340-pixel box, and keeps the first notice's
// clock. After 200 more ticks, 300 in all, the notice is hidden.
TEST_F(NoticeTest, ANewNoticeReplacesTheContentButKeepsTheTime)
{
    QString textAt100;
    bool visibleAfter300 = true;
    QTimer::singleShot(0, [&] {
        ticks(100);
        g_tip->tip_create(4);  // returns at once: the first notice's run goes on
        auto *text = g_tip->findChild<QLabel *>(QStringLiteral("tip_text"));
        textAt100 = text ? text->text() : QString();
        EXPECT_EQ(g_tip->geometry(), QRect(200, 190, 340, 100));
        ticks(200);
        visibleAfter300 = g_tip->isVisible();
    });
    const int before = g_tip->created();
    g_tip->tip_create(3);
    EXPECT_EQ(textAt100, "USB drive is unplugged.");
    // The state dump's count: two notices with content, shown as one.
    EXPECT_EQ(g_tip->created(), before + 2);
    EXPECT_FALSE(visibleAfter300);
    EXPECT_EQ(g_tip_flag.load(), 0);
}

// Kind 2 during a running notice removes the frame but leaves the dialog up until the original 300
// ticks, 10 plus 290, run out.
TEST_F(NoticeTest, KindTwoLeavesTheBareDialogUntilTheTimeOut)
{
    bool frameGone = false, stillShown = false;
    QTimer::singleShot(0, [&] {
        ticks(10);
        g_tip->tip_create(2);
        frameGone = g_tip->frame() == nullptr;
        stillShown = g_tip->isVisible();
        ticks(290);
    });
    g_tip->tip_create(5);
    EXPECT_TRUE(frameGone);
    EXPECT_TRUE(stillShown);
    EXPECT_FALSE(g_tip->isVisible());
    // Kind 2 alone shows nothing, and is not counted as a notice.
    const int before = g_tip->created();
    // Kind 2 with no notice running shows nothing and leaves created unchanged.
    g_tip->tip_create(2);
    EXPECT_FALSE(g_tip->isVisible());
    EXPECT_EQ(g_tip->created(), before);
    EXPECT_EQ(g_tip_flag.load(), 0);
}

TEST_F(NoticeTest, TextsByLanguage)
{
    struct Case {
        int language;
        uint32_t mask;
        int kind;
        const char *text;
    } cases[] = {
        {2, 0x1B, 4, "USB drive is unplugged."},
        {2, 0x1F, 4, "USB-накопитель отключен \nот сети."},
        {0, 0x1F, 3, "U盘已接入\n请稍候…"},
        {4, 0x1F, 5, "正在讀取中，請稍候…"},
        {3, 0x1F, 5, "Đang đọc,xin vui lòng chờ …"},
        {1, 0x00, 3, "USB driver is connected,please wait..."},
    };
    for (const Case &c : cases) {
        g_language = c.language;
        g_lcd_lang_valid = c.mask;
        EXPECT_EQ(TIP::kindText(c.kind), QString::fromUtf8(c.text)) << c.language << " " << c.kind;
    }
}

} // namespace
