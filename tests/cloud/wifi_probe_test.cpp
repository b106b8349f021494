// The network probes: the tool each one runs and the value taken from its
// output, line by line.
#include "cloud/wifi_probe.h"

#include <gtest/gtest.h>

namespace {

const std::string kInet = "          inet addr:192.168.1.1  Bcast:192.168.1.255  Mask:255.255.255.0\n";
const std::string kInet6 = "          inet6 addr: fe80::2e0:4cff:fe81:9201/64 Scope:Link\n";
// The two MAC lines differ in letter case. The expected values keep each digit's case and drop
// only the colons: "00E04C819201" for wlan0 and "7cdd900a0b0c" for wlan1.
const std::string kHw = "wlan0     Link encap:Ethernet  HWaddr 00:E0:4C:81:92:01  \n";
const std::string kHw1 = "wlan1     Link encap:Ethernet  HWaddr 7c:dd:90:0a:0b:0c  \n";
// These are rows as "route -n" prints them. Station gateway (selector 5) takes the gateway of the
// wlan1 row flagged UG. The network row kNetWlan1, flagged only U, gives it nothing.
const std::string kDefaultWlan1 = "0.0.0.0         192.168.1.1     0.0.0.0         UG    0      0        0 wlan1\n";
const std::string kNetWlan1 = "192.168.1.0     0.0.0.0         255.255.255.0   U     0      0        0 wlan1\n";
// Selector 1 takes its gateway from this wlan0 row and gives "ERR" when only a wlan1 row is
// present.
const std::string kDefaultWlan0 = "0.0.0.0         10.0.0.1        0.0.0.0         UG    0      0        0 wlan0\n";

// One row of the table. The name is printed when the row fails, and "ERR" is the expected text
// when no value comes out.
struct Case {
    const char *name;
    int selector;
    std::string output;
    QString expected;
};

} // namespace

TEST(WifiProbe, ValueOfEachSelector)
{
    // Selectors 0 to 3 read wlan0 (address, gateway, netmask, MAC) and 4 to 7 read the same for
    // wlan1. The whole output is passed in, so value() itself skips lines such as HWaddr or inet6.
    // Of two inet lines the later one wins, and an octet above 255 gives "ERR".
    const Case cases[] = {
        {"address", 0, kHw + kInet, "192.168.1.1"},
        {"address, IPv6 line last", 0, kInet + kInet6, "192.168.1.1"},
        {"address, IPv6 line only", 0, kInet6, "ERR"},
        {"address, last of two", 0, kInet + "          inet addr:10.1.2.3  Mask:255.0.0.0\n", "10.1.2.3"},
        {"address, no output", 0, "", "ERR"},
        {"address, line too short", 0, "inet\n", "ERR"},
        {"address, not an address", 0, "          inet addr:999.1.1.1  Mask:255.0.0.0\n", "ERR"},
        {"address, filter not met", 0, "          addr:192.168.1.1  Mask:255.0.0.0\n", "ERR"},
        {"address, no line feed at the end", 0, "          inet addr:192.168.7.7", "192.168.7.7"},
        {"netmask keeps the line feed", 2, kInet + kInet6, "255.255.255.0\n"},
        {"netmask, line too short", 2, "          inet addr:1.2.3.4  Mask:255.0.0.0\n", "ERR"},
        {"MAC as 12 digits", 3, kHw + kInet, "00E04C819201"},
        {"MAC, line too short", 3, "wlan0 HWaddr 00:E0:4C:81:92:01\n", "ERR"},
        {"MAC, five bytes", 3, "wlan0     Link encap:Ethernet  HWaddr 00:E0:4C:81:92\n", "ERR"},
        {"gateway of wlan0", 1, kDefaultWlan0, "10.0.0.1"},
        {"gateway of wlan0, other interface", 1, kDefaultWlan1, "ERR"},
        {"station address", 4, kHw1 + kInet, "192.168.1.1"},
        {"station gateway", 5, kNetWlan1 + kDefaultWlan1, "192.168.1.1"},
        {"station gateway, no UG route", 5, kNetWlan1, "ERR"},
        {"station netmask", 6, kInet, "255.255.255.0\n"},
        {"station MAC", 7, kHw1, "7cdd900a0b0c"},
        {"no such selector", 8, kInet, "ERR"},
        {"negative selector", -1, kInet, "ERR"},
    };
    // Each row is checked on its own, so one failing row does not hide the others.
    for (const Case &c : cases)
        EXPECT_EQ(WifiProbe::value(c.selector, c.output), c.expected) << c.name;
}

TEST(WifiProbe, CommandsRunTheToolWithoutAShell)
{
    struct Expected {
        int selector;
        std::string text;
        std::vector<std::string> argv;
    };
    // Selectors 1 and 5 show different filters ("grep U" against "grep UG") yet run the same argv.
    // Only the tool and its argument are executed, and the filtering is left to value().
    const Expected table[] = {
        {0, "ifconfig wlan0 | grep inet", {"ifconfig", "wlan0"}},
        {1, "route -n | grep wlan0 |grep U", {"route", "-n"}},
        {2, "ifconfig wlan0 | grep inet", {"ifconfig", "wlan0"}},
        {3, "ifconfig wlan0 | grep HWaddr", {"ifconfig", "wlan0"}},
        {4, "ifconfig wlan1 | grep inet", {"ifconfig", "wlan1"}},
        {5, "route -n | grep wlan1 |grep UG", {"route", "-n"}},
        {6, "ifconfig wlan1 | grep inet", {"ifconfig", "wlan1"}},
        {7, "ifconfig wlan1 | grep HWaddr", {"ifconfig", "wlan1"}},
    };
    for (const Expected &e : table) {
        std::string text;
        std::vector<std::string> argv;
        // ASSERT stops at the first selector without a command, so the comparisons below never see
        // empty out-values.
        ASSERT_TRUE(WifiProbe::command(e.selector, &text, &argv)) << e.selector;
        EXPECT_EQ(text, e.text);
        EXPECT_EQ(argv, e.argv);
    }
    // Out-of-range selectors return false even with null out-pointers. So the range is checked
    // before either output is written.
    EXPECT_FALSE(WifiProbe::command(8, nullptr, nullptr));
    EXPECT_FALSE(WifiProbe::command(-1, nullptr, nullptr));
}
