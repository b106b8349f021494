// The test chart as an operator meets it: the program on a fresh root,
// touched through the touch FIFO, the block read over TCP, the scaler's
// pattern generator and the screen looked at through the state dump and the
// screenshot.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "screen_grab.h"
#include "spin_until.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

constexpr uint32_t kPattern = 864;
// Screen centres: the main menu's settings, the settings menu's test chart,
// pattern button i of the page (its frame lies at 171, 69), Close, Back.
struct Point {
    int x, y;
};
constexpr Point kMenuSettings{545, 360}, kSettingsChart{305, 350}, kClose{646, 429}, kBack{36, 36};
constexpr Point patternButton(int i) { return {171 + 40 + 140 * (i & 3) + 50, 69 + 20 + 160 * (i >> 2) + 50}; }

class TestChartE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
        tap({400, 300});
        ASSERT_TRUE(waitState({{"core.g_page_focus", "1"}}));
        tap(kMenuSettings);
        ASSERT_TRUE(waitState({{"core.g_page_focus", "5"}}));
        tap(kSettingsChart);
        ASSERT_TRUE(waitState({{"core.g_page_focus", "16"}, {"gui.page.class", "test_chart"}}));
    }
    void tap(Point p) { ASSERT_TRUE(k48.tap(p.x, p.y)); }
    bool waitState(const std::map<std::string, std::string> &want)
    {
        return k48.waitForState(want, 10000, {}, 100, &last);
    }
    int pattern()
    {
        TcpClient c(k48.port(5005));
        const Bytes a = answer(c.transact(ram(0x61, kPattern, 1)));
        return a.size() == 2 ? a[1] : -1;
    }
    bool fileHolds(int value)
    {
        return spinUntil([&] {
            const std::string f = k48.readFile("/data/ram_device_info");
            const size_t at = 2 + kPattern - 768;
            return f.size() > at && uint8_t(f[at]) == value;
        }, 10000);
    }
    // Pixels of the highlight's orange on the left edge of thumbnail i.
    static int highlightPixels(const QImage &img, int i)
    {
        const QColor orange(255, 171, 84);
        const int x0 = 171 + 15 + 140 * (i & 3), y0 = 69 + 20 + 160 * (i >> 2);
        int n = 0;
        for (int y = y0 + 10; y < y0 + 90; ++y)
            for (int x = x0; x < x0 + 4; ++x)
                n += img.pixelColor(x, y) == orange ? 1 : 0;
        return n;
    }

    K48Process k48;
    std::map<std::string, std::string> last;
};

TEST_F(TestChartE2E, PatternThreeShowsBlueOnTheScalerAndCloseSwitchesItOff)
{
    tap(patternButton(2));
    ASSERT_TRUE(spinUntil([&] { return pattern() == 3; }, 10000));
    // Blue on window 0's first output channel: generator mode 4, blue 0xFF.
    EXPECT_TRUE(waitState({{"scaler.08:57", "0x04"}, {"scaler.08:65", "0xFF"}, {"scaler.08:66", "0x03"}}))
        << k48.output();
    EXPECT_EQ(last.count("scaler.08:63"), 0u);  // red stays 0
    EXPECT_TRUE(fileHolds(3));
    const QImage shot = grabScreen(k48);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(highlightPixels(shot, 2), 200);
    EXPECT_EQ(highlightPixels(shot, 0), 0);

    tap(kClose);
    ASSERT_TRUE(spinUntil([&] { return pattern() == 0; }, 10000));
    EXPECT_TRUE(spinUntil([&] {
        const auto d = k48.stateDump();
        return d.count("scaler.08:57") == 0 && d.count("scaler.08:65") == 0;
    }, 10000));
    EXPECT_TRUE(fileHolds(0));
}

TEST_F(TestChartE2E, BackLeavesThePatternRunning)
{
    tap(patternButton(7));
    ASSERT_TRUE(spinUntil([&] { return pattern() == 8; }, 10000));
    ASSERT_TRUE(waitState({{"scaler.08:57", "0x0F"}}));
    tap(kBack);
    ASSERT_TRUE(waitState({{"core.g_page_focus", "5"}}));
    EXPECT_EQ(pattern(), 8);
    EXPECT_EQ(k48.stateValue("scaler.08:57"), "0x0F");
}

}  // namespace
