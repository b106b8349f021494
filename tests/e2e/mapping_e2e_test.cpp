// The smart mapping page on the running program: the cabinet wizard's Send
// reaching the simulated cards of the chosen port, with the progress ring up
// until the engine's end.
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
    // Both FPGAs run and the card search has reached the port.
    ASSERT_TRUE(waitState({{"mcu_fpga0.reg80", "3"}, {"mcu_fpga1.reg80", "3"}}, 60000));
    ASSERT_TRUE(spinUntil([&] { return std::atoi(k48.stateValue("cards.fpga0.port1.packets").c_str()) > 0; }, 30000));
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
    EXPECT_EQ(dumpOf("core.g_send_para").substr(0, 4), "0 0 ");
    // Each card got one cabinet of the 2 x 2 grid.
    std::set<std::string> positions;
    for (int i = 0; i < 4; ++i)
        positions.insert(dumpOf("cards.fpga0.port1.card" + std::to_string(i) + ".position"));
    EXPECT_EQ(positions, (std::set<std::string>{"0,0", "128,0", "0,96", "128,96"}));

    tap(kBack);
    EXPECT_TRUE(waitPage(5));
}

} // namespace
