// The LCD as a host sees it through the screenshot command (0x61 of
// 0x800000): the program on a fresh root, touched through the touch FIFO,
// changed over TCP. The pictures are decoded and looked at pixel by pixel.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "screen_grab.h"
#include "spin_until.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

// Colours of the status screen and the main menu.
const QColor kBackground(16, 16, 28);     // both screens
const QColor kTileOfWindow1("#867AE9");   // the first window's number tile
const QColor kMenuButton(33, 36, 53);     // the main menu's page buttons

// The number tile of window w: 140x90 in a 390x110 grid from 30,145.
QRect tileRect(int w) { return QRect(30 + 390 * (w % 2), 145 + 110 * (w / 2), 140, 90); }

QColor at(const QImage &img, int x, int y) { return img.pixelColor(x, y); }

// The status screen in place: the first tile's corners at 30,145 and
// 169,234, the background right outside them.
::testing::AssertionResult statusScreenShown(const QImage &img)
{
    if (img.size() != QSize(800, 480))
        return ::testing::AssertionFailure() << "picture " << img.width() << "x" << img.height();
    const QRect t = tileRect(0);
    const QPoint inside[] = {t.topLeft(), t.topRight(), t.bottomLeft(), t.bottomRight()};
    const QPoint outside[] = {t.topLeft() - QPoint(1, 0), t.topLeft() - QPoint(0, 1), t.bottomRight() + QPoint(1, 0),
                              t.bottomRight() + QPoint(0, 1)};
    for (QPoint p : inside)
        if (at(img, p.x(), p.y()) != kTileOfWindow1)
            return ::testing::AssertionFailure() << "no tile colour at " << p.x() << "," << p.y() << ": "
                                                 << at(img, p.x(), p.y()).name().toStdString();
    for (QPoint p : outside)
        if (at(img, p.x(), p.y()) != kBackground)
            return ::testing::AssertionFailure() << "no background at " << p.x() << "," << p.y() << ": "
                                                 << at(img, p.x(), p.y()).name().toStdString();
    return ::testing::AssertionSuccess();
}

// The main menu in front: a page button where the status screen has its
// first tile, and the menu's background below the buttons.
::testing::AssertionResult mainMenuShown(const QImage &img)
{
    if (img.size() != QSize(800, 480))
        return ::testing::AssertionFailure() << "picture " << img.width() << "x" << img.height();
    if (at(img, 130, 180) != kMenuButton)
        return ::testing::AssertionFailure() << "no page button at 130,180: " << at(img, 130, 180).name().toStdString();
    if (at(img, 50, 460) != kBackground)
        return ::testing::AssertionFailure() << "no background at 50,460: " << at(img, 50, 460).name().toStdString();
    return ::testing::AssertionSuccess();
}

// Light pixels in the freeze icon's corner of window w's tile (no tile
// colour is light).
int lightPixelsInIconCorner(const QImage &img, int w)
{
    const QRect corner(tileRect(w).topLeft(), QSize(32, 32));
    int n = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x) {
            const QColor c = at(img, x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++n;
        }
    return n;
}

std::string pageInFront(K48Process &k48) { return k48.stateValue("core.g_page_focus"); }

bool waitForPage(K48Process &k48, const char *page)
{
    return spinUntil([&] { return pageInFront(k48) == page; }, 10000);
}

} // namespace

TEST(ScreenE2E, StatusScreenIsTheGrabEveryTimeAndAfterRestarts)
{
    K48Process k48;
    for (int run = 0; run < 3; ++run) {
        if (run > 0)
            k48.kill();
        ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(statusScreenShown(grabScreen(k48))) << "run " << run << ", grab " << i;
        EXPECT_EQ(pageInFront(k48), "0") << "run " << run;
    }
}

TEST(ScreenE2E, TouchesChangeThePageInFrontAndTheGrabFollows)
{
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(statusScreenShown(grabScreen(k48)));

    // A touch on the tiles leaves the status screen for the main menu.
    ASSERT_TRUE(k48.tap(400, 300));
    ASSERT_TRUE(waitForPage(k48, "1"));
    QImage img = grabScreen(k48);
    EXPECT_TRUE(mainMenuShown(img));
    EXPECT_FALSE(statusScreenShown(img));

    // A swipe below the page buttons brings the status screen back.
    ASSERT_TRUE(k48.swipe(200, 460, 400, 465));
    ASSERT_TRUE(waitForPage(k48, "0"));
    img = grabScreen(k48);
    EXPECT_TRUE(statusScreenShown(img));
    EXPECT_FALSE(mainMenuShown(img));

    // So does the menu's Back button.
    ASSERT_TRUE(k48.tap(400, 300));
    ASSERT_TRUE(waitForPage(k48, "1"));
    ASSERT_TRUE(mainMenuShown(grabScreen(k48)));
    ASSERT_TRUE(k48.tap(51, 37));
    ASSERT_TRUE(waitForPage(k48, "0"));
    EXPECT_TRUE(statusScreenShown(grabScreen(k48)));
}

TEST(ScreenE2E, OutputWordTwoShowsTheFreezeIconOnEveryOpenTile)
{
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    TcpClient c(k48.port(5005));
    // Window 2 on as well, so that more than one tile is open.
    ASSERT_EQ(answer(c.transact(ram(0x60, 2272 + 26, 2, {1, 0}))), Bytes{0});
    ASSERT_EQ(answer(c.transact(request(0xA0, {11, 0x02, 0, 0x02}))), Bytes{0});
    const Bytes windows = answer(c.transact(ram(0x61, 2272, 26 * 6)));
    ASSERT_EQ(windows.size(), 1u + 26 * 6);
    bool open[6];
    for (int w = 0; w < 6; ++w)
        open[w] = w == 0 || (windows[1 + 26 * w] | windows[2 + 26 * w] << 8) == 1;
    ASSERT_TRUE(open[1]);

    QImage img;
    ASSERT_TRUE(spinUntil([&] { img = grabScreen(k48); return statusScreenShown(img); }, 10000));
    for (int w = 0; w < 6; ++w)
        EXPECT_EQ(lightPixelsInIconCorner(img, w), 0) << "window " << w + 1 << " before";

    ASSERT_EQ(answer(c.transact(ram(0x60, 2116, 2, {2, 0}))), Bytes{0});
    ASSERT_EQ(answer(c.transact(request(0xA0, {11, 0x02, 0, 0x02}))), Bytes{0});
    ASSERT_TRUE(spinUntil([&] { img = grabScreen(k48); return lightPixelsInIconCorner(img, 0) > 0; }, 10000));
    for (int w = 0; w < 6; ++w) {
        if (open[w])
            EXPECT_GT(lightPixelsInIconCorner(img, w), 20) << "open window " << w + 1;
        else
            EXPECT_EQ(lightPixelsInIconCorner(img, w), 0) << "closed window " << w + 1;
    }
    EXPECT_EQ(pageInFront(k48), "0");
}
