// Settings floods while the access point restarts, and device-information
// reads on TCP at the same time: every reply is whole, every file and every
// command carries one address, never a mix of two.
#include "wifi_e2e.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>

using namespace wifi_e2e;

namespace {

const std::string kA = "192.168.50.1";
const std::string kB = "10.77.0.5";

std::string setData(const std::string &address)
{
    return "AT+SETDATA=2,0,Flood,3,abcdefgh,5," + address + ",5005";
}

// The address the DHCP file serves, or "" when its lines disagree.
std::string dhcpPrefix(const std::string &text)
{
    std::set<std::string> prefixes;
    size_t pos = 0;
    int lines = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        ++lines;
        const size_t space = line.rfind(' ');
        const size_t dot = line.rfind('.');
        if (line.rfind("start", 0) == 0 || line.rfind("end", 0) == 0 || line.rfind("option dns", 0) == 0 ||
            line.rfind("option router", 0) == 0)
            prefixes.insert(line.substr(space + 1, dot - space - 1));
    }
    return lines == 12 && prefixes.size() == 1 ? *prefixes.begin() : "";
}

} // namespace

TEST(WifiConcurrencyE2E, FloodDuringRestartStepsAndReadsOnTcp)
{
    K48Process k48;
    ASSERT_TRUE(startServing(k48)) << k48.output();
    Phone control(k48);
    ASSERT_EQ(control.ask("AT+RST"), "OK");
    const auto until = Clock::now() + std::chrono::seconds(11);

    std::atomic<bool> tcpDone{false};
    std::atomic<int> reads{0}, badReads{0};
    std::thread reader([&] {
        e2e::TcpClient tcp(k48.port(5005));
        while (Clock::now() < until) {
            const e2e::Bytes a = e2e::answer(tcp.transact(e2e::request(0xA4, {16})));
            const std::string ip = a.size() == 394 ? std::to_string(a[280]) + "." + std::to_string(a[281]) + "." +
                                                         std::to_string(a[282]) + "." + std::to_string(a[283])
                                                   : "";
            ++reads;
            if (ip != kA && ip != kB && ip != "192.168.22.101")
                ++badReads;
        }
        tcpDone = true;
    });

    // The board image's file until the first settings arrive, then always a
    // whole one for one of the two addresses.
    const std::string image = k48.readFile("/etc/udhcpd.conf");
    std::atomic<int> badFiles{0}, fileReads{0};
    std::thread files([&] {
        while (Clock::now() < until) {
            const std::string text = k48.readFile("/etc/udhcpd.conf");
            const std::string prefix = dhcpPrefix(text);
            ++fileReads;
            if (text != image && prefix != "192.168.50" && prefix != "10.77.0")
                ++badFiles;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    Phone phone(k48);
    int sent = 0, replies = 0, badReplies = 0;
    while (Clock::now() < until) {
        for (int i = 0; i < 8; ++i, ++sent)
            phone.send(i == 7 ? "AT+CHECKDATA" : setData(i % 2 ? kA : kB));
        for (int i = 0; i < 8; ++i) {
            const std::string r = phone.receive(5000);
            if (r == "<none>")
                break;
            ++replies;
            if (r != "OK+SETDATA" && r.rfind("OK+CHECKDATA=2,Flood,3,abcdefgh,6,192.168.22.101,5005,", 0) != 0)
                ++badReplies;
        }
    }
    reader.join();
    files.join();
    ASSERT_TRUE(tcpDone);

    EXPECT_EQ(replies, sent);
    EXPECT_EQ(badReplies, 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(fileReads.load(), 0);
    EXPECT_EQ(badFiles.load(), 0);
    // The restart ran its steps while the flood went on; each address command
    // names one whole address.
    const auto log = wifiCommands(k48);
    EXPECT_GE(countOf(log, kPidofHostapd), 1);
    EXPECT_GE(countOf(log, kHostapd), 2);
    for (const auto &line : log) {
        const bool addressCommand = line.rfind("ifconfig wlan0 ", 0) == 0 && line.find('|') == std::string::npos;
        if (addressCommand) {
            EXPECT_TRUE(line == kAddressDefault || line == "ifconfig wlan0 " + kA || line == "ifconfig wlan0 " + kB)
                << line;
        }
    }
    EXPECT_NE(k48.readFile("/etc/rtl_hostapd_2G.conf").find("\nssid=Flood\n"), std::string::npos);
}
