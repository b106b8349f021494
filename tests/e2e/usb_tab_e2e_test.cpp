// The communication page's USB tab on the running program: the packages of
// the stick's upgrade folder, one start per visit, the engine's report, and
// a folder setting that would leave the stick.
#include "screen_grab.h"
#include "spin_until.h"
#include "touch_pages_e2e.h"

#include <QColor>
#include <QImage>
#include <thread>

namespace {

class UsbTabE2E : public TouchPagesE2E {
protected:
    static constexpr Point kMenuSettings{545, 360}, kSettingsLink{695, 170}, kUsbTab{97, 232}, kOk{690, 433};
    static constexpr const char *kRow = "gui.field.stackedWidget/page_3/frame_file/file_";

    void openUsbTab(const std::string &settings)
    {
        if (!settings.empty()) {
            ASSERT_TRUE(k48.writeFile("/data/configs/tcpip.ini", settings));
        }
        ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
        tap({400, 300});
        ASSERT_TRUE(waitPage(1));
        tap(kMenuSettings);
        ASSERT_TRUE(waitPage(5));
        tap(kSettingsLink);
        ASSERT_TRUE(waitPage(10));
        tap(kUsbTab);
    }
    void package(const std::string &path) { ASSERT_TRUE(k48.writeFile(path, "not a package")); }
    // Row k is drawn marked (the blue of a chosen row).
    static bool markedOnScreen(const QImage &screen, int k)
    {
        return screen.pixelColor(190 + 10 + 5 + 400, 68 + 90 + 5 + 45 * k + 20) == QColor(0x47, 0x77, 0xFF);
    }
};

TEST_F(UsbTabE2E, ListsMarksStartsOnceAndShowsTheReport)
{
    for (const char *n : {"a.ZUV", "b.ZUV", "c.ZUVZK", "d.zuv"})
        package(std::string("/mnt/usb1/ZUV-K36/") + n);
    openUsbTab("");
    ASSERT_TRUE(waitState({{kRow + std::string("0"), "a.ZUV"}, {kRow + std::string("1"), "b.ZUV"},
                           {kRow + std::string("2"), "c.ZUVZK"}}));
    EXPECT_EQ(dumpOf(kRow + std::string("3")), "<absent>");
    const QImage screen = e2e::grabScreen(k48);
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(markedOnScreen(screen, 0));
    EXPECT_FALSE(markedOnScreen(screen, 1));
    EXPECT_TRUE(markedOnScreen(screen, 2));

    const auto reported = [&] {
        return k48.stateValue("gui.field.stackedWidget/page_3/label_log").find("downing over") != std::string::npos;
    };
    ASSERT_FALSE(reported());
    tap(kOk);
    // A run of packages that are none can end between two looks at the
    // state: it has started once it is seen running or has reported.
    ASSERT_TRUE(spinUntil([&] { return k48.stateValue("core.g_usb_grade") == "1" || reported(); }, 30000));
    // The engine ends the upgrade and sends its report.
    ASSERT_TRUE(waitState({{"core.g_usb_grade", "0"}}, 60000));
    ASSERT_TRUE(spinUntil(reported, 10000));
    // A second OK on the same visit starts nothing.
    tap(kOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(k48.stateValue("core.g_usb_grade"), "0");
}

TEST_F(UsbTabE2E, AFolderSettingThatLeavesTheStickListsNothing)
{
    package("/mnt/x/a.ZUV");
    package("/mnt/usb1/b.ZUV");
    openUsbTab("[config]\nusbupgradedir=../x\n");  // a fresh block shows Chinese
    ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page_3/frame_file/label_nofile", "无加载文件!"}}));
    EXPECT_EQ(dumpOf(kRow + std::string("0")), "<absent>");
}

} // namespace
