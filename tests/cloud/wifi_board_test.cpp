// The simulated board's Wi-Fi side: the board image's daemon files and the
// answers of the tools the Wi-Fi manager reads, which a scenario can replace.
#include "cloud/wifi_probe.h"
#include "sim_board_fixture.h"

#include <QFile>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Helpers that read the simulated root's files and run the board's tools through
// platform::CommandRunner, the same runner the Wi-Fi manager's probes go through, so each answer
// comes from the simulated board.
class WifiBoard : public SimBoardFixture {
protected:
    unsigned modeOf(const std::string &systemPath) const
    {
        // Gives the permission bits of a file under the simulated root, masked with 07777. It
        // gives 0 when stat fails, so a missing file can never pass as mode 0600.
        struct stat st{};
        return ::stat(root_.file(systemPath).c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    }
    std::string probe(int selector) const
    {
        // Builds the command WifiProbe gives for a selector, as both text and argv, and captures
        // its output. The tests hand that output back to WifiProbe::value with the same selector.
        std::string text;
        std::vector<std::string> argv;
        WifiProbe::command(selector, &text, &argv);
        platform::Command cmd;
        cmd.text = text;
        cmd.argv = argv;
        return platform::CommandRunner::capture(cmd);
    }
    std::string capture(const std::string &text) const
    {
        return platform::CommandRunner::capture(platform::Command::fromText(text));
    }
};

} // namespace

TEST_F(WifiBoard, ImageFilesAreSeededOnlyWhenMissing)
{
    { std::ofstream(root_.file("/etc/udhcpd.conf")) << "kept\n"; }
    // The first install writes only the files that are missing. The udhcpd.conf written above
    // keeps "kept\n", while the hostapd and wpa_supplicant files are created.
    sim::Board::install();
    const QByteArray ap = root_.read("/etc/rtl_hostapd_2G.conf");
    EXPECT_TRUE(ap.contains("\nssid=POU-UGUZ_P2\n")) << ap.constData();
    EXPECT_TRUE(ap.contains("\nwpa=2\n"));
    EXPECT_TRUE(ap.contains("\nchannel=6\n"));
    // Owner read and write only; group and others get no bits.
    EXPECT_EQ(modeOf("/etc/rtl_hostapd_2G.conf"), 0600u);
    EXPECT_EQ(root_.read("/etc/udhcpd.conf"), QByteArray("kept\n"));
    EXPECT_TRUE(root_.read("/etc/wpa_supplicant.conf").startsWith("ctrl_interface="));

    // A second start leaves changed files as they are.
    { std::ofstream(root_.file("/etc/rtl_hostapd_2G.conf")) << "ssid=Mine\n"; }
    sim::Board::install();
    EXPECT_EQ(root_.read("/etc/rtl_hostapd_2G.conf"), QByteArray("ssid=Mine\n"));
}

TEST_F(WifiBoard, ToolAnswersShowTheAccessPointUpAndNoStation)
{
    sim::Board::install();
    // Selectors 0, 2 and 3 parse wlan0's address, mask and colon-free MAC. Selectors 4 to 7 give
    // "ERR" because the default board answers nothing for a station.
    EXPECT_EQ(WifiProbe::value(0, probe(0)), "192.168.22.101");
    EXPECT_EQ(WifiProbe::value(2, probe(2)), "255.255.255.0\n");
    EXPECT_EQ(WifiProbe::value(3, probe(3)), "00E04C819201");
    for (int selector : {4, 5, 6, 7})
        EXPECT_EQ(WifiProbe::value(selector, probe(selector)), "ERR") << selector;
    // pidof prints nothing, so neither daemon runs on a freshly installed board.
    EXPECT_EQ(capture("pidof /usr/bin/hostapd /etc/rtl_hostapd_2G.conf"), "");
    EXPECT_EQ(capture("pidof /usr/sbin/udhcpd /etc/udhcpd.conf"), "");
    // Addressing wlan0 succeeds.
    EXPECT_EQ(platform::CommandRunner::run(platform::Command::fromText("ifconfig wlan0 192.168.22.101")), 0);
}

TEST_F(WifiBoard, ScenarioReplacesTheAnswers)
{
    { std::ofstream(root_.file("/sim/board.json")) << R"({"commands": [
        {"prefix": "pidof /usr/bin/hostapd", "status": 0, "output": "321\n"},
        {"prefix": "ifconfig wlan1", "status": 0,
         "output": "wlan1     Link encap:Ethernet  HWaddr 7C:DD:90:0A:0B:0C  \n          inet addr:10.1.2.3  Bcast:10.1.2.255  Mask:255.255.255.0\n"}
    ]})"; }
    // Scenario entries match commands by prefix and replace only those answers. The udhcpd pidof
    // and the wlan0 probe keep their defaults, as the checks below show.
    sim::Board::install();
    EXPECT_EQ(capture("pidof /usr/bin/hostapd /etc/rtl_hostapd_2G.conf"), "321\n");
    EXPECT_EQ(capture("pidof /usr/sbin/udhcpd /etc/udhcpd.conf"), "");
    EXPECT_EQ(WifiProbe::value(4, probe(4)), "10.1.2.3");
    // HWaddr 7C:DD:90:0A:0B:0C comes back with its colons dropped: 7CDD900A0B0C.
    EXPECT_EQ(WifiProbe::value(7, probe(7)), "7CDD900A0B0C");
    EXPECT_EQ(WifiProbe::value(0, probe(0)), "192.168.22.101");
}
