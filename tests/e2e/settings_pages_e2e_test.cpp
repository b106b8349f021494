// The pages of the settings menu as an operator meets them (test chart,
// picture quality, output set-up, window layout): the program on a fresh root, touched through the touch
// FIFO, the block read and written over TCP, the scaler, the FPGAs and the
// screen looked at through the state dump and the screenshot.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "screen_grab.h"
#include "spin_until.h"
#include "touch_pages_e2e.h"

#include <QColor>
#include <cstdlib>
#include <thread>
#include <chrono>
#include <thread>
#include <QImage>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

constexpr uint32_t kPattern = 864;
constexpr uint32_t kBrightness = 2176, kGainRed = 2186;
// Screen centres: the main menu's settings, the settings menu's buttons, Back.
using Point = TouchPagesE2E::Point;
constexpr Point kSettingsChart{305, 350}, kSettingsQuality{110, 350};
// The test chart: pattern button i (its frame lies at 171, 69) and Close.
constexpr Point kClose{646, 429};
constexpr Point patternButton(int i) { return {171 + 40 + 140 * (i & 3) + 50, 69 + 20 + 160 * (i >> 2) + 50}; }
// The picture quality page (its tabs' pages lie at 170, 68): "+" of the row
// at y, the temperature tab, Reset.
constexpr Point plusOfRow(int y) { return {170 + 430 + 22, 68 + y + 22}; }
constexpr Point kTemperatureTab{90, 170}, kReset{170 + 410 + 90, 68 + 330 + 30};
// The output set-up (its tabs' pages lie at 170, 68): the splice box, the
// OUT1 width field, Apply.
constexpr Point kSettingsOutput{110, 170};
constexpr Point kSpliceBox{170 + 64 + 100, 68 + 165 + 20}, kOut1Width{170 + 64 + 120 + 50, 68 + 225 + 20 + 16};
constexpr Point kApply1{170 + 410 + 60, 68 + 350 + 20};

