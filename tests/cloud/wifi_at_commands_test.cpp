// The "AT+" commands: replies, what each one changes in the record, the
// daemon files and the settings, and what a refused command leaves alone.
#include "wifi_fixture.h"

#include "protocol/udpnetmanage.h"

#include <QDir>
#include <sys/stat.h>
#include <tuple>

namespace {

// Scripts the tools the Wi-Fi code runs: wlan0 answers with kIfconfigWlan0, while wlan1 and pidof
// return a non-zero status and "route -n" prints nothing. The station side therefore reads as
// missing.
class WifiAtCommands : public WifiFixture {
protected:
    void SetUp() override
    {
        WifiFixture::SetUp();
        platform::CommandRunner::script("ifconfig wlan0", 0, kIfconfigWlan0);
        platform::CommandRunner::script("ifconfig wlan1", 256);
        platform::CommandRunner::script("route -n", 0, "");
        platform::CommandRunner::script("pidof", 256);
    }

    // Feeds one command text, decoded as UTF-8, to at_reply and returns its reply.
    QString reply(const char *text) { return wifi->at_reply(QString::fromUtf8(text)); }

    std::string hostapd() { return readFile("/etc/rtl_hostapd_2G.conf"); }
    std::string udhcpd() { return readFile("/etc/udhcpd.conf"); }

    // The value of `key` in the access point's file.
    std::string hostapdKey(const std::string &key)
    {
        const std::string text = hostapd();
        const std::string prefix = "\n" + key + "=";
        // A newline is prepended so a key on the file's first line also matches. The match
        // position is then shifted back by that one character.
        const size_t at = ("\n" + text).find(prefix);
        if (at == std::string::npos)
            return "<missing>";
        const size_t start = at + prefix.size() - 1;
        // When the last line has no newline, find gives npos and substr takes the rest of the
        // file.
        return text.substr(start, text.find('\n', start) - start);
    }

    int gate(const std::string &datagram)
    {
        sockaddr_in peer{};
        // The peer address is zeroed; these calls only check which datagrams are taken.
        return wifi->wifi_AT_cmd_manage(reinterpret_cast<const uint8_t *>(datagram.data()), int(datagram.size()),
                                        peer);
    }
};

} // namespace

TEST_F(WifiAtCommands, VersionReplyIsExact)
{
    EXPECT_EQ(reply("AT+GETVER"), "OK+GETVER=0,5FAF,22032001,02,00,00,2022-03-2109:06:00,ZUV_K48_IN_V13PCB20210915");
}

TEST_F(WifiAtCommands, CheckDataReportsFilesAndLiveInterface)
{
    g_port = 5006;
    // The reply carries 9 of the record's 17 fields; the port field shows g_port as set above.
    EXPECT_EQ(reply("AT+CHECKDATA"), "OK+CHECKDATA=2,ImageNet,4,image-pass-1,11,192.168.22.101,5006,00E04C819201,115200");
    // The whole record: the station's files read, its interface missing.
    const QStringList expected = {"2",         "ImageNet",  "image-pass-1", "4",   "11",  "192.168.22.101",
                                  "5006",      "00E04C819201", "HomeNet\n", "home-pass\n", "ERR", "ERR",
                                  "ERR",       "5005",      "ERR",          "ERR", "115200"};
    // Station fields keep the trailing newline read from their files. Values taken from the
    // missing wlan1 interface are "ERR".
    EXPECT_EQ(wifi->record().fields(), expected);
    // The probes ran their tools, never a shell pipe.
    for (const auto &line : journal())
        EXPECT_TRUE(line.rfind("ifconfig wlan", 0) == 0 || line.rfind("route -n", 0) == 0) << line;
}

TEST_F(WifiAtCommands, CheckDataWithMissingFilesAndNoInterface)
{
    QFile::remove(QString::fromStdString(root.file("/etc/rtl_hostapd_2G.conf")));
    QFile::remove(QString::fromStdString(root.file("/etc/wpa_supplicant.conf")));
    platform::CommandRunner::script("ifconfig wlan0", 256);
    // Missing files leave the name and pass-phrase fields empty, and the failing wlan0 turns its
    // address into "ERR".
    EXPECT_EQ(reply("AT+CHECKDATA"), "OK+CHECKDATA=2,,,,,ERR,5005,ERR,115200");
    EXPECT_EQ(wifi->record().sta_ssid, "\n");
    EXPECT_EQ(wifi->record().sta_psk, "\n");
}

