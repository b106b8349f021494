// The smart mapping page on the running program: the cabinet wizard's Send
// reaching the simulated cards of the chosen port, with the progress ring up
// until the engine's end.
#include "card_files.h"
#include "touch_pages_e2e.h"

#include "spin_until.h"

#include <cstdlib>
#include <set>

namespace {

class MappingE2E : public TouchPagesE2E {
protected:
    // Screen points: the menus, then the smart mapping page's stacked pages
    // (placed at 171, 69).
    static constexpr Point kMenuSettings{545, 360}, kSettingsMapping{500, 350};
    static constexpr Point kStepRight{171 + 508, 69 + 365};  // Next, Send
    static Point tile(int i) { return {171 + 1 + 10 + 150 * (i % 4) + 64, 69 + 135 + 15 + 75 * (i / 4) + 29}; }
    static constexpr Point kRows{171 + 498, 69 + 80}, kColumns{171 + 498, 69 + 135}, kRoute{171 + 498, 69 + 190};
    static Point pattern(int k) { return {171 + 10 + 120 * ((k - 1) % 5) + 40, 69 + 20 + 95 * ((k - 1) / 5) + 40}; }
    static constexpr Point kBack{36, 36};

    static constexpr Point kLoadScan{90, 182}, kCuring{90, 256}, kMappingMenu{90, 330};
    static constexpr Point kLoadNext{171 + 510, 69 + 365}, kLoad{171 + 500, 69 + 365}, kConfirm{171 + 500, 69 + 365};
    static constexpr Point kMappingState{171 + 525, 69 + 26};
    static Point fileRow(int k) { return {171 + 10 + 5 + 260, 69 + 90 + 5 + 45 * k + 20}; }

    // Both FPGAs run and the card search has reached FPGA 0's port `port`.
    void waitForCards(int port)
    {
        ASSERT_TRUE(waitState({{"mcu_fpga0.reg80", "3"}, {"mcu_fpga1.reg80", "3"}}, 60000));
        const std::string key = "cards.fpga0.port" + std::to_string(port) + ".packets";
        ASSERT_TRUE(spinUntil([&] { return std::atoi(k48.stateValue(key).c_str()) > 0; }, 30000));
    }
    int number(const std::string &key) { return std::atoi(k48.stateValue(key).c_str()); }
    void writeBytes(const std::string &path, const std::vector<uint8_t> &b)
    {
        ASSERT_TRUE(k48.writeFile(path, std::string(b.begin(), b.end())));
    }

