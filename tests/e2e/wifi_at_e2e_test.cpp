// The "AT+" commands as a phone on the access point sends them, against the
// simulated board's daemon files and tool answers.
#include "wifi_e2e.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace wifi_e2e;

namespace {

// One program, started once for the whole suite by startServing, serves every test here, so these
// tests must leave the access point's settings as they found them; SetUp fails each test when that
// program is gone or not running.
class WifiAtE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The object is created before the assert, so a failed start still leaves `k48` set and
        // SetUp's running() check then fails every test instead of dereferencing null.
        k48 = new K48Process();
        ASSERT_TRUE(startServing(*k48)) << k48->output();
    }
    static void TearDownTestSuite()
    {
        delete k48;
        k48 = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(k48 && k48->running()); }

    static QString setting(const char *key)
    {
        // The file is opened anew on each call, so the value is what the program has written to
        // disk by then, not a cached copy.
        QSettings ini(QString::fromStdString(k48->file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return ini.value(QStringLiteral("config/") + QLatin1String(key)).toString();
    }

    // An inline static member, so the class needs no definition outside it.
    static inline K48Process *k48 = nullptr;
};

// A program of its own for each test that changes the access point's
// settings or restarts it: the shared one stays as it started, whatever
// order the tests run in.
class WifiAtOwnProgramE2E : public ::testing::Test {
protected:
    // A fresh program per test, so changed settings or restarts never reach the shared one.
    void SetUp() override { ASSERT_TRUE(startServing(k48)) << k48.output(); }

    K48Process k48;
};

// The reply to AT+CHECKDATA from a program with its starting settings; the shared program must
// keep giving it.
const std::string kCheck = "OK+CHECKDATA=2,POU-UGUZ_P2,3,40719253,6,192.168.22.101,5005,00E04C819201,115200";

} // namespace

TEST_F(WifiAtE2E, RepliesToEachCommand)
{
    Phone phone(*k48);
    EXPECT_EQ(phone.ask("AT+GETVER"), kVersion);
    EXPECT_EQ(phone.ask("AT+CHECKDATA"), kCheck);
    // The std::string length constructor keeps the embedded NUL and the text after it, which a
    // plain literal would cut off; the program must ignore that tail, yet answer ERR to a trailing
    // CRLF.
    const std::pair<std::string, std::string> table[] = {
        {"AT+CHECKDATA\r\n", "ERR"},
        {"AT+", "ERR"},
        {"AT+SETDATA=1", "OK+SETDATA"},
        {"AT+SETDATA=3", "OK+SETDATA"},
        {"AT+VERSION", "ERR"},
        {std::string("AT+GETVER\0tail", 14), kVersion},
        {std::string("AT+CHECKDATA\0,x", 15), kCheck},
    };
    for (const auto &row : table)
        EXPECT_EQ(phone.ask(row.first), row.second) << row.first;
    // These inputs must get no reply at all within the 400 ms window.
    for (const char *silent : {"at+rst", "AT", "GET", "xAT+GETVER"})
        EXPECT_EQ(phone.ask(silent, testtime::window(400)), "<none>") << silent;
    // Still serving after the silent ones.
    EXPECT_EQ(phone.ask("AT+GETVER"), kVersion);
}

TEST_F(WifiAtOwnProgramE2E, NonAsciiNetworkNameRoundTrip)
{
    Phone phone(k48);
    const std::string name = "Caf\xc3\xa9 \xe7\xbd\x91";
    EXPECT_EQ(phone.ask("AT+SETDATA=2,0," + name + ",3,abcdefgh,5,192.168.22.101,5005"), "OK+SETDATA");
    // The name must appear as a whole line, newline to newline, so its bytes reach the access
    // point's config unchanged.
    EXPECT_NE(k48.readFile("/etc/rtl_hostapd_2G.conf").find("\nssid=" + name + "\n"), std::string::npos);
    EXPECT_EQ(phone.ask("AT+CHECKDATA"),
              "OK+CHECKDATA=2," + name + ",3,abcdefgh,6,192.168.22.101,5005,00E04C819201,115200");
}