TEST_F(WifiAtCommands, CommandWordsAndTheirReplies)
{
    // Command words must match exactly: upper-case, with no trailing blank or line end. SETDATA
    // with 1 or 3 answers OK+SETDATA even with extra items, while 4 is refused. GETVER ignores
    // what follows a comma.
    const std::pair<const char *, const char *> table[] = {
        {"AT+SETDATA=1", "OK+SETDATA"},
        {"AT+SETDATA=3", "OK+SETDATA"},
        {"AT+SETDATA=1,x,y", "OK+SETDATA"},
        {"AT+CHECKDATA\r\n", "ERR"},
        {"AT+", "ERR"},
        {"AT+getver", "ERR"},
        {"AT+GETVER ", "ERR"},
        {"AT+SETDATA=4", "ERR"},
        {"AT+GETVER,extra", "OK+GETVER=0,5FAF,22032001,02,00,00,2022-03-2109:06:00,ZUV_K48_IN_V13PCB20210915"},
    };
    for (const auto &row : table)
        EXPECT_EQ(reply(row.first), row.second) << row.first;
    // None of these words sets the restart flag or runs a tool.
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
    EXPECT_TRUE(journal().empty());
}

TEST_F(WifiAtCommands, RestartWordRequestsARestartWithItsItemsIgnored)
{
    // The tick count at the command is stored as the restart time.
    G_timeTicks = 1234;
    EXPECT_EQ(reply("AT+RST,x"), "OK");
    EXPECT_EQ(g_wifi_reset_flag.load(), 1);
    EXPECT_EQ(wifi_reset_timeticks.load(), 1234u);
    // Ticks are reset so later tests start from 0.
    G_timeTicks = 0;
}

TEST_F(WifiAtCommands, GateTakesOnlyAtTextWhileTheAccessPointRuns)
{
    // Before the access point runs a command waits for it; other text is dropped.
    EXPECT_EQ(gate("AT+GETVER"), udpnetManage::WAIT_FOR_ACCESS_POINT); // state 0
    // Lower-case "at+" is dropped even before the access point runs.
    EXPECT_EQ(gate("at+rst"), 0);
    bringUp();
    // Once the access point runs, any datagram starting with "AT+" is taken, including "AT+" alone
    // or followed by a NUL.
    EXPECT_EQ(gate("AT+GETVER"), 1);
    EXPECT_EQ(gate("AT+"), 1);
    EXPECT_EQ(gate(std::string("AT+\0", 4)), 1);
    EXPECT_EQ(gate("at+rst"), 0);
    EXPECT_EQ(gate("AT"), 0);
    EXPECT_EQ(gate(""), 0);
    EXPECT_EQ(gate(" AT+GETVER"), 0);
    sockaddr_in peer{};
    // Null data is dropped even with a non-zero length.
    EXPECT_EQ(wifi->wifi_AT_cmd_manage(nullptr, 5, peer), 0);
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);  // "at+rst" did nothing
}

TEST_F(WifiAtCommands, SetDataWritesBothFilesAndTheAddressSetting)
{
    G_timeTicks = 50;
    // The fields are: mode 2, restart 1, name, encryption code 3, pass phrase, channel 5, address
    // and port. Code 3 becomes wpa=2, and channel 5 is written as 6.
    EXPECT_EQ(reply("AT+SETDATA=2,1,TestNet,3,abcdefgh,5,192.168.50.1,5005"), "OK+SETDATA");
    EXPECT_EQ(hostapdKey("ssid"), "TestNet");
    EXPECT_EQ(hostapdKey("channel"), "6");
    EXPECT_EQ(hostapdKey("wpa"), "2");
    EXPECT_EQ(hostapdKey("wpa_passphrase"), "abcdefgh");
    EXPECT_EQ(hostapdKey("interface"), "wlan0");
    struct stat st{};
    ASSERT_EQ(::stat(root.file("/etc/rtl_hostapd_2G.conf").c_str(), &st), 0);
    // The access point file holds the pass phrase and is left readable by its owner only.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The lease range .150 to .199 and the DNS and router lines come from the sent address's first
    // three octets.
    EXPECT_EQ(udhcpd(), "#\nstart  192.168.50.150\nend  192.168.50.199\n#\ninterface wlan0\n#\n"
                        "option dns 192.168.50.1\noption router 192.168.50.1\noption subnet 255.255.255.0\n#\n"
                        "option domain local\noption lease 86400\n");
    EXPECT_EQ(setting("WifiIPAddress"), "192.168.50.1");
    // The running address is taken over only at the next start.
    EXPECT_EQ(g_str_wifi_ip, QStringLiteral("192.168.22.101"));  // taken over at the next start
    // The restart item of 1 sets the flag and stamps the tick count.
    EXPECT_EQ(g_wifi_reset_flag.load(), 1);
    EXPECT_EQ(wifi_reset_timeticks.load(), 50u);
    const WifiRecord r = wifi->record();
    EXPECT_EQ(r.ap_ssid, "TestNet");
    EXPECT_EQ(r.ap_encryption, "2");
    EXPECT_EQ(r.ap_channel, "6");
    EXPECT_EQ(r.ap_ip, "192.168.50.1");
    EXPECT_EQ(r.ap_port, "5005");
    EXPECT_EQ(wifi->configured_ip(), "192.168.50.1");
    // Files only: no command runs until the restart.
    EXPECT_TRUE(journal().empty());
    G_timeTicks = 0;
}

