// Changing the access point: new settings with a restart, the default
// network restored, and the parameter block's Wi-Fi switch turned off and on
// again by a host.
#include "wifi_e2e.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace wifi_e2e;

namespace {

// The value of `key` in the access point's file.
std::string hostapdKey(const K48Process &k48, const std::string &key)
{
    const std::string text = "\n" + k48.readFile("/etc/rtl_hostapd_2G.conf");
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return "<missing>";
    const size_t start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

int linesOf(const std::string &text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// The Wi-Fi switch (parameter block byte 774) written with a raw RAM write.
void writeSwitch(const K48Process &k48, uint8_t value)
{
    e2e::TcpClient tcp(k48.port(5005));
    ASSERT_TRUE(tcp.ok());
    const e2e::Bytes reply = tcp.transact(e2e::ram(0x60, 774, 1, {value}));
    ASSERT_EQ(e2e::answer(reply), e2e::Bytes{0});
}

} // namespace

TEST(WifiRestartE2E, NewSettingsWrittenThenTheAccessPointRestartsOnTheNewAddress)
{
    K48Process k48;
    ASSERT_TRUE(startServing(k48)) << k48.output();
    Phone phone(k48);
    const long long sentTick = k48.ticks();
    const auto sent = Clock::now();
    EXPECT_EQ(phone.ask("AT+SETDATA=2,1,TestNet,3,abcdefgh,5,192.168.50.1,5005"), "OK+SETDATA");

    EXPECT_EQ(hostapdKey(k48, "ssid"), "TestNet");
    EXPECT_EQ(hostapdKey(k48, "channel"), "6");
    EXPECT_EQ(hostapdKey(k48, "wpa"), "2");
    EXPECT_EQ(hostapdKey(k48, "wpa_passphrase"), "abcdefgh");
    EXPECT_EQ(linesOf(k48.readFile("/etc/rtl_hostapd_2G.conf")), 27);
    struct stat st{};
    ASSERT_EQ(::stat(k48.file("/etc/rtl_hostapd_2G.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(k48.readFile("/etc/udhcpd.conf"),
              "#\nstart  192.168.50.150\nend  192.168.50.199\n#\ninterface wlan0\n#\noption dns 192.168.50.1\n"
              "option router 192.168.50.1\noption subnet 255.255.255.0\n#\noption domain local\noption lease 86400\n");
    QSettings ini(QString::fromStdString(k48.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value("config/WifiIPAddress").toString(), "192.168.50.1");

    // About 3 s later both daemons are stopped; 8 to 9 s after the command
    // hostapd runs again, wlan0 having been given the new address. (Not
    // later either, in the program's ticks: its steps run on them, and a
    // busy machine slows them with it.)
    const auto stop = waitForLine(k48, kPidofHostapd, 1, 10000);
    const long long stopTick = k48.ticks();
    ASSERT_NE(stop, Clock::time_point());
    EXPECT_GE(seconds(sent, stop), 2.9);
    EXPECT_LE(stopTick - sentTick, 600);
    // The DHCP daemon's stop follows the access point's in the same step.
    EXPECT_NE(waitForLine(k48, kPidofDhcp, 1, 5000), Clock::time_point());
    const auto again = waitForLine(k48, kHostapd, 2, 15000);
    const long long againTick = k48.ticks();
    ASSERT_NE(again, Clock::time_point());
    EXPECT_GE(seconds(sent, again), 7.9);
    EXPECT_LE(againTick - sentTick, 1200);
    const auto log = wifiCommands(k48);
    const auto restart = std::find(log.begin(), log.end(), kPidofDhcp);
    EXPECT_EQ(std::vector<std::string>(restart + 1, log.end()),
              (std::vector<std::string>{"ifconfig wlan0 192.168.50.1", kDhcp, kHostapd}));
    EXPECT_EQ(k48.stateValue("wifi.configured_ip"), "192.168.50.1");
}

TEST(WifiRestartE2E, RestoreThenSwitchOffAndOnAgain)
{
    K48Process k48;
    ASSERT_TRUE(startServing(k48)) << k48.output();
    Phone phone(k48);
    ASSERT_EQ(phone.ask("AT+SETDATA=2,0,Other,1,abcdefgh,9,192.168.22.101,5005"), "OK+SETDATA");
    const std::string dhcp = k48.readFile("/etc/udhcpd.conf");
    EXPECT_EQ(phone.ask("AT+RESTORE"), "OK");
    EXPECT_EQ(hostapdKey(k48, "ssid"), "POU-UGUZ_P2");
    EXPECT_EQ(hostapdKey(k48, "wpa"), "2");
    EXPECT_EQ(hostapdKey(k48, "wpa_passphrase"), "40719253");
    EXPECT_EQ(hostapdKey(k48, "channel"), "6");
    EXPECT_EQ(k48.readFile("/etc/udhcpd.conf"), dhcp);
    EXPECT_EQ(phone.ask("AT+CHECKDATA"),
              "OK+CHECKDATA=2,POU-UGUZ_P2,3,40719253,6,192.168.22.101,5005,00E04C819201,115200");
    ASSERT_NE(waitForLine(k48, kHostapd, 2, 15000), Clock::time_point());

    // Off: the next reset step stops the daemons and nothing starts them.
    const long long offTick = k48.ticks();
    writeSwitch(k48, 1);
    const auto stop = waitForLine(k48, kPidofHostapd, 2, 6000);
    ASSERT_NE(stop, Clock::time_point());
    EXPECT_LE(k48.ticks() - offTick, 450) << "program ticks";
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_EQ(countOf(k48.commandLog(), kAddressDefault), 2);
    EXPECT_EQ(countOf(k48.commandLog(), kPidofHostapd), 2);
    const auto dump = k48.stateDump();
    EXPECT_EQ(dump.at("wifi.g_wifi_reset_flag"), "2");
    EXPECT_EQ(dump.at("wifi.switch"), "1");
    // The service still answers: the start-up step stays where it was.
    EXPECT_EQ(dump.at("wifi.wifi_ap_state"), "3");
    EXPECT_EQ(phone.ask("AT+GETVER"), kVersion);

    // On again: the access point comes back without another stop.
    writeSwitch(k48, 0);
    ASSERT_NE(waitForLine(k48, kHostapd, 3, 10000), Clock::time_point());
    const auto log = wifiCommands(k48);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{kAddressDefault, kDhcp, kHostapd}));
    EXPECT_EQ(countOf(log, kPidofHostapd), 2);
}

TEST(WifiRestartE2E, BackToTheStartAddressIsStoredAndTheNextStartUsesIt)
{
    K48Process k48;
    ASSERT_TRUE(startServing(k48)) << k48.output();
    ASSERT_EQ(countOf(k48.commandLog(), kAddressDefault), 1);
    Phone phone(k48);
    auto stored = [&] {
        QSettings ini(QString::fromStdString(k48.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return ini.value("config/WifiIPAddress").toString().toStdString();
    };
    // Away from the start address and back to it, without a restart.
    ASSERT_EQ(phone.ask("AT+SETDATA=2,0,TestNet,3,abcdefgh,5,192.168.50.1,5005"), "OK+SETDATA");
    EXPECT_EQ(stored(), "192.168.50.1");
    ASSERT_EQ(phone.ask("AT+SETDATA=2,0,TestNet,3,abcdefgh,5,192.168.22.101,5005"), "OK+SETDATA");
    EXPECT_EQ(stored(), "192.168.22.101");
    EXPECT_NE(k48.readFile("/etc/udhcpd.conf").find("start  192.168.22.150\n"), std::string::npos);

    // The next start gives wlan0 the address the DHCP file serves.
    k48.kill();
    ASSERT_TRUE(startServing(k48)) << k48.output();
    const auto log = k48.commandLog();
    EXPECT_EQ(countOf(log, kAddressDefault), 2);
    EXPECT_EQ(countOf(log, "ifconfig wlan0 192.168.50.1"), 0);
}
