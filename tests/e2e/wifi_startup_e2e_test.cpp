// The access point comes up after the program starts: wlan0 addressed, the
// DHCP server and hostapd started, each a little over a second apart; "AT+"
// datagrams sent before that wait and are answered in the order they came.
#include "wifi_e2e.h"

#include <gtest/gtest.h>

using namespace wifi_e2e;

TEST(WifiStartupE2E, StartUpLinesInOrderAndHeldDatagramsAnsweredInOrder)
{
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    const auto running = Clock::now();
    Phone phone(k48), other(k48);
    phone.send("AT+GETVER");
    other.send("AT+SETDATA=1");
    phone.send("at+rst");
    phone.send(std::string("AT+GETVER\0,junk", 15));
    phone.send("AT+");

    const auto address = waitForLine(k48, kAddressDefault, 1, 10000);
    const long long addressTick = k48.ticks();
    const auto dhcp = waitForLine(k48, kDhcp, 1, 10000);
    const long long dhcpTick = k48.ticks();
    const auto hostapd = waitForLine(k48, kHostapd, 1, 10000);
    const long long hostapdTick = k48.ticks();
    ASSERT_NE(hostapd, Clock::time_point()) << k48.output();
    EXPECT_GE(seconds(running, address), 0.9);
    EXPECT_GE(seconds(address, dhcp), 0.9);
    EXPECT_GE(seconds(dhcp, hostapd), 0.9);
    // Not much later either, in the program's ticks (each step comes 101
    // ticks after the one before; a busy machine slows the ticks with it).
    EXPECT_LE(dhcpTick - addressTick, 300);
    EXPECT_LE(hostapdTick - dhcpTick, 300);
    // In this order, each once.
    const auto log = wifiCommands(k48);
    const auto at = std::find(log.begin(), log.end(), kAddressDefault);
    ASSERT_LE(std::distance(at, log.end()), 3);
    ASSERT_EQ(std::vector<std::string>(at, log.end()), (std::vector<std::string>{kAddressDefault, kDhcp, kHostapd}));

    // The replies, in order; the first one only once hostapd was started.
    EXPECT_EQ(phone.receive(5000), kVersion);
    EXPECT_EQ(countOf(k48.commandLog(), kHostapd), 1);
    EXPECT_EQ(other.receive(3000), "OK+SETDATA");
    EXPECT_EQ(phone.receive(3000), kVersion);  // the zero byte ended the text
    EXPECT_EQ(phone.receive(3000), "ERR");
    EXPECT_EQ(phone.receive(testtime::window(500)), "<none>");   // nothing for the lower-case word

    // The state dump shows the running access point, never its pass phrase.
    const auto dump = k48.stateDump();
    EXPECT_EQ(dump.at("wifi.wifi_ap_state"), "3");
    EXPECT_EQ(dump.at("wifi.g_wifi_reset_flag"), "0");
    EXPECT_EQ(dump.at("wifi.configured_ip"), "192.168.22.101");
    for (const auto &entry : dump)
        EXPECT_EQ(entry.second.find("40719253"), std::string::npos) << entry.first;
}

// A kill between the DHCP file and the setting of a new address left the
// file serving the new subnet while the stored address is the old one: the
// program writes the file again for the stored address before it starts the
// DHCP server.
TEST(WifiStartupE2E, DhcpFileServesTheStoredAddressBeforeTheServerStarts)
{
    const auto dhcpFile = [](const std::string &subnet) {
        return "#\nstart  " + subnet + ".150\nend  " + subnet + ".199\n#\ninterface wlan0\n#\noption dns " + subnet +
               ".1\noption router " + subnet + ".1\noption subnet 255.255.255.0\n#\noption domain local\n"
               "option lease 86400\n";
    };
    K48Process k48;
    ASSERT_TRUE(k48.writeFile("/data/configs/tcpip.ini", "[config]\nWifiIPAddress=192.168.167.96\n"));
    ASSERT_TRUE(k48.writeFile("/etc/udhcpd.conf", dhcpFile("192.168.204")));
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    // Read before the server's line is in the log: what it would start on.
    const std::string before = k48.readFile("/etc/udhcpd.conf");
    EXPECT_EQ(countOf(k48.commandLog(), kDhcp), 0) << "read too late to tell";
    EXPECT_EQ(before, dhcpFile("192.168.167"));

    ASSERT_NE(waitForLine(k48, kDhcp, 1, 10000), Clock::time_point()) << k48.output();
    // wlan0 on the stored address, then the server, which serves its subnet.
    const auto log = wifiCommands(k48);
    const auto address = std::find(log.begin(), log.end(), "ifconfig wlan0 192.168.167.96");
    ASSERT_NE(address, log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), kDhcp), address + 1);
    EXPECT_EQ(k48.readFile("/etc/udhcpd.conf"), dhcpFile("192.168.167"));
}