TEST_F(WifiAtCommands, SetDataWithoutRestartAndWithTheCurrentAddress)
{
    // The address is compared with the stored setting, not with the one
    // loaded at start-up.
    g_str_wifi_ip = QStringLiteral("192.168.50.1");
    // A restart item of 0 stores the files and the setting but leaves the flag clear.
    EXPECT_EQ(reply("AT+SETDATA=2,0,TestNet,3,,5,192.168.50.1,5005"), "OK+SETDATA");
    EXPECT_EQ(setting("WifiIPAddress"), "192.168.50.1");
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
    // Before any pass phrase is configured, an empty one in the command writes this value.
    EXPECT_EQ(hostapdKey("wpa_passphrase"), "40719253");
    // An empty pass phrase takes the configured one.
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::WifiPassphrase, QStringLiteral("site-pass-42"));
    EXPECT_EQ(reply("AT+SETDATA=2,0,TestNet,3,,5,192.168.50.1,5005"), "OK+SETDATA");
    EXPECT_EQ(hostapdKey("wpa_passphrase"), "site-pass-42");
}

TEST_F(WifiAtCommands, GoingBackToTheStartAddressStoresItAgain)
{
    // Started on 192.168.22.101: away to 192.168.50.1 and back again, both
    // without a restart. The setting, the DHCP file and the address the next
    // start-up step gives wlan0 all end on 192.168.22.101.
    ASSERT_EQ(g_str_wifi_ip, QStringLiteral("192.168.22.101"));
    // Both commands leave out the restart, so only the files and the setting record each address.
    ASSERT_EQ(reply("AT+SETDATA=2,0,TestNet,3,abcdefgh,5,192.168.50.1,5005"), "OK+SETDATA");
    EXPECT_EQ(setting("WifiIPAddress"), "192.168.50.1");
    ASSERT_EQ(reply("AT+SETDATA=2,0,TestNet,3,abcdefgh,5,192.168.22.101,5005"), "OK+SETDATA");
    EXPECT_EQ(setting("WifiIPAddress"), "192.168.22.101");
    EXPECT_NE(udhcpd().find("start  192.168.22.150\n"), std::string::npos) << udhcpd();
    EXPECT_EQ(wifi->configured_ip(), "192.168.22.101");
    // The next power-up takes the stored address.
    Utils::getIPAddress();
    wifi->reset_state();
    // The journal is cleared so the check below sees only what start-up runs.
    platform::CommandRunner::clearJournal();
    wifi->wifi_ap_start_up();
    // Start-up gives wlan0 the stored address with a single command.
    EXPECT_EQ(journal(), std::vector<std::string>{"ifconfig wlan0 192.168.22.101"});
}