class SettingsPagesE2E : public TouchPagesE2E {
protected:
    // Starts the program and opens the page behind `button` of the settings menu.
    void open(Point button, const char *pageId)
    {
        ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
        tap({400, 300});
        ASSERT_TRUE(waitState({{"core.g_page_focus", "1"}}));
        tap(kMenuSettings);
        ASSERT_TRUE(waitState({{"core.g_page_focus", "5"}}));
        tap(button);
        ASSERT_TRUE(waitState({{"core.g_page_focus", pageId}}));
    }
    Bytes readBlock(uint32_t address, uint16_t length)
    {
        TcpClient c(k48.port(5005));
        const Bytes a = answer(c.transact(ram(0x61, address, length)));
        return a.size() == 1u + length ? Bytes(a.begin() + 1, a.end()) : Bytes{};
    }
    int word(uint32_t address)
    {
        const Bytes b = readBlock(address, 2);
        return b.size() == 2 ? b[0] | b[1] << 8 : -1;
    }
    // A host's raw write and its apply (register 11, bit 1).
    bool hostWrite(uint32_t address, const Bytes &data)
    {
        TcpClient c(k48.port(5005));
        return answer(c.transact(ram(0x60, address, uint16_t(data.size()), data))) == Bytes{0} &&
               answer(c.transact(request(0xA0, {11, 0x02, 0, 0x02}))) == Bytes{0};
    }
    int pattern()
    {
        const Bytes b = readBlock(kPattern, 1);
        return b.size() == 1 ? b[0] : -1;
    }
    bool fileHolds(uint32_t blockOffset, const Bytes &want)
    {
        return spinUntil([&] {
            const std::string f = k48.readFile("/data/ram_device_info");
            const size_t at = 2 + blockOffset - 768;
            return f.size() >= at + want.size() && Bytes(f.begin() + long(at), f.begin() + long(at + want.size())) == want;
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
};

TEST_F(SettingsPagesE2E, TestChartPatternThreeShowsBlueOnTheScalerAndCloseSwitchesItOff)
{
    open(kSettingsChart, "16");
    tap(patternButton(2));
    ASSERT_TRUE(spinUntil([&] { return pattern() == 3; }, 10000));
    // Blue on window 0's first output channel: generator mode 4, blue 0xFF.
    EXPECT_TRUE(waitState({{"scaler.08:57", "0x04"}, {"scaler.08:65", "0xFF"}, {"scaler.08:66", "0x03"}}))
        << k48.output();
    EXPECT_EQ(last.count("scaler.08:63"), 0u);  // red stays 0
    EXPECT_TRUE(fileHolds(kPattern, {3}));
    const QImage shot = grabScreen(k48);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(highlightPixels(shot, 2), 200);
    EXPECT_EQ(highlightPixels(shot, 0), 0);

    tap(kClose);
    ASSERT_TRUE(spinUntil([&] { return pattern() == 0; }, 10000));
    EXPECT_TRUE(spinUntil([&] {
        std::map<std::string, std::string> d;
        return k48.tryStateDump(d) && d.count("scaler.08:57") == 0 && d.count("scaler.08:65") == 0;
    }, 10000));
    EXPECT_TRUE(fileHolds(kPattern, {0}));
}

TEST_F(SettingsPagesE2E, TestChartBackLeavesThePatternRunning)
{
    open(kSettingsChart, "16");
    tap(patternButton(7));
    ASSERT_TRUE(spinUntil([&] { return pattern() == 8; }, 10000));
    ASSERT_TRUE(waitState({{"scaler.08:57", "0x0F"}}));
    tap(kBack);
    ASSERT_TRUE(waitState({{"core.g_page_focus", "5"}}));
    EXPECT_EQ(pattern(), 8);
    EXPECT_EQ(k48.stateValue("scaler.08:57"), "0x0F");
}

TEST_F(SettingsPagesE2E, QualityPlusReachesTheBlockAndTheFpgasGainsStopAndResetRestores)
{
    open(kSettingsQuality, "11");
    // A host's brightness shows on the open page once applied.
    ASSERT_TRUE(hostWrite(kBrightness, {60, 0}));
    ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page/label_bright", "60"}}));
    tap(plusOfRow(40));
    ASSERT_TRUE(spinUntil([&] { return word(kBrightness) == 61; }, 10000));
    // 61 % of full scale on both FPGAs.
    EXPECT_TRUE(waitState({{"fpga0.reg06", "0x9B"}, {"fpga1.reg06", "0x9B"}})) << k48.output();
    EXPECT_TRUE(waitState({{"gui.field.stackedWidget/page/label_bright", "61"}}));

    tap(kTemperatureTab);
    ASSERT_TRUE(hostWrite(kGainRed, {127, 0}));
    ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page_2/label_red", "127"}}));
    tap(plusOfRow(110));
    tap(plusOfRow(110));
    ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page_2/label_red", "128"}}));
    EXPECT_TRUE(spinUntil([&] { return word(kGainRed) == 128; }, 10000));

    // Reset (on the quality tab): the eight fields' defaults, also in the file.
    tap({90, 108});
    tap(kReset);
    const Bytes defaults = {100, 0, 50, 0, 10, 0, 50, 0, 2, 0, 64, 0, 64, 0, 64, 0};
    EXPECT_TRUE(spinUntil([&] { return readBlock(kBrightness, 16) == defaults; }, 10000));
    EXPECT_TRUE(fileHolds(kBrightness, defaults));
    EXPECT_TRUE(waitState({{"gui.field.stackedWidget/page/label_bright", "100"}, {"fpga0.reg06", "0xFF"}}));
}

TEST_F(SettingsPagesE2E, ABrightnessStepRacingAHostsWriteEndsWithOneWholeValueAndTicksGoOn)
{
    open(kSettingsQuality, "11");
    ASSERT_TRUE(hostWrite(kBrightness, {60, 0}));
    ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page/label_bright", "60"}}));
    for (int round = 0; round < 5; ++round) {
        const long ticks = std::atol(k48.stateValue("core.G_timeTicks").c_str());
        // A host writes 0x1234 while the operator steps the brightness up.
        std::thread host([this] { EXPECT_TRUE(hostWrite(kBrightness, {0x34, 0x12})); });
        tap(plusOfRow(40));
        host.join();
        ASSERT_TRUE(waitState({{"core.para_changed", "0"}}));
        // One writer's whole word: the host's, or the page's (at most 100),
        // never a low byte of one with the high byte of the other.
        const int v = word(kBrightness);
        EXPECT_TRUE(v == 0x1234 || (v >= 0 && v <= 100)) << round << ": " << v;
        EXPECT_GT(std::atol(k48.stateValue("core.G_timeTicks").c_str()), ticks) << round;
        ASSERT_TRUE(hostWrite(kBrightness, {60, 0}));
        ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page/label_bright", "60"}}));
    }
}

class OutputSetE2E : public SettingsPagesE2E {
protected:
    // A host's canvas of 1921 x 1080, then the page on screen showing it.
    void openWithCanvas(const std::string &board = std::string())
    {
        if (!board.empty()) {
            ASSERT_TRUE(k48.writeFile("/sim/board.json", board));
        }
        open(kSettingsOutput, "6");
        ASSERT_TRUE(hostWrite(1378, {0x81, 0x07, 0x38, 0x04}));
        ASSERT_TRUE(waitState({{std::string(kFields) + "lineEdit_width", "1921"}}));
    }
    // The splice box opens with the current entry (copy) over itself; the
    // horizontal entry lies two rows above.
    void chooseHorizontal()
    {
        ASSERT_TRUE(waitState({{"gui.notice.visible", "0"}}));  // the done notice of the host's write
        tap(kSpliceBox);
        // Open once its current entry lies highlighted over the box.
        ASSERT_TRUE(spinUntil([&] {
            const QColor c = grabScreen(k48).pixelColor(400, kSpliceBox.y);
            return c.blue() > 150 && c.red() < 120;
        }, 10000));
        // The box ignores a release that comes too soon after it opened (a
        // double-click guard): touch the entry again until it is taken; once
        // the box is closed the touch lands on the tip line, which takes none.
        const std::map<std::string, std::string> chosen = {
            {std::string(kFields) + "frame_OUT1/lineEdit_out1_width", "968"},
            {std::string(kFields) + "frame_OUT2/lineEdit_out2_width", "953"}};
        bool taken = false;
        for (int i = 0; i < 5 && !taken; ++i) {
            tap({kSpliceBox.x, kSpliceBox.y - 77});
            taken = k48.waitForState(chosen, 1000, {}, 100, &last);
        }
        ASSERT_TRUE(taken);
    }
    void expectHorizontalSplit()
    {
        ASSERT_TRUE(spinUntil([&] { return word(1376) == 3; }, 10000));
        const Bytes out = readBlock(1376, 48);
        ASSERT_EQ(out.size(), 48u);
        auto at = [&out](uint32_t off) { return out[off - 1376] | out[off - 1375] << 8; };
        EXPECT_EQ(at(1378), 1921);
        EXPECT_EQ(at(1380), 1080);
        EXPECT_EQ(at(1412), 968);
        EXPECT_EQ(at(1414), 1080);
        EXPECT_EQ(at(1416), 968);
        EXPECT_EQ(at(1418), 0);
        EXPECT_EQ(at(1420), 953);
        EXPECT_EQ(at(1422), 1080);
        const Bytes w0 = readBlock(2272 + 10, 8);
        EXPECT_EQ(w0, (Bytes{0, 0, 0, 0, 0x81, 0x07, 0x38, 0x04}));
        for (uint32_t w = 1; w <= 5; ++w)
            EXPECT_EQ(word(2272 + 26 * w), 0) << w;
        EXPECT_TRUE(fileHolds(1376, {3, 0, 0x81, 0x07, 0x38, 0x04}));
        EXPECT_TRUE(fileHolds(1412, {0xC8, 0x03, 0x38, 0x04, 0xC8, 0x03, 0, 0, 0xB9, 0x03, 0x38, 0x04}));
    }
    int resets(int fpga) { return std::atoi(k48.stateValue("fpga" + std::to_string(fpga) + ".resets").c_str()); }

    static constexpr const char *kFields = "gui.field.stackedWidget/page/";
};

TEST_F(OutputSetE2E, HorizontalApplySplitsTheCanvasResetsTheWindowsAndRunsTheHandshake)
{
    openWithCanvas();
    ASSERT_TRUE(waitState({{"mcu_fpga0.lighton", "18"}, {"mcu_fpga1.lighton", "18"}}));
    const int before0 = resets(0), before1 = resets(1);
    chooseHorizontal();
    tap(kApply1);
    // The hand-shake runs (its steps take 42 ticks at least) and ends.
    EXPECT_TRUE(waitState({{"core.g_set_led_para", "1"}}));
    expectHorizontalSplit();
    EXPECT_TRUE(spinUntil([&] { return resets(0) > before0 && resets(1) > before1; }, 20000))
        << before0 << " " << before1;
    EXPECT_TRUE(waitState({{"core.g_set_led_para", "0"}, {"core.g_set_led_setup", "0"}}));
    // The scaler's new panel. Splice H of 968 + 953: one output channel
    // 968 wide (H = max of the two), 1080 high; blanking 48 x 12, so the
    // first timing row with htt >= 1016 and vtt >= 1092 is taken: (1016,
    // 9745), 9745 the whole number next above 9,900,000 / 1016. Sync 12,
    // front porch 4: back porch 32, the active area starts at 44. Output
    // channel 0 (bank 8): total width - 2, total height - 2, start, width;
    // the transmitters send channel 0, 0, 1, 0 (bank 3, 0x55-0x58).
    EXPECT_TRUE(k48.waitForState({{"scaler.08:0A", "0xF6"}, {"scaler.08:0B", "0x03"},
                                  {"scaler.08:0C", "0x0F"}, {"scaler.08:0D", "0x26"},
                                  {"scaler.08:28", "0x2C"}, {"scaler.08:40", "0x2C"},
                                  {"scaler.08:42", "0xC8"}, {"scaler.08:43", "0x03"},
                                  {"scaler.03:57", "0x01"}},
                                 10000, {"scaler.03:55", "scaler.03:56", "scaler.03:58"}, 100, &last))
        << last["scaler.08:0A"] << " " << last["scaler.08:0C"] << " " << last["scaler.08:42"];

    // An OUT1 width above the canvas is refused: the fields and block stay.
    ASSERT_TRUE(waitState({{"gui.notice.visible", "0"}}));
    tap(kOut1Width);
    ASSERT_TRUE(waitState({{"gui.keypad.visible", "1"}}));
    for (char k : std::string("C2000K"))
        tap(keypadKey(k));
    ASSERT_TRUE(waitState({{"gui.keypad.visible", "0"}}));
    EXPECT_TRUE(waitState({{std::string(kFields) + "frame_OUT1/lineEdit_out1_width", "968"},
                           {std::string(kFields) + "frame_OUT2/lineEdit_out2_width", "953"}}));
    EXPECT_EQ(word(1412), 968);
}

TEST_F(OutputSetE2E, WithOneFpgaHeldTheSameBytesAreApplied)
{
    openWithCanvas("{\"faults\": {\"clockgen1_absent\": 1}}");
    chooseHorizontal();
    tap(kApply1);
    // No hand-shake is started while the block changes.
    bool handshake = false;
    EXPECT_TRUE(spinUntil([&] {
        handshake = handshake || k48.stateValue("core.g_set_led_para") != "0";
        return word(1376) == 3;
    }, 10000));
    EXPECT_FALSE(handshake);
    expectHorizontalSplit();
    EXPECT_EQ(k48.stateValue("fpga1.running"), "0");
    EXPECT_EQ(k48.stateValue("core.g_set_led_para"), "0");
}

// The port areas: the output set-up's second tab, its third group button.
constexpr Point kPortsTab{20 + 70, 78 + 60 + 30}, kGroup17to24{170 + 385 + 65, 68 + 10 + 25};

// A RAM command for bytes 520-527 (port 4's area) of FPGA 1 (port byte 2):
// to destination 0xF000 it reaches the FPGA's parameter RAM; to a card
// address (below 0xF000) it is passed through to the receiving cards.
Bytes portFourArea(uint16_t destination, uint8_t cmd, const Bytes &data = {})
{
    Bytes f{uint8_t(destination), uint8_t(destination >> 8), 0x10, 0xF0, 0, 0, 0, 2, 0, cmd};
    le(f, 520, 4);
    le(f, 8, 2);
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

TEST_F(SettingsPagesE2E, PortAreasShowAnAreaAHostWroteIntoFpgaOnesParameterRam)
{
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(k48.waitForState({{"mcu_fpga0.lighton", "18"}, {"mcu_fpga1.lighton", "18"}}, 60000, {}, 100, &last));
    // x 320, y 32, width 512, height 256.
    const Bytes area{0x40, 0x01, 0x20, 0x00, 0x00, 0x02, 0x00, 0x01};
    {
        TcpClient c(k48.port(5005));
        // Sent to card address 0 the write goes to the cards: the FPGA keeps
        // its default area (x 0, y 0, 1280 x 512).
        c.transact(portFourArea(0x0000, 0x60, area));
        EXPECT_EQ(answer(c.transact(portFourArea(0xF000, 0x61))), (Bytes{0, 0, 0, 0, 0, 0x00, 0x05, 0x00, 0x02}));
        ASSERT_EQ(answer(c.transact(portFourArea(0xF000, 0x60, area))), Bytes{0});
        Bytes back = area;
        back.insert(back.begin(), 0);
        ASSERT_EQ(answer(c.transact(portFourArea(0xF000, 0x61))), back);
    }
    // The page opens after the write: it reads an area when its port is chosen.
    tap({400, 300});
    ASSERT_TRUE(waitState({{"core.g_page_focus", "1"}}));
    tap(kMenuSettings);
    ASSERT_TRUE(waitState({{"core.g_page_focus", "5"}}));
    tap(kSettingsOutput);
    ASSERT_TRUE(waitState({{"core.g_page_focus", "6"}}));
    const std::string page = "gui.field.stackedWidget/page_2/";
    // The tab shows port 1's area (FPGA 0's port 0, 1280 wide); a touch too
    // soon after the one that opened the page is not taken.
    bool shown = false;
    for (int i = 0; i < 5 && !shown; ++i) {
        tap(kPortsTab);
        shown = k48.waitForState({{page + "lineEdit_W", "1280"}}, 1000, {}, 100, &last);
    }
    ASSERT_TRUE(shown);
    tap(kGroup17to24);
    EXPECT_TRUE(waitState({{page + "caption_0", "网口LED17"}, {page + "lineEdit_X", "320"}, {page + "lineEdit_Y", "32"},
                           {page + "lineEdit_W", "512"}, {page + "lineEdit_H", "256"}}))
        << last[page + "caption_0"] << ": " << last[page + "lineEdit_X"] << " / " << last[page + "lineEdit_W"];
}

// The window layout page (opened without a code): its fields, the keypad.
constexpr Point kLayoutX{103, 340}, kLayoutW{496, 340}, kLayoutH{696, 340};

class LayoutE2E : public SettingsPagesE2E {
protected:
    // Types `digits` into the field at `p`; a refresh's done notice that
    // takes the touch on the field has the field touched again.
    void type(Point p, const std::string &digits)
    {
        ASSERT_TRUE(tapFor(p, {{"gui.keypad.visible", "1"}}));
        for (char k : "C" + digits + "K")
            tap(keypadKey(k));
        ASSERT_TRUE(waitState({{"gui.keypad.visible", "0"}}));
    }
    std::vector<int> rect() { return {word(2282), word(2284), word(2286), word(2288)}; }
};

TEST_F(LayoutE2E, OpeningWritesNothingAndATypedRectangleReachesTheScalerWithinTheCanvas)
{
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    // Window 1 shows splice point-to-point (flags bit 8, mode 8), set by a host.
    Bytes record = readBlock(2272, 26);
    ASSERT_EQ(record.size(), 26u);
    record[18] = 0x00;
    record[19] = 0x01;
    record[22] = 8;
    record[23] = 0;
    ASSERT_TRUE(hostWrite(2272, record));
    ASSERT_TRUE(waitState({{"core.para_changed", "0"}}));
    ASSERT_EQ(word(1378), 1920);
    ASSERT_EQ(word(1380), 1080);
    const Bytes windows = readBlock(2272, 156);
    ASSERT_EQ(windows.size(), 156u);

    tap({400, 300});
    ASSERT_TRUE(waitState({{"core.g_page_focus", "1"}}));
    tap(kMenuSettings);
    ASSERT_TRUE(waitState({{"core.g_page_focus", "5"}}));
    tap(kSettingsLayout);
    ASSERT_TRUE(waitState({{"core.g_page_focus", "9"}, {"gui.field.lineEdit_W", "1920"}}));
    // Opening changed nothing and raised no change, also a while later.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(k48.stateValue("core.para_changed"), "0");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(readBlock(2272, 156), windows);
    // Point-to-point shows the picture at its own size: the host switches it off.
    ASSERT_TRUE(hostWrite(2272 + 18, {0, 0}));
    ASSERT_TRUE(waitState({{"core.para_changed", "0"}}));

    // Window 1 a quarter of the canvas: record and the scaler's window channel.
    type(kLayoutW, "960");
    type(kLayoutH, "540");
    EXPECT_TRUE(spinUntil([&] { return rect() == std::vector<int>{0, 0, 960, 540}; }, 10000));
    EXPECT_TRUE(waitState({{"scaler.08:42", "0xC0"}, {"scaler.08:43", "0x03"}, {"scaler.08:46", "0x1C"},
                           {"scaler.08:47", "0x02"}}))
        << k48.output();

    // X + W one past the canvas is refused; exactly the canvas is taken.
    type(kLayoutX, "961");
    EXPECT_TRUE(waitState({{"gui.field.lineEdit_X", "0"}}));
    EXPECT_EQ(rect(), (std::vector<int>{0, 0, 960, 540}));
    type(kLayoutX, "960");
    EXPECT_TRUE(spinUntil([&] { return rect() == std::vector<int>{960, 0, 960, 540}; }, 10000));
    EXPECT_TRUE(waitState({{"gui.field.lineEdit_X", "960"}}));
    EXPECT_TRUE(fileHolds(2282, {0xC0, 0x03, 0, 0, 0xC0, 0x03, 0x1C, 0x02}));
}


}  // namespace
