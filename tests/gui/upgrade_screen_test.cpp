// The firmware update screen: the bouncing image, the dots, the text place.
#include "gui_fixture.h"

#include "gui/firmwareupdate.h"

#include <QLabel>

namespace {

// Each test starts the update screen itself. TearDown ends the screen and lowers g_update_flag
// before the base TearDown, so a flag raised in one test cannot animate the next test's screen.
class UpgradeScreenTest : public GuiTest {
protected:
    void TearDown() override
    {
        firmware_update_over();
        g_update_flag = 0;
        GuiTest::TearDown();
    }
};

TEST_F(UpgradeScreenTest, ImageBouncesInsideItsBand)
{
    firmware_update_start();
    ASSERT_NE(g_move_update, nullptr);
    g_update_flag = 1;
    G_timeTicks = 1;  // the next tick is even
    std::vector<int> ys;
    // Only even ticks move the image, so 200 ticks give about 100 moves. That is enough for 6
    // steps down to 182, then 22 up to 160, and then further full passes. Both bounds and both
    // turns are therefore recorded.
    for (int i = 0; i < 200; ++i) {
        window->slot_update_timer_ticks();
        ys.push_back(g_move_update->imageLabel()->y());
    }
    EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), 160);
    EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), 182);
    // 176 -> 182 on the first six even ticks, then back up.
    EXPECT_EQ(ys[0], 177);
    // ys[10] is the sixth even tick (i = 0, 2, 4, 6, 8, 10), so 176 + 6 = 182. ys[12] is the first
    // step back.
    EXPECT_EQ(ys[10], 182);
    EXPECT_EQ(ys[12], 181);
    // One pixel per even tick, never a jump.
    for (size_t i = 1; i < ys.size(); ++i)
        EXPECT_LE(std::abs(ys[i] - ys[i - 1]), 1);
}

TEST_F(UpgradeScreenTest, DotsChangeOnceASecond)
{
    firmware_update_start();
    g_update_flag = 1;
    G_timeTicks = 0;
    QStringList seen;
    // G_timeTicks is read after each tick, so the dots label is sampled at 100, 200 and 300. One,
    // two and three dots in that order show the text changing once per 100 ticks.
    for (int i = 0; i < 300; ++i) {
        window->slot_update_timer_ticks();
        if (G_timeTicks.load() % 100 == 0)
            seen << g_move_update->dotsLabel()->text();
    }
    EXPECT_EQ(seen, (QStringList{".", "..", "..."}));
}

TEST_F(UpgradeScreenTest, NotAnimatedWithoutTheFlag)
{
    firmware_update_start();
    g_update_flag = 0;
    // With the flag down, the ticks must leave the image at its starting row 176.
    ticks(50);
    EXPECT_EQ(g_move_update->imageLabel()->y(), 176);
}

TEST_F(UpgradeScreenTest, TextAndPlaceByLanguage)
{
    struct Case {
        int language;
        const char *text;
        QRect geometry;
    } cases[] = {
        {2, "Updating", QRect(328, 390, 144, 50)},
        {0, "升级中，请勿断电", QRect(280, 390, 240, 50)},
        {4, "升級中，請勿斷電", QRect(280, 390, 240, 50)},
    };
    // The dots label must start just right of the text: QRect::right() is left + width - 1. For
    // the "Updating" case that is 328 + 144 - 1 = 471, so the dots begin at x 472.
    for (const Case &c : cases) {
        g_language = c.language;
        firmware_update_start();
        EXPECT_EQ(g_move_update->textLabel()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(g_move_update->textLabel()->geometry(), c.geometry);
        EXPECT_EQ(g_move_update->dotsLabel()->geometry(), QRect(c.geometry.right() + 1, 390, 100, 50));
        // Ending the screen and flushing deferred deletes makes the next case start from no
        // screen, with the old labels gone.
        firmware_update_over();
        flushDeletes();
    }
}

} // namespace