TEST_F(WifiAtCommands, AnUnwritableDhcpFileAnswersErrAndChangesNothing)
{
    ASSERT_EQ(reply("AT+SETDATA=2,0,First,3,abcdefgh,5,192.168.50.1,5005"), "OK+SETDATA");
    const std::string ap = hostapd();
    const WifiRecord before = wifi->record();
    const QString file = QString::fromStdString(root.file("/etc/udhcpd.conf"));
    QFile::remove(file);
    // A folder at the file's path makes the write fail.
    ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file should be
    EXPECT_EQ(reply("AT+SETDATA=2,1,Second,3,abcdefgh,5,192.168.60.1,5005"), "ERR");
    // The failure is all-or-nothing: the access point file, the record, the address and the
    // restart flag keep their earlier values.
    EXPECT_EQ(hostapd(), ap);
    EXPECT_EQ(wifi->record().fields(), before.fields());
    EXPECT_EQ(wifi->configured_ip(), "192.168.50.1");
    EXPECT_EQ(setting("WifiIPAddress"), "192.168.50.1");
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
    // Without an access point's file before, there is none after.
    QFile::remove(QString::fromStdString(root.file("/etc/rtl_hostapd_2G.conf")));
    // With the file gone beforehand, a failed SETDATA does not create it.
    EXPECT_EQ(reply("AT+SETDATA=2,1,Second,3,abcdefgh,5,192.168.60.1,5005"), "ERR");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file("/etc/rtl_hostapd_2G.conf"))));
    EXPECT_EQ(setting("WifiIPAddress"), "192.168.50.1");
}

TEST_F(WifiAtCommands, EncryptionAndChannelRoundTrip)
{
    // Sent code, the file's "wpa", the code the next check reports.
    const std::tuple<const char *, const char *, const char *> table[] = {
        {"0", "0", "0"}, {"1", "1", "2"}, {"2", "1", "2"}, {"3", "2", "3"}, {"4", "3", "4"},
    };
    for (const auto &row : table) {
        const QString cmd = QStringLiteral("AT+SETDATA=2,0,Net,%1,abcdefgh,5,192.168.50.1,5005").arg(std::get<0>(row));
        ASSERT_EQ(wifi->at_reply(cmd), "OK+SETDATA") << std::get<0>(row);
        EXPECT_EQ(hostapdKey("wpa"), std::get<1>(row));
        EXPECT_EQ(reply("AT+CHECKDATA").section(',', 2, 2), std::get<2>(row)) << std::get<0>(row);
        // The channel is written as sent + 1 and reported as written.
        EXPECT_EQ(reply("AT+CHECKDATA").section(',', 4, 4), "6");
    }
}

TEST_F(WifiAtCommands, NonAsciiNetworkNameRoundTrip)
{
    const QString name = QStringLiteral("Café网络");
    // The name goes into the file as UTF-8 and comes back unchanged in CHECKDATA.
    ASSERT_EQ(wifi->at_reply(QStringLiteral("AT+SETDATA=2,0,%1,3,abcdefgh,5,192.168.50.1,5005").arg(name)), "OK+SETDATA");
    EXPECT_EQ(hostapdKey("ssid"), name.toUtf8().toStdString());
    EXPECT_EQ(reply("AT+CHECKDATA").section(',', 1, 1), name);
}

TEST_F(WifiAtCommands, RefusedSetDataChangesNothing)
{
    ASSERT_EQ(reply("AT+SETDATA=2,0,First,3,abcdefgh,5,192.168.50.1,5005"), "OK+SETDATA");
    // The journal is cleared after the accepted command, so any tool run by a refused one shows up
    // below.
    platform::CommandRunner::clearJournal();
    const std::string ap = hostapd(), dhcp = udhcpd();
    const WifiRecord before = wifi->record();
    // Refusal reasons: a shell separator in the address, a newline in the name, channel 20, a
    // 5-character pass phrase, too few or too many items, and loopback, 0.x.x.x or multicast
    // addresses.
    const char *refused[] = {
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5,192.168.60.1;reboot,5005",
        "AT+SETDATA=2,1,Test\nctrl_interface=/tmp,3,abcdefgh,5,192.168.60.1,5005",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,20,192.168.60.1,5005",
        "AT+SETDATA=2,1,TestNet,3,short,5,192.168.60.1,5005",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh",
        "AT+SETDATA=2",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5,192.168.60.1,5005,extra",
        // Addresses no host may give an interface.
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5,127.0.0.1,5005",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5,0.1.2.3,5005",
        "AT+SETDATA=2,1,TestNet,3,abcdefgh,5,224.1.2.3,5005",
    };
    for (const char *cmd : refused) {
        EXPECT_EQ(reply(cmd), "ERR") << cmd;
        EXPECT_EQ(hostapd(), ap) << cmd;
        EXPECT_EQ(udhcpd(), dhcp) << cmd;
        EXPECT_EQ(wifi->record().fields(), before.fields()) << cmd;
    }
    EXPECT_EQ(setting("WifiIPAddress"), "192.168.50.1");
    EXPECT_EQ(wifi->configured_ip(), "192.168.50.1");
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
    EXPECT_TRUE(journal().empty());
}

