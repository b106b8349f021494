// The settings menu, the source choice, the crop and the EDID pages as an
// operator and a host meet them: the program on a fresh root, touched through
// the touch FIFO, read and written over TCP, looked at through the state dump
// and the screenshot.
#include "eth0_commands.h"
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "screen_grab.h"
#include "spin_until.h"
#include "touch_pages_e2e.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

using namespace e2e;

namespace {

// Block offsets and the parameter file, which holds the block from byte 768
// on after a two-byte marker.
constexpr uint32_t kWindow0Source = 2272 + 8;
constexpr uint32_t kCropTable = 1472;
constexpr uint32_t kEdidHdmi2 = 896 + 6 * 3;
constexpr size_t fileOffset(uint32_t blockOffset) { return 2 + blockOffset - 768; }

// Screen points of what is touched (centres of the buttons).
using Point = TouchPagesE2E::Point;
constexpr Point kMenuSources{545, 180};
constexpr Point kSettingsCrops{305, 170};
// The source page: the HDMI2 input, the first list item, the menu button and
// the EDID button it shows (English).
constexpr Point kSourcesHdmi2{210, 215}, kSourcesItem0{140, 317}, kSourcesMenu{760, 292}, kSourcesEdid{700, 400};
// The crop page: add, list item k (of the first row), the form's fields and buttons.
constexpr Point kCropAdd{760, 187};
constexpr Point cropItem(int k) { return {140 + 240 * k, 212}; }
constexpr Point kCropW{531, 357}, kCropH{711, 357};
constexpr Point kAddOk{515, 436}, kEditOk{630, 436}, kEditDelete{170, 436};
// The EDID page: the HDMI2 column, the summary box, the fields, Save.
constexpr Point kEdidHdmi2Column{210, 110}, kEdidSummary{140, 212}, kEdidW{141, 357}, kEdidH{321, 357}, kEdidSave{630, 436};

class PagesE2E : public TouchPagesE2E {
protected:
    void start(const std::string &settings = std::string())
    {
        if (!settings.empty()) {
            ASSERT_TRUE(k48.writeFile("/data/configs/tcpip.ini", settings));
        }
        ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
        // English on the screen (a fresh block starts in Chinese).
        ASSERT_TRUE(writeBlock(768, {1, 0}));
        ASSERT_TRUE(apply());
        ASSERT_TRUE(spinUntil([&] { return k48.readFile("/data/ram_device_info").substr(2, 2) == std::string("\x01\x00", 2); }, 10000));
        tap({400, 300});
        ASSERT_TRUE(waitPage(1));
    }
    // A notice after the first `before` has been shown and is gone again; a
    // touch while one is up belongs to it.
    bool noticeCameAndWent(int before)
    {
        return spinUntil([&] { return noticeCount() > before; }, 10000) &&
               waitState({{"gui.notice.visible", "0"}});
    }
    Bytes readBlock(uint32_t address, uint16_t length)
    {
        TcpClient c(k48.port(5005));
        const Bytes a = answer(c.transact(ram(0x61, address, length)));
        return a.size() == 1u + length ? Bytes(a.begin() + 1, a.end()) : Bytes{};
    }
    bool writeBlock(uint32_t address, const Bytes &data)
    {
        TcpClient c(k48.port(5005));
        return answer(c.transact(ram(0x60, address, uint16_t(data.size()), data))) == Bytes{0};
    }
    // The host's "apply" (register 11, bit 1) after raw writes.
    bool apply()
    {
        TcpClient c(k48.port(5005));
        return answer(c.transact(request(0xA0, {11, 0x02, 0, 0x02}))) == Bytes{0};
    }
    // Waits until the parameter file holds `want` at the place of `blockOffset`.
    bool fileHolds(uint32_t blockOffset, const Bytes &want)
    {
        return spinUntil(
            [&] {
                const std::string f = k48.readFile("/data/ram_device_info");
                const size_t at = fileOffset(blockOffset);
                return f.size() >= at + want.size() && Bytes(f.begin() + long(at), f.begin() + long(at + want.size())) == want;
            },
            10000);
    }
    static uint16_t word(const Bytes &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
    // The three address settings' lines of the settings file (the program
    // changes others on its own).
    std::string addresses()
    {
        std::string lines;
        for (const QString &l : QString::fromStdString(k48.readFile("/data/configs/tcpip.ini")).split(QLatin1Char('\n')))
            if (l.startsWith(QLatin1String("IPAddress=")) || l.startsWith(QLatin1String("SubNetMask=")) ||
                l.startsWith(QLatin1String("GateWay=")))
                lines += l.toStdString() + "\n";
        return lines;
    }
};

// Pixels of the "Using" badge's green in the badge place of the first list item.
int badgePixels(const QImage &img)
{
    const QColor green("#00D65B");
    int n = 0;
    for (int y = 272; y < 302; ++y)
        for (int x = 194; x < 250; ++x)
            n += img.pixelColor(x, y) == green ? 1 : 0;
    return n;
}

TEST_F(PagesE2E, ChoosingAnInputSetsTheWindowsSourceTheFileAndTheBadge)
{
    start();
    tap(kMenuSources);
    ASSERT_TRUE(waitPage(3));
    ASSERT_EQ(word(readBlock(kWindow0Source, 2), 0), 2) << "window 1 starts on HDMI1";
    tap(kSourcesHdmi2);
    ASSERT_TRUE(waitState({{"gui.field.frame/source_frame/name_0", "HDMI2"}})) << dumpOf("gui.field.frame/source_frame/name_0");
    EXPECT_EQ(badgePixels(grabScreen(k48)), 0);

    tap(kSourcesItem0);
    ASSERT_TRUE(spinUntil([&] { return word(readBlock(kWindow0Source, 2), 0) == 3; }, 10000));
    EXPECT_TRUE(fileHolds(kWindow0Source, {3, 0}));
    ASSERT_TRUE(waitState({{"gui.field.frame/source_frame/badge", "Using"}}));
    EXPECT_GT(badgePixels(grabScreen(k48)), 56 * 30 / 2);

    tap(kBack);
    EXPECT_TRUE(waitPage(1));
}

TEST_F(PagesE2E, CropsAreAddedChangedAndDeletedByTouchAndAHostsWriteShows)
{
    start();
    tap(kMenuSettings);
    ASSERT_TRUE(waitPage(5));
    tap(kSettingsCrops);
    ASSERT_TRUE(waitPage(7));
    ASSERT_TRUE(waitState({{"gui.field.HDMI1_num", "(1)"}}));

    // Add: 640 x 480 typed on the keypad.
    tap(kCropAdd);
    ASSERT_TRUE(waitState({{"gui.field.frame_add/label_change_source", "Name:HDMI1-Crop-1"}}));
    tap(kCropW);
    ASSERT_TRUE(waitState({{"gui.keypad.visible", "1"}, {"gui.keypad.title", "W"}}));
    keys("C640K");
    ASSERT_TRUE(waitState({{"gui.field.frame_add/lineEdit_W", "640"}, {"gui.keypad.visible", "0"}}));
    typeInto(kCropH, "480");
    ASSERT_TRUE(waitState({{"gui.field.frame_add/lineEdit_H", "480"}}));
    tap(kAddOk);
    ASSERT_TRUE(waitState({{"gui.field.HDMI1_num", "(2)"}, {"gui.field.frame_source/size_1", "640x480"}}));
    Bytes table = readBlock(kCropTable, 400);
    ASSERT_EQ(table.size(), 400u);
    EXPECT_EQ(word(table, 0), 0x8002);
    EXPECT_EQ(word(table, 2), 0);
    EXPECT_EQ(word(table, 4), 0);
    EXPECT_EQ(word(table, 6), 640);
    EXPECT_EQ(word(table, 8), 480);

    // A typed 40000 is refused: the field and, after OK, the table stay.
    tap(cropItem(1));
    ASSERT_TRUE(waitState({{"gui.field.frame_add/label_change_source", "Name:HDMI1-Crop-1"}}));
    typeInto(kCropW, "40000");
    ASSERT_TRUE(waitState({{"gui.field.frame_add/lineEdit_W", "640"}}));
    tap(kEditOk);
    ASSERT_TRUE(waitState({{"gui.field.frame_source/size_1", "640x480"}}, {"gui.field.frame_add/lineEdit_W"}));
    EXPECT_EQ(readBlock(kCropTable, 400), table);

    // Edit: the width becomes 320.
    tap(cropItem(1));
    ASSERT_TRUE(waitState({{"gui.field.frame_add/lineEdit_W", "640"}}));
    typeInto(kCropW, "320");
    ASSERT_TRUE(waitState({{"gui.field.frame_add/lineEdit_W", "320"}}));
    tap(kEditOk);
    ASSERT_TRUE(waitState({{"gui.field.frame_source/size_1", "320x480"}}));
    table = readBlock(kCropTable, 400);
    EXPECT_EQ(word(table, 0), 0x8002);
    EXPECT_EQ(word(table, 6), 320);

    // A host writes crop 2 of HDMI1 into the last record: it shows at the next refresh.
    ASSERT_TRUE(writeBlock(kCropTable + 390, {0x02, 0x81, 0, 0, 0, 0, 111, 0, 222, 0}));
    ASSERT_TRUE(apply());
    ASSERT_TRUE(waitState({{"gui.field.HDMI1_num", "(3)"}, {"gui.field.frame_source/size_2", "111x222"}}))
        << dumpOf("gui.field.frame_source/size_2");

    // Delete the first crop: its record is freed, the list and counts follow.
    tap(cropItem(1));
    ASSERT_TRUE(waitState({{"gui.field.button_delete", "Delete"}}));
    tap(kEditDelete);
    ASSERT_TRUE(waitState({{"gui.field.HDMI1_num", "(2)"}, {"gui.field.frame_source/size_1", "111x222"}}));
    table = readBlock(kCropTable, 400);
    EXPECT_EQ(word(table, 0), 0);
    EXPECT_EQ(word(table, 390), 0x8102);
    EXPECT_TRUE(fileHolds(kCropTable, {0, 0}));

    tap(kBack);
    ASSERT_TRUE(waitPage(5));
    tap(kBack);
    EXPECT_TRUE(waitPage(1));
}

TEST_F(PagesE2E, AnEdidTripleSavedByTouchReachesTheBlockAndTheFile)
{
    start();
    tap(kMenuSources);
    ASSERT_TRUE(waitPage(3));
    tap(kSourcesMenu);
    ASSERT_TRUE(waitState({{"gui.field.button_edid", "EDID Settings"}}));
    tap(kSourcesEdid);
    ASSERT_TRUE(waitPage(8));
    tap(kEdidHdmi2Column);
    ASSERT_TRUE(waitState({{"gui.field.frame_source/source_name", "HDMI2"}}));
    tap(kEdidSummary);
    ASSERT_TRUE(waitState({{"gui.field.frame_add/lineEdit_W", "1920"}}));

    // Zero and 40000 are refused.
    for (const char *typed : {"0", "40000"}) {
        typeInto(kEdidW, typed);
        ASSERT_TRUE(waitState({{"gui.field.frame_add/lineEdit_W", "1920"}})) << typed;
    }
    typeInto(kEdidW, "1280");
    typeInto(kEdidH, "720");
    ASSERT_TRUE(waitState({{"gui.field.frame_add/lineEdit_W", "1280"}, {"gui.field.frame_add/lineEdit_H", "720"}}));
    tap(kEdidSave);
    const Bytes want = {0x00, 0x05, 0xD0, 0x02, 0x3C, 0x00};
    ASSERT_TRUE(spinUntil([&] { return readBlock(kEdidHdmi2, 6) == want; }, 10000));
    EXPECT_TRUE(fileHolds(kEdidHdmi2, want));
    ASSERT_TRUE(waitState({{"gui.field.frame_source/source_timing", "1280x720@60Hz"}}));

    tap(kBack);
    ASSERT_TRUE(waitPage(3));
    tap(kBack);
    EXPECT_TRUE(waitPage(1));
}

TEST_F(PagesE2E, TheLayoutPageOpensOnlyForAnAccessCodeWhichIsNeverShownOrStoredInClear)
{
    start("[config]\nImageLayoutPassword=Yes\n");
    tap(kMenuSettings);
    ASSERT_TRUE(waitPage(5));

    // An empty OK, then a wrong code: nothing opens.
    for (const char *typed : {"K", "123K", "4170K"}) {
        tap(kSettingsLayout);
        ASSERT_TRUE(waitState({{"gui.keypad.visible", "1"}, {"gui.keypad.title", "key"}})) << typed;
        keys(typed);
        ASSERT_TRUE(waitState({{"gui.keypad.visible", "0"}})) << typed;
        EXPECT_EQ(dumpOf("core.g_page_focus"), "5") << typed;
    }

    tap(kSettingsLayout);
    ASSERT_TRUE(waitState({{"gui.keypad.visible", "1"}}));
    keys("417");
    ASSERT_TRUE(waitState({{"gui.keypad.display", "***"}}));
    keys("K");
    ASSERT_TRUE(waitPage(9));
    EXPECT_EQ(dumpOf("gui.page.class"), "ImageLayout");

    // What the program wrote and printed holds no code in clear.
    const QString ini = QString::fromStdString(k48.readFile("/data/configs/tcpip.ini"));
    QString codes;
    for (const QString &line : ini.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("ImageLayoutCode=")))
            codes = line.mid(16);
    ASSERT_TRUE(codes.contains(QLatin1String("pbkdf2-sha256:"))) << ini.toStdString();
    for (const QString &part : QString(codes).replace(QLatin1Char(' '), QLatin1Char(':')).split(QLatin1Char(':')))
        EXPECT_TRUE(part != QLatin1String("417") && part != QLatin1String("952")) << codes.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(k48.file("/data/configs/tcpip.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The layout page shows its "done" notice after a refresh; a touch
    // while it is up is the notice's, so Back is touched again then.
    bool back = false;
    for (int i = 0; i < 5 && !back; ++i) {
        tap(kBack);
        back = k48.waitForState({{"core.g_page_focus", "5"}}, 4000);
    }
    ASSERT_TRUE(back);
    tap(kBack);
    EXPECT_TRUE(waitPage(1));
}

// The communication page: the settings menu's button, the network tab, the
// third address octet, Apply, and the keypad's delete key.
constexpr Point kSettingsLink{695, 170}, kLinkSerialTab{97, 108}, kLinkNetTab{97, 170}, kLinkIp3{551, 223},
    kLinkApply{690, 428}, kKeypadDelete{730, 360};

TEST_F(PagesE2E, TheNetworkTabAppliesATypedAddressOnceAndRefusesAnEmptiedOctet)
{
    const std::string ip3 = "gui.field.stackedWidget/page_2/lineEditIp3";
    const std::string gate3 = "gui.field.stackedWidget/page_2/lineEditGate3";
    start();
    tap(kMenuSettings);
    ASSERT_TRUE(waitPage(5));
    tap(kSettingsLink);
    ASSERT_TRUE(waitPage(10));
    tap(kLinkNetTab);
    ASSERT_TRUE(waitState({{ip3, "0"}, {gate3, "0"}}));

    // The gateway's third octet follows the address's.
    typeInto(kLinkIp3, "10");
    ASSERT_TRUE(waitState({{ip3, "10"}, {gate3, "10"}}));
    const size_t before = k48.commandLog().size();
    tap(kLinkApply);
    ASSERT_TRUE(k48.waitForFile("/data/configs/tcpip.ini", 10000, "GateWay=192.168.10.1"));
    const std::string settings = addresses();
    EXPECT_EQ(settings, "GateWay=192.168.10.1\nIPAddress=192.168.10.199\nSubNetMask=255.255.255.0\n");
    const std::vector<std::string> sequence = eth0AddressCommands("192.168.10.199", "255.255.255.0", "192.168.10.1");
    ASSERT_TRUE(spinUntil([&] { return holdsAddressCommands(k48.commandLog(), before, sequence); }, 10000))
        << testing::PrintToString(k48.commandLog());
    // The done notice, then the page again.
    ASSERT_TRUE(waitState({{"gui.notice.visible", "0"}, {"core.g_page_focus", "10"}}));

    // A second Apply with the same rows writes and runs nothing. (The serial
    // tab's values show once the taps before were handled.)
    const size_t applied = k48.commandLog().size();
    tap(kLinkApply);
    tap(kLinkSerialTab);
    ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page/label_num_baud", "115200"}}));
    EXPECT_EQ(k48.commandLog().size(), applied);
    EXPECT_EQ(addresses(), settings);

    // An octet deleted down to nothing is refused: both rows keep 10, and
    // Apply has nothing new to write.
    tap(kLinkNetTab);
    ASSERT_TRUE(waitState({{ip3, "10"}}));
    tap(kLinkIp3);
    ASSERT_TRUE(waitState({{"gui.keypad.visible", "1"}, {"gui.keypad.display", "10"}}));
    tap(kKeypadDelete);
    tap(kKeypadDelete);
    ASSERT_TRUE(waitState({{"gui.keypad.display", ""}}));
    keys("K");
    ASSERT_TRUE(waitState({{"gui.keypad.visible", "0"}, {ip3, "10"}, {gate3, "10"}}));
    tap(kLinkApply);
    tap(kLinkSerialTab);
    ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page/label_num_baud", "115200"}}));
    EXPECT_EQ(k48.commandLog().size(), applied);
    EXPECT_EQ(addresses(), settings);

    tap(kBack);
    ASSERT_TRUE(waitPage(5));
    tap(kBack);
    EXPECT_TRUE(waitPage(1));
}

// The user-mode page: the main menu's button, the tiles of slots 2 and 5,
// Invoke and Delete.
constexpr Point kMenuModes{255, 360}, kModesTile2{80, 200}, kModesTile5{80, 455}, kModesInvoke{706, 453},
    kModesDelete{566, 453};
constexpr uint32_t kCurrentMode = 866, kBrightnessWord = 2176, kCaptionSwitch = 2124;

// A mode file: the two markers, the mode image (block bytes 896..4095), zeros.
std::string modeFile(std::string image)
{
    image.resize(3200);
    std::string file = "\xAA\xAA" + image;
    file.resize(4096, '\0');
    return file;
}

std::string captionFile(const std::string &texts)
{
    return "{\"name\": \"m\", \"osdcount\": 1, \"oactcount\": 1, \"menu\": [{\"type\": 0, \"status\": \"on\", "
           "\"pos\": {\"x\": 0, \"y\": 0, \"w\": 640, \"h\": 64}, \"act\": {\"effect\": 0, \"speed\": 1, \"staytime\": 5}, "
           "\"backpara\": {\"enable\": \"on\", \"color\": \"0x000000\"}, \"fontpara\": {\"startx\": 0, \"starty\": 0, "
           "\"fontw\": 32, \"fonth\": 32, \"wordspace\": 0, \"verticalspace\": 0, \"color\": \"0xFFFFFF\"}, \"texts\": " +
           texts + "}]}";
}

TEST_F(PagesE2E, AStoredUserModeIsInvokedThenDeletedAndItsCaptionShownFromItsFile)
{
    // A first run on the same root gives the default block; its mode image,
    // with another brightness and the captions on, becomes slots 2 and 5.
    std::string image;
    {
        K48Process first(k48.root());
        ASSERT_TRUE(first.startAndWaitRunning()) << first.output();
        ASSERT_TRUE(spinUntil([&] { return first.readFile("/data/ram_device_info").size() >= 3330; }, 10000));
        image = first.readFile("/data/ram_device_info").substr(fileOffset(896), 3200);
        first.kill();
    }
    image[kBrightnessWord - 896] = 33;
    image[kBrightnessWord - 896 + 1] = 0;
    image[kCaptionSwitch - 896] = 1;
    image[kCaptionSwitch - 896 + 1] = 0;
    ASSERT_TRUE(k48.writeFile("/data/modes/custom_mode2", modeFile(image)));
    ASSERT_TRUE(k48.writeFile("/data/modes/custom_mode5", modeFile(image)));
    const std::string broken = captionFile("[\"a\"]").substr(0, 50);
    ASSERT_TRUE(k48.writeFile("/data/modes/MO02.json", broken));
    ASSERT_TRUE(k48.writeFile("/data/modes/MO05.json", captionFile("[\"one\\ntwo\\nthree\\nfour\\nfive\"]")));
    start();
    ASSERT_EQ(word(readBlock(kCurrentMode, 2), 0), 0);

    tap(kMenuModes);
    ASSERT_TRUE(waitPage(4));
    ASSERT_TRUE(waitState({{"gui.field.frame/label_ID", "ID:1"}, {"gui.field.frame/label_blank", "Usermode does not exist"}}));

    // The page shows a done notice on each refresh (the inputs coming up,
    // the invoke's apply); a notice that comes as the finger does takes the
    // touch, which is then repeated.
    // Slot 2: its windows, but no caption lines from the broken file, which stays.
    ASSERT_TRUE(tapUntil(kModesTile2, [&] {
        return waitState({{"gui.field.frame/label_ID", "ID:2"}, {"gui.field.frame/mode_preview/win_rect0", "[0,0]1920x1080"}},
                         {"gui.field.frame/mode_preview/caption_text"});
    }));
    EXPECT_EQ(k48.readFile("/data/modes/MO02.json"), broken);

    // Slot 5: three of the caption's five lines.
    ASSERT_TRUE(tapUntil(kModesTile5, [&] {
        return waitState({{"gui.field.frame/label_ID", "ID:5"},
                          {"gui.field.frame/mode_preview/caption_text", "one two three"},
                          {"gui.field.frame/label_brightness", "Bri:33 CTRST:50 Volume:OFF"}});
    }));

    // Invoke: the mode number and the image live, then in the parameter file.
    ASSERT_TRUE(tapUntil(kModesInvoke, [&] { return spinUntil([&] { return word(readBlock(kCurrentMode, 2), 0) == 5; }, 10000); }));
    EXPECT_EQ(word(readBlock(kBrightnessWord, 2), 0), 33);
    EXPECT_TRUE(fileHolds(kCurrentMode, {5, 0}));
    EXPECT_TRUE(fileHolds(kBrightnessWord, {33, 0}));
    ASSERT_TRUE(waitState({{"gui.field.frame/label_using", "Using"}, {"gui.notice.visible", "0"}}));

    // Delete: the file goes, the page shows the slot empty.
    ASSERT_TRUE(tapUntil(kModesDelete, [&] {
        return spinUntil([&] { return !k48.exists("/data/modes/custom_mode5") && !k48.exists("/data/modes/MO05.json"); },
                         10000);
    }));
    EXPECT_TRUE(k48.exists("/data/modes/custom_mode2"));
    ASSERT_TRUE(waitState({{"gui.field.frame/label_blank", "Usermode does not exist"}}, {"gui.field.frame/label_LED"}));

    EXPECT_TRUE(tapUntil(kBack, [&] { return waitPage(1); }));
}

// The advanced page: the settings menu's button, the factory setup and its
// Russian button.
constexpr Point kSettingsAdvanced{695, 350}, kAdvancedFactory{90, 350}, kAdvancedRussian{336, 246};

TEST_F(PagesE2E, RussianChosenOnTheAdvancedPageIsStoredAndTheMenuComesBackInRussian)
{
    start();
    tap(kMenuSettings);
    ASSERT_TRUE(waitPage(5));
    tap(kSettingsAdvanced);
    ASSERT_TRUE(waitState({{"core.g_page_focus", "12"}, {"gui.field.label_title", "Advanced Settings"}}));
    // The start-up's host write refreshes the page, whose done notice may
    // come late and take a touch.
    ASSERT_TRUE(tapUntil(kAdvancedFactory, [&] {
        return waitState({{"gui.field.stackedWidget/page_5/stackedWidget_2/page_6/label_ru", "Русский"}});
    }));
    int notices = 0;
    ASSERT_TRUE(tapUntil(kAdvancedRussian, [&] { return waitState({{"gui.field.label_title", "Доп.опции"}}); }, &notices));
    ASSERT_TRUE(spinUntil([&] { return word(readBlock(768, 2), 0) == 2; }, 10000));
    EXPECT_TRUE(fileHolds(768, {2, 0}));
    // The change's done notice comes and goes before Back is touched.
    ASSERT_TRUE(noticeCameAndWent(notices));
    EXPECT_TRUE(tapUntil(kBack, [&] { return waitState({{"core.g_page_focus", "5"}, {"gui.field.label_title", "Настройки"}}); }));
}

// The advanced page's sub-pages: navigation, other settings, the factory
// reset tab and its buttons, the aging log's button.
constexpr Point kAdvancedOther{90, 290}, kAdvancedAging{90, 410}, kOtherFade{601, 199}, kOtherWifi{724, 355},
    kOtherDbdOn{408, 429}, kFactoryResetTab{632, 99}, kReset1{475, 191}, kReset2{475, 281}, kReset3{475, 371};
const std::string kOtherPage = "gui.field.stackedWidget/page_4/";
const std::string kResetPage = "gui.field.stackedWidget/page_5/stackedWidget_2/page_7/";
const std::string kAgingPage = "gui.field.stackedWidget/page_8_osd/";

class AdvancedPageE2E : public PagesE2E {
protected:
    void openAdvanced()
    {
        start();
        // The page puts up its done notice on every refresh, and the notice
        // takes the touches: the start-up's announcements (the wall lit, the
        // inputs' first publication) come and go before the test touches.
        ASSERT_TRUE(waitState({{"core.g_source_online", "2"}, {"gui.notice.visible", "0"}}));
        tap(kMenuSettings);
        ASSERT_TRUE(waitPage(5));
        tap(kSettingsAdvanced);
        ASSERT_TRUE(waitState({{"core.g_page_focus", "12"}, {"gui.field.label_title", "Advanced Settings"}}));
        notices = noticeCount();
    }
    // After a change: the parameter file holds it, then the page's done
    // notice has come and gone (a touch while it is up is the notice's).
    void settled(uint32_t offset, const Bytes &want)
    {
        ASSERT_TRUE(fileHolds(offset, want)) << offset;
        ASSERT_TRUE(noticeCameAndWent(notices)) << offset;
        notices = noticeCount();
    }
    int notices = 0;
    bool commandSince(size_t from, const std::string &command)
    {
        return spinUntil(
            [&] {
                const std::vector<std::string> log = k48.commandLog();
                return log.size() > from && std::find(log.begin() + long(from), log.end(), command) != log.end();
            },
            10000);
    }
};

TEST_F(AdvancedPageE2E, FadeDotByDotAndTheWifiSwitchReachTheBlockTheFileAndTheDaemons)
{
    openAdvanced();
    tap(kAdvancedOther);
    ASSERT_TRUE(waitState({{kOtherPage + "label_name_switch", "Switch mode"}, {kOtherPage + "label_wifi", "Wifi state"}}));

    tap(kOtherFade);
    ASSERT_TRUE(spinUntil([&] { return word(readBlock(2118, 2), 0) == 1; }, 10000));
    const Bytes fades = readBlock(2816, 64);
    ASSERT_EQ(fades.size(), 64u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(fades[size_t(2 * i)], 60) << "fade time " << i;
    Bytes records = readBlock(2272, 16 * 26);
    ASSERT_EQ(records.size(), 416u);
    for (int w = 0; w < 16; ++w)
        EXPECT_TRUE(records[size_t(26 * w + 18)] & 0x04) << "fade bit of window " << w;
    settled(2118, {1, 0});

    tap(kOtherDbdOn);
    ASSERT_TRUE(spinUntil([&] { return word(readBlock(2114, 2), 0) == 1; }, 10000));
    records = readBlock(2272, 16 * 26);
    ASSERT_EQ(records.size(), 416u);
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(records[size_t(26 * w + 19)], 1) << "dot-by-dot byte of window " << w;
    settled(2114, {1, 0});

    const size_t before = k48.commandLog().size();
    tap(kOtherWifi);
    ASSERT_TRUE(spinUntil([&] { return readBlock(774, 1) == Bytes{1}; }, 10000));
    EXPECT_TRUE(commandSince(before, "pidof /usr/bin/hostapd /etc/rtl_hostapd_2G.conf"));
    EXPECT_TRUE(commandSince(before, "pidof /usr/sbin/udhcpd  /etc/udhcpd.conf"));
    settled(774, {1});

    tap(kOtherWifi);
    ASSERT_TRUE(spinUntil([&] { return readBlock(774, 1) == Bytes{0}; }, 10000));
    settled(774, {0});
}

TEST_F(AdvancedPageE2E, LevelTwoKeepsTheEdidLevelThreeWithTheDefaultAddressRunsNoNetworkCommand)
{
    openAdvanced();
    // A host sets input 0's EDID to 1280x720 and the brightness to 20.
    ASSERT_TRUE(writeBlock(896, {0x00, 0x05, 0xD0, 0x02, 60, 0}));
    ASSERT_TRUE(writeBlock(2176, {20, 0}));
    ASSERT_TRUE(apply());
    ASSERT_TRUE(fileHolds(2176, {20, 0}));
    ASSERT_TRUE(fileHolds(896, {0x00, 0x05, 0xD0, 0x02}));
    ASSERT_TRUE(waitState({{"gui.notice.visible", "0"}}));

    tap(kAdvancedFactory);
    tap(kFactoryResetTab);
    ASSERT_TRUE(waitState({{kResetPage + "Button_reset2", "Keep IP,EDIP"}}));
    // The host's apply refreshes the page, whose done notice may come late.
    ASSERT_TRUE(tapUntil(kReset2, [&] { return fileHolds(2176, {100, 0}); }));
    EXPECT_TRUE(fileHolds(896, {0x00, 0x05, 0xD0, 0x02}));
    EXPECT_EQ(readBlock(896, 4), (Bytes{0x00, 0x05, 0xD0, 0x02}));
    // Back in the first offered language, simplified Chinese.
    ASSERT_TRUE(waitState({{"gui.field.label_title", "高级设置"}, {kResetPage + "Button_reset3", "全部恢复出厂设置"}}));
    ASSERT_TRUE(waitState({{"gui.notice.visible", "0"}}));

    const std::string settings = addresses();
    EXPECT_EQ(settings, "GateWay=192.168.0.1\nIPAddress=192.168.0.199\nSubNetMask=255.255.255.0\n");
    const size_t before = k48.commandLog().size();
    ASSERT_TRUE(tapUntil(kReset3, [&] { return fileHolds(896, {0x80, 0x07, 0x38, 0x04}); }));  // 1920x1080 again
    ASSERT_TRUE(waitState({{"gui.notice.visible", "0"}}));
    const std::vector<std::string> log = k48.commandLog();
    for (size_t i = before; i < log.size(); ++i)
        EXPECT_TRUE(log[i].rfind("ifconfig", 0) != 0 && log[i].rfind("route", 0) != 0 && log[i].rfind("ip route", 0) != 0)
            << log[i];
    EXPECT_EQ(addresses(), settings);
}

TEST_F(AdvancedPageE2E, ALevelOneResetReturnsTheScreenToTheFirstOfferedLanguage)
{
    openAdvanced();
    tap(kAdvancedFactory);
    tap(kFactoryResetTab);
    ASSERT_TRUE(waitState({{kResetPage + "Button_reset1", "Keep IP"}}));
    tap(kReset1);
    ASSERT_TRUE(fileHolds(768, {0, 0}));
    ASSERT_TRUE(waitState({{"gui.field.label_title", "高级设置"}, {kResetPage + "Button_reset1", "保持IP不变"}}));
    ASSERT_TRUE(waitState({{"gui.notice.visible", "0"}}));
    tap(kBack);
    EXPECT_TRUE(waitState({{"core.g_page_focus", "5"}, {"gui.field.label_title", "设置"}}));
}

TEST_F(AdvancedPageE2E, TheAgingLogOpensForItsCodeOnlyAndNeverShowsIt)
{
    openAdvanced();
    for (const char *typed : {"1234K", "60931K"}) {
        tap(kAdvancedAging);
        ASSERT_TRUE(waitState({{"gui.keypad.visible", "1"}, {"gui.keypad.title", "key"}})) << typed;
        keys(typed);
        ASSERT_TRUE(waitState({{"gui.keypad.visible", "0"}, {"gui.field.stackedWidget/page/label_autolock", "Auto-screen lock"}},
                              {kAgingPage + "next"}))
            << typed;
    }
    tap(kAdvancedAging);
    ASSERT_TRUE(waitState({{"gui.keypad.visible", "1"}}));
    keys("6093");
    ASSERT_TRUE(waitState({{"gui.keypad.display", "****"}}));
    keys("K");
    ASSERT_TRUE(waitState({{"gui.keypad.visible", "0"}, {kAgingPage + "next", "Next"}, {kAgingPage + "label_page", "0/0"},
                           {kAgingPage + "page_info", "0"}},
                          {"gui.field.stackedWidget/page/label_autolock"}));
    EXPECT_NE(dumpOf(kAgingPage + "label_log1").find("正在老化中..."), std::string::npos) << dumpOf(kAgingPage + "label_log1");
    EXPECT_EQ(k48.readFile("/data/configs/tcpip.ini").find("6093"), std::string::npos);
}

} // namespace
