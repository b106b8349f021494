// The machine state page on the running program: the serial number from the
// settings and the port links following the cabling of the simulated board.
#include "touch_pages_e2e.h"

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

} // namespace