TEST_F(WifiAtCommands, UnwritableAccessPointFileAnswersErrAndKeepsTheSettings)
{
    const QString file = QString::fromStdString(root.file("/etc/rtl_hostapd_2G.conf"));
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file should be
    // A folder blocks the access point file, so nothing else is written: the address, the setting,
    // the flag and the DHCP file all stay as they were.
    EXPECT_EQ(reply("AT+SETDATA=2,1,TestNet,3,abcdefgh,5,192.168.50.1,5005"), "ERR");
    EXPECT_EQ(wifi->configured_ip(), "192.168.22.101");
    EXPECT_EQ(setting("WifiIPAddress"), "192.168.22.101");
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
    EXPECT_EQ(udhcpd(), kImageUdhcpd);
    // RESTORE writes the same file and fails the same way, without setting the flag.
    EXPECT_EQ(reply("AT+RESTORE"), "ERR");
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
}

TEST_F(WifiAtCommands, MissingDhcpFileIsNotCreated)
{
    QFile::remove(QString::fromStdString(root.file("/etc/udhcpd.conf")));
    // Success with no DHCP file: only existing files are rewritten.
    EXPECT_EQ(reply("AT+SETDATA=2,0,TestNet,3,abcdefgh,5,192.168.50.1,5005"), "OK+SETDATA");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file("/etc/udhcpd.conf"))));
    EXPECT_EQ(hostapdKey("ssid"), "TestNet");
}

TEST_F(WifiAtCommands, RestoreGivesWpa2WithTheConfiguredPassPhrase)
{
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::WifiPassphrase, QStringLiteral("site-pass-42"));
    // Channel 9, encryption code 1 and the pass phrase "abcdefgh" are all replaced by RESTORE
    // below.
    ASSERT_EQ(reply("AT+SETDATA=2,0,Mine,1,abcdefgh,9,192.168.50.1,5005"), "OK+SETDATA");
    const std::string dhcp = udhcpd();
    // RESTORE resets the name, wpa=2, the configured pass phrase and channel 6. The DHCP file and
    // the record's address stay as they were.
    EXPECT_EQ(reply("AT+RESTORE"), "OK");
    EXPECT_EQ(hostapdKey("ssid"), "POU-UGUZ_P2");
    EXPECT_EQ(hostapdKey("wpa"), "2");
    EXPECT_EQ(hostapdKey("wpa_passphrase"), "site-pass-42");
    EXPECT_EQ(hostapdKey("channel"), "6");
    EXPECT_EQ(udhcpd(), dhcp);
    EXPECT_EQ(wifi->record().ap_ip, "192.168.50.1");
    EXPECT_EQ(g_wifi_reset_flag.load(), 1);
    // After the check, the address field shows the live interface address, and wpa=2 is reported
    // as code 3.
    EXPECT_EQ(reply("AT+CHECKDATA"), "OK+CHECKDATA=2,POU-UGUZ_P2,3,site-pass-42,6,192.168.22.101,5005,00E04C819201,115200");
}

TEST_F(WifiAtCommands, RestoreRefusesAnUnusableConfiguredPassPhrase)
{
    // "short" has 5 characters, too few for a pass phrase, so RESTORE writes nothing and requests
    // no restart.
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::WifiPassphrase, QStringLiteral("short"));
    const std::string ap = hostapd();
    EXPECT_EQ(reply("AT+RESTORE"), "ERR");
    EXPECT_EQ(hostapd(), ap);
    EXPECT_EQ(g_wifi_reset_flag.load(), 0);
}

TEST_F(WifiAtCommands, CheckBeforeTheRestartDoesNotChangeTheAddressTheRestartUses)
{
    bringUp();
    ASSERT_EQ(reply("AT+SETDATA=2,1,TestNet,3,abcdefgh,5,192.168.50.1,5005"), "OK+SETDATA");
    reply("AT+CHECKDATA");
    // CHECKDATA fills the record with the live address, which differs from the one SETDATA stored.
    EXPECT_EQ(wifi->record().ap_ip, "192.168.22.101");  // the live address
    // Two resets run before start-up; start-up still takes the address SETDATA stored, not the one
    // CHECKDATA put in the record.
    wifi->wifi_reset();
    wifi->wifi_reset();
    platform::CommandRunner::clearJournal();
    wifi->wifi_ap_start_up();
    EXPECT_EQ(journal(), std::vector<std::string>{"ifconfig wlan0 192.168.50.1"});
}
