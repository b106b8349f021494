// The machine state page on the running program: the serial number from the
// settings and the port links following the cabling of the simulated board;
// the advanced page's self-recovery: a card check finding a card.
#include "card_files.h"
#include "spin_until.h"
#include "touch_pages_e2e.h"

#include <cstdlib>
#include <vector>

namespace {

// Cards per output port of FPGA 0 and FPGA 1 (twelve ports each).
std::string board(const std::string &fpga0, const std::string &fpga1)
{
    return "{\"cards\": [[" + fpga0 + "], [" + fpga1 + "]], \"faults\": {}}\n";
}

class SystemPagesE2E : public TouchPagesE2E {
protected:
    // The dump lines of a strip with exactly `ports` (1-24) online.
    static std::map<std::string, std::string> portsOnline(std::initializer_list<int> ports)
    {
        std::map<std::string, std::string> want;
        for (int p = 1; p <= 24; ++p)
            want["gui.image.frame/port_frame/port_icon_" + std::to_string(p)] = ":/png/offline.png";
        for (int p : ports)
            want["gui.image.frame/port_frame/port_icon_" + std::to_string(p)] = ":/png/online.png";
        return want;
    }
};

TEST_F(SystemPagesE2E, MachineStateShowsTheBarcodeAndFollowsTheCabling)
{
    ASSERT_TRUE(k48.writeFile("/data/configs/tcpip.ini", "[config]\nBarcode=ABC123\n"));
    ASSERT_TRUE(k48.writeFile("/sim/board.json", board("4, 0, 0, 2", "0, 3")));
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    tap({400, 300});  // the home screen gives way to the main menu
    ASSERT_TRUE(waitPage(1));
    tap({255, 180});
    ASSERT_TRUE(waitState({{"core.g_page_focus", "2"}, {"gui.field.frame/label_2", "SN:ABC123"}}));
    // Once both FPGAs run, the cabled ports show their links: 1 and 4 on FPGA 0, 14 on FPGA 1.
    ASSERT_TRUE(waitState(portsOnline({1, 4, 14}), 60000));

    ASSERT_TRUE(k48.writeFile("/sim/board.json", board("1, 1", "0")));
    EXPECT_TRUE(waitState(portsOnline({1, 2})));
}

TEST_F(SystemPagesE2E, SelfRecoveryCheckShowsTheRingThenTheCardTheEngineFound)
{
    // Port 4 (FPGA 0's fourth) carries 12 cards; its third needs recovery.
    ASSERT_TRUE(k48.writeFile("/sim/board.json", "{\"cards\": [[4, 0, 0, 12], [0]], "
                                                 "\"faults\": {\"fpga0_port3_recover_card\": 2}}\n"));
    // The recovery file: one screen, net 1 on port 0 with 4 cards, net 2 on port 3 with 12.
    card_files::Net first;
    first.port = 0;
    first.cards.resize(4);
    card_files::Net second;
    second.port = 3;
    second.cards.resize(12);
    card_files::Operation write;
    write.address = 0x2000;
    write.data = {1, 2, 3};
    second.cards[2] = {write};
    card_files::Screen screen;
    screen.configId = 0x12345678;
    screen.nets = {first, second};
    const std::vector<uint8_t> packed = card_files::packedFile({screen}).bytes;
    ASSERT_TRUE(k48.writeFile("/data/rcvrecovery/JXFX", std::string(packed.begin(), packed.end())));
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(waitState({{"mcu_fpga0.reg80", "3"}, {"mcu_fpga1.reg80", "3"}}, 60000));
    ASSERT_TRUE(spinUntil([&] { return std::atoi(k48.stateValue("cards.fpga0.port3.packets").c_str()) > 0; }, 30000));
    tap({400, 300});
    ASSERT_TRUE(waitPage(1));
    tap({545, 360});
    ASSERT_TRUE(waitPage(5));
    tap({695, 350});
    // The page is on screen (the dump's screen values are read once the GUI
    // thread has handled the touch that opened it). A fresh block shows Chinese.
    ASSERT_TRUE(waitState({{"core.g_page_focus", "12"}, {"gui.field.label_title", "高级设置"}}));
    // The self-recovery button (the page's notices come with the cards' events).
    ASSERT_TRUE(tapFor({90, 170}, {{"gui.field.stackedWidget/page_2/frame_file/label_nocard", "暂无接收卡需要更新!"}}));
    ASSERT_TRUE(tapFor({171 + 195, 69 + 365}, {{"gui.ring.visible", "1"}}, 5000));  // Check
    ASSERT_TRUE(waitState({{"gui.ring.visible", "0"},
                           {"gui.field.stackedWidget/page_2/frame_file/row_0",
                            "发现 屏幕01, 网口LED02, 接收卡<font color = #FFFFFF >03</font>"}},
                          60000));
}

} // namespace