TEST_F(WifiAtE2E, RefusedSettingsChangeNothing)
{
    Phone phone(*k48);
    const std::string ap = k48->readFile("/etc/rtl_hostapd_2G.conf");
    const std::string dhcp = k48->readFile("/etc/udhcpd.conf");
    const size_t commands = wifiCommands(*k48).size();
    const std::string refused[] = {
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5,192.168.50.1;reboot,5005",
        "AT+SETDATA=2,1,Test\nNet,3,abcdefgh,5,192.168.50.1,5005",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,20,192.168.50.1,5005",
        "AT+SETDATA=2,1,TestNet,3,abc,5,192.168.50.1,5005",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5,127.0.0.1,5005",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5,0.1.2.3,5005",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5,224.1.2.3,5005",
    };
    for (const std::string &cmd : refused) {
        EXPECT_EQ(phone.ask(cmd), "ERR") << cmd;
        // Both files are compared after each command, so a partial write names the command that
        // made it.
        EXPECT_EQ(k48->readFile("/etc/rtl_hostapd_2G.conf"), ap) << cmd;
        EXPECT_EQ(k48->readFile("/etc/udhcpd.conf"), dhcp) << cmd;
    }
    EXPECT_EQ(setting("WifiIPAddress"), "192.168.22.101");
    // No restart was asked for: nothing runs, not even 3 s later.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(wifiCommands(*k48).size(), commands);
}

TEST_F(WifiAtE2E, DeviceInformationCarriesTheRecordAfterACheck)
{
    Phone phone(*k48);
    ASSERT_EQ(phone.ask("AT+CHECKDATA"), kCheck);
    e2e::TcpClient tcp(k48->port(5005));
    ASSERT_TRUE(tcp.ok());
    const e2e::Bytes a = e2e::answer(tcp.transact(e2e::request(0xA4, {16})));
    ASSERT_EQ(a.size(), 394u);
    // Positions `from` to `to` inclusive, where position 10 is a[0]: span(217, 223) takes a[207]
    // through a[213], seven bytes.
    auto span = [&](size_t from, size_t to) { return e2e::Bytes(a.begin() + long(from - 10), a.begin() + long(to - 9)); };
    EXPECT_EQ(span(217, 223), (e2e::Bytes{2, 0x00, 0xE0, 0x4C, 0x81, 0x92, 0x01}));
    // 0x8D, 0x13 is 5005 little-endian (0x8D + 0x13 × 256), then the address from kCheck.
    EXPECT_EQ(span(288, 293), (e2e::Bytes{0x8D, 0x13, 192, 168, 22, 101}));
    EXPECT_EQ(span(294, 299), e2e::Bytes(6, 0));        // no wlan1 on this board
    EXPECT_EQ(span(364, 365), (e2e::Bytes{0x8D, 0x13})); // the station port
    EXPECT_EQ(span(366, 377), e2e::Bytes(12, 0));
    EXPECT_EQ(a[378 - 10], 24);
    EXPECT_EQ(a.back(), 0);
}

TEST_F(WifiAtOwnProgramE2E, RestartWordWithItemsRestartsTheAccessPoint)
{
    Phone phone(k48);
    const auto before = k48.commandLog();
    // Counts taken before the command, so each wait looks for one line more than was already
    // logged.
    const int stops = countOf(before, kPidofHostapd), dhcpStops = countOf(before, kPidofDhcp);
    const int starts = countOf(before, kHostapd);
    const auto sent = Clock::now();
    EXPECT_EQ(phone.ask("AT+RST,x"), "OK");
    const auto stop = waitForLine(k48, kPidofHostapd, stops + 1, 10000);
    ASSERT_NE(stop, Clock::time_point());
    // The stop must come about 3 s after the OK; 2.9 leaves room for timing.
    EXPECT_GE(seconds(sent, stop), 2.9);
    EXPECT_NE(waitForLine(k48, kPidofDhcp, dhcpStops + 1, 5000), Clock::time_point());
    // No daemon ids on this board: nothing to kill.
    for (const auto &line : wifiCommands(k48))
        EXPECT_NE(line.rfind("kill", 0), 0u) << line;
    EXPECT_NE(waitForLine(k48, kHostapd, starts + 1, 12000), Clock::time_point());
    // Exactly one more stop line means a single restart, not two.
    EXPECT_EQ(countOf(k48.commandLog(), kPidofHostapd), stops + 1) << "one restart";
}