    void openMapping()
    {
        ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
        tap({400, 300});
        ASSERT_TRUE(waitPage(1));
        tap(kMenuSettings);
        ASSERT_TRUE(waitPage(5));
        tap(kSettingsMapping);
        ASSERT_TRUE(waitPage(24));
    }
};

TEST_F(MappingE2E, WizardSendPositionsTheCardsOfThePortBehindTheRing)
{
    // Four cards on output port 2 (FPGA 0's second port).
    ASSERT_TRUE(k48.writeFile("/sim/board.json", "{\"cards\": [[0, 4], [0]], \"faults\": {}}\n"));
    openMapping();
    waitForCards(1);
    tap(kStepRight);  // 128 x 96 as the form has them
    ASSERT_TRUE(waitState({{"core.line_type", "128 0 96 0 0 0 0 0 0 0 0 1"}}));
    tap(tile(1));
    ASSERT_TRUE(waitState({{"core.line_type", "128 0 96 0 0 0 0 0 1 0 0 1"}}));
    tap(kStepRight);
    typeInto(kRows, "300");
    ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page_3/lineEdit_line", "1"}})) << "300 rows are refused";
    typeInto(kRows, "2");
    typeInto(kColumns, "2");
    tap(kRoute);
    tap(pattern(3));
    ASSERT_TRUE(waitState({{"core.line_type", "128 0 96 0 0 0 0 0 1 0 0 3"}}));

    tap(kStepRight);  // Send
    ASSERT_TRUE(waitState({{"gui.ring.visible", "1"}, {"core.line_type", "128 0 96 0 0 0 0 0 1 2 2 3"}}, 5000));
    // Meanwhile Back and a second Send do nothing.
    tap(kBack);
    tap(kStepRight);
    ASSERT_TRUE(waitState({{"gui.ring.visible", "1"}, {"core.g_page_focus", "24"}}, 2000));
    // The engine's 100 closes the ring; the job is over.
    ASSERT_TRUE(waitState({{"gui.ring.visible", "0"}}, 30000));
    // (The engine clears its work order just after it sent the 100.)
    EXPECT_TRUE(spinUntil([&] { return k48.stateValue("core.g_send_para").substr(0, 4) == "0 0 "; }, 5000));
    // Each card got one cabinet of the 2 x 2 grid.
    std::set<std::string> positions;
    for (int i = 0; i < 4; ++i)
        positions.insert(dumpOf("cards.fpga0.port1.card" + std::to_string(i) + ".position"));
    EXPECT_EQ(positions, (std::set<std::string>{"0,0", "128,0", "0,96", "128,96"}));

    tap(kBack);
    EXPECT_TRUE(waitPage(5));
}

TEST_F(MappingE2E, LoadRunsJobTwoOnTheChosenFile)
{
    ASSERT_TRUE(k48.writeFile("/sim/board.json", "{\"cards\": [[2], [0]], \"faults\": {}}\n"));
    // The stick's file pauses five seconds, then writes to the cards: the job
    // is still running when a slow machine's dump shows the ring.
    card_files::Operation pause;
    pause.type = 6;
    pause.timeoutMs = 5000;
    card_files::Operation write;
    write.address = 0x100;
    write.data = {1, 2, 3, 4};
    writeBytes("/mnt/usb1/d.jxfile", card_files::scanFile({pause, write}));
    writeBytes("/data/smartmapping/a.jxfile", card_files::scanFile({write}));
    writeBytes("/data/smartmapping/B.jxfile", card_files::scanFile({write}));
    ASSERT_TRUE(k48.writeFile("/data/smartmapping/c.txt", "x"));
    openMapping();
    waitForCards(0);
    tap(kLoadScan);
    tap(kLoadNext);
    ASSERT_TRUE(waitState({{"gui.field.stackedWidget/page_6/frame_file/file_0", "a.jxfile"},
                           {"gui.field.stackedWidget/page_6/frame_file/file_1", "B.jxfile"},
                           {"gui.field.stackedWidget/page_6/frame_file/file_2", "d.jxfile"},
                           {"core.g_jxfile_name", "/data/smartmapping/a.jxfile"}}));
    EXPECT_EQ(dumpOf("gui.field.stackedWidget/page_6/frame_file/file_3"), "<absent>");
    tap(fileRow(2));
    ASSERT_TRUE(waitState({{"core.g_jxfile_name", "/mnt/usb1/d.jxfile"}}));
    const int packets = number("cards.fpga0.port0.packets");
    tap(kLoad);
    ASSERT_TRUE(waitState({{"gui.ring.visible", "1"}}, 3000));
    // A dump's core values are read as the request comes, its screen once the
    // GUI thread has handled the touches before it: the work order is read
    // from a dump taken after the ring showed.
    EXPECT_EQ(k48.stateValue("core.g_send_para").substr(0, 2), "2 ");
    // (The USB watcher stays switched off in this system, so no stick event
    // can come meanwhile; the page's own test covers a rebuild during a job.)
    EXPECT_EQ(dumpOf("core.g_jxfile_name"), "/mnt/usb1/d.jxfile");
    ASSERT_TRUE(waitState({{"gui.ring.visible", "0"}}, 30000));
    EXPECT_GT(number("cards.fpga0.port0.packets"), packets) << "the file's write went out";
}

TEST_F(MappingE2E, CuringAndTheMappingSwitchRunTheirJobsOneAtATime)
{
    ASSERT_TRUE(k48.writeFile("/sim/board.json", "{\"cards\": [[2], [0]], \"faults\": {}}\n"));
    openMapping();
    waitForCards(0);
    tap(kCuring);
    tap(kConfirm);
    ASSERT_TRUE(waitState({{"gui.ring.visible", "1"}}, 3000));
    // Refused while the job runs: the menu does not move to the switch.
    tap(kMappingMenu);
    tap(kMappingState);
    ASSERT_TRUE(waitState({{"gui.ring.visible", "0"}}, 30000));
    EXPECT_NE(dumpOf("cards.fpga0.port0.card0.saved"), "0");
    EXPECT_EQ(number("mcu_fpga0.reg00") & 0x80, 0);
    EXPECT_EQ(number("mcu_fpga1.reg00") & 0x80, 0);

    tap(kMappingMenu);
    tap(kMappingState);
    ASSERT_TRUE(waitState({{"gui.ring.visible", "1"}}, 3000));
    EXPECT_TRUE(spinUntil([&] { return (number("mcu_fpga0.reg00") & 0x80) && (number("mcu_fpga1.reg00") & 0x80); }, 5000));
    ASSERT_TRUE(waitState({{"gui.ring.visible", "0"}}, 30000));
    EXPECT_EQ(dumpOf("cards.fpga0.port0.card0.mapping"), "9");
    tap(kMappingState);
    ASSERT_TRUE(waitState({{"gui.ring.visible", "1"}}, 3000));
    EXPECT_TRUE(spinUntil([&] { return !(number("mcu_fpga0.reg00") & 0x80) && !(number("mcu_fpga1.reg00") & 0x80); }, 5000));
    ASSERT_TRUE(waitState({{"gui.ring.visible", "0"}}, 30000));
    EXPECT_EQ(dumpOf("cards.fpga0.port0.card0.mapping"), "0");
}

} // namespace
