// The round progress indicator: drawing, range rules, the one-at-a-time rule
// and its end at 100.
#include "gui_fixture.h"

#include "gui/QRoundProgressBar.h"
#include "gui/system/advancedoption.h"

#include <QDialog>
#include <QImage>
#include <QtMath>
#include <thread>

namespace {

// Each test gets a shown 800x480 dialog as the ring's parent. TearDown deletes it and clears
// g_qround_bar so the next test starts without a ring.
class ProgressRingTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        page = new QDialog();
        page->resize(800, 480);
        page->show();
    }
    void TearDown() override
    {
        delete page;
        g_qround_bar = nullptr;
        GuiTest::TearDown();
    }
    // Colour on the ring's mid-line at `deg` degrees clockwise from twelve.
    static QColor ringAt(const QImage &img, double deg)
    {
        // The mid-line radius is 90% of half the 200-pixel widget, so it sits 90 pixels from the
        // centre (100, 100).
        const double r = 0.9 * 200 / 2;
        const double a = qDegreesToRadians(deg);
        // x grows with the sine and y shrinks with the cosine, so 0 degrees points straight up and
        // angles run clockwise. For example, 60 degrees gives (int(177.9), 55) = (177, 55).
        return img.pixelColor(int(100 + r * qSin(a)), int(100 - r * qCos(a)));
    }
    QDialog *page = nullptr;
};

TEST_F(ProgressRingTest, ArcFillsClockwiseFromTwelve)
{
    QRoundProgressBar::create_qround_bar(page);
    ASSERT_NE(g_qround_bar, nullptr);
    // The 200x200 ring is centred on the 800x480 dialog: (800-200)/2 = 300 and (480-200)/2 = 140.
    EXPECT_EQ(g_qround_bar->geometry(), QRect(300, 140, 200, 200));
    g_qround_bar->para_sync(37);  // 133.2 degrees
    EXPECT_EQ(g_qround_bar->valueText(), "37%");
    const QImage img = g_qround_bar->grab().toImage();
    // 37% of 360 degrees is 133.2 degrees, so 60 and 125 lie on the blue arc, while 145 and 270
    // show the grey track.
    EXPECT_EQ(ringAt(img, 60), QColor("#2F8DED"));
    EXPECT_EQ(ringAt(img, 125), QColor("#2F8DED"));
    EXPECT_EQ(ringAt(img, 145), QColor("#DEE3E7"));
    EXPECT_EQ(ringAt(img, 270), QColor("#DEE3E7"));
}

TEST_F(ProgressRingTest, ZeroDrawsNoArc)
{
    QRoundProgressBar::create_qround_bar(page);
    g_qround_bar->para_sync(0);
    EXPECT_EQ(g_qround_bar->valueText(), "0%");
    const QImage img = g_qround_bar->grab().toImage();
    // Sampling every 15 degrees finds no blue anywhere on the ring, including at 0 degrees where
    // an arc would begin.
    for (int deg = 0; deg < 360; deg += 15)
        EXPECT_NE(ringAt(img, deg), QColor("#2F8DED")) << deg;
}

TEST_F(ProgressRingTest, HundredEndsItAndLaterProgressIsIgnored)
{
    QRoundProgressBar::create_qround_bar(page);
    QRoundProgressBar *bar = g_qround_bar;
    // At 100 the ring clears the global and hides at once, and is deleted later. A later para_sync
    // on the old pointer must not bring the global back.
    bar->para_sync(100);
    EXPECT_EQ(g_qround_bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    bar->para_sync(50);
    EXPECT_EQ(g_qround_bar, nullptr);
    flushDeletes();
    EXPECT_TRUE(page->findChildren<QRoundProgressBar *>().isEmpty()) << "no hidden ring left behind";
}

TEST_F(ProgressRingTest, OnlyOneIndicatorAndRangeRules)
{
    QRoundProgressBar::create_qround_bar(page);
    QRoundProgressBar *first = g_qround_bar;
    first->para_sync(42);
    // A second create while a ring exists keeps the first ring, with its value still 42.
    QRoundProgressBar::create_qround_bar(page);
    EXPECT_EQ(g_qround_bar, first);
    EXPECT_EQ(first->value(), 42);
    // A reversed range is stored in ascending order. A value above the maximum is clamped to it,
    // and narrowing the range clamps the value again (100 becomes 50).
    first->setRange(100, 0);
    EXPECT_EQ(first->minimum(), 0);
    EXPECT_EQ(first->maximum(), 100);
    first->setValue(150);
    EXPECT_EQ(first->value(), 100);
    first->setRange(0, 50);
    EXPECT_EQ(first->value(), 50);
    first->setDecimals(-1);
    first->setDecimals(1);
    // A value of 50 in the range 0..50 shows as 100 percent, here with one decimal.
    EXPECT_EQ(first->valueText(), "100.0%");
}

TEST_F(ProgressRingTest, ProgressFromTheEngineThreadArrivesQueued)
{
    AdvancedOption adv;
    QRoundProgressBar::create_qround_bar(&adv);
    QObject::connect(&adv, &AdvancedOption::sig_qround_bar_update, g_qround_bar, &QRoundProgressBar::para_sync);
    // The signal is emitted from another thread, so Qt queues it to the ring's thread. The value
    // stays 0 until spinUntil runs the event loop.
    std::thread engine([&] { emit adv.sig_qround_bar_update(64); });
    engine.join();
    EXPECT_EQ(g_qround_bar->value(), 0) << "nothing happens on the engine thread";
    ASSERT_TRUE(spinUntil([] { return g_qround_bar && g_qround_bar->value() == 64; }));
    // The 100 sent from another thread ends the ring only once it is delivered on the GUI thread.
    std::thread done([&] { emit adv.sig_qround_bar_update(100); });
    done.join();
    ASSERT_TRUE(spinUntil([] { return g_qround_bar == nullptr; }));
}

} // namespace
