// Network settings: globals copied from the store and the eth0 command
// sequences, with every address checked before anything is recorded.
#include "core/utils.h"
#include "eth0_commands.h"
#include "settings_fixture.h"

using UtilsNetTest = SettingsFixture;

namespace {

// The default eth0 command list, built once; tests compare whole journals against it, so any
// change in the sequence shows up in each of them.
const std::vector<std::string> kInitDefaults = eth0AddressCommands();

} // namespace

TEST_F(UtilsNetTest, StartupAppliesTheStoredAddressWithTheEightCommands)
{
    // Creating the config engine runs startup: the chattr command on the settings file, then the
    // default eth0 sequence.
    ConfigEngine::pInstance();
    std::vector<std::string> expected = {"chattr +S /data/configs/tcpip.ini"};
    expected.insert(expected.end(), kInitDefaults.begin(), kInitDefaults.end());
    EXPECT_EQ(journal(), expected);
}

TEST_F(UtilsNetTest, InitIPAddressUsesTheCurrentSettings)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    config->write_config_variant(ConfigItem::IPAddress, QStringLiteral("10.20.30.40"));
    config->write_config_variant(ConfigItem::SubNetMask, QStringLiteral("255.255.0.0"));
    config->write_config_variant(ConfigItem::GateWay, QStringLiteral("10.20.0.1"));
    // Clearing here leaves only the commands of the call under test in the journal.
    platform::CommandRunner::clearJournal();

    // initIPAddress reads the values just stored, issues the sequence with them and copies them
    // into g_str_ip, g_srt_mask and g_str_gateway.
    EXPECT_EQ(Utils::initIPAddress(), 0);
    const std::vector<std::string> expected = eth0AddressCommands("10.20.30.40", "255.255.0.0", "10.20.0.1");
    EXPECT_EQ(journal(), expected);
    EXPECT_EQ(g_str_ip, "10.20.30.40");
    EXPECT_EQ(g_srt_mask, "255.255.0.0");
    EXPECT_EQ(g_str_gateway, "10.20.0.1");
}

TEST_F(UtilsNetTest, FailingRouteCommandsDoNotStopTheSequence)
{
    ConfigEngine::pInstance();
    platform::CommandRunner::clearJournal();
    // Route commands are scripted with nonzero statuses; initIPAddress still issues every command
    // of the default sequence and returns 0.
    platform::CommandRunner::script("route", 256);
    platform::CommandRunner::script("ip route", 512);
    EXPECT_EQ(Utils::initIPAddress(), 0);
    EXPECT_EQ(journal(), kInitDefaults);
}

TEST_F(UtilsNetTest, WithoutEth0OneCommandAnd255AndGlobalsUnchanged)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    config->write_config_variant(ConfigItem::IPAddress, QStringLiteral("10.0.0.9"));
    config->write_config_variant(ConfigItem::TcpPort, 6001);
    // The globals are preset to values unlike the stored ones, to show that a missing eth0 stops
    // the call before any copy.
    g_str_ip = QStringLiteral("1.1.1.1");
    g_port = 4444;
    eth0Absent();
    platform::CommandRunner::clearJournal();

    // Only the eth0 probe runs; its failure gives 255 and no setting is copied.
    EXPECT_EQ(Utils::initIPAddress(), 255);
    EXPECT_EQ(journal(), std::vector<std::string>{"ifconfig eth0 &>/dev/null"});
    EXPECT_EQ(g_str_ip, "1.1.1.1");
    EXPECT_EQ(g_port.load(), 4444u);

    platform::CommandRunner::clearJournal();
    // init_resteth uses the same probe and stops in the same way.
    EXPECT_EQ(Utils::init_resteth("10.1.2.3", "255.0.0.0", "10.1.2.1"), 255);
    EXPECT_EQ(journal(), std::vector<std::string>{"ifconfig eth0 &>/dev/null"});
}

TEST_F(UtilsNetTest, Eth0ThatComesBackGetsTheWholeSequence)
{
    ConfigEngine::pInstance();
    platform::CommandRunner::clearJournal();
    eth0Absent();
    EXPECT_EQ(Utils::initIPAddress(), 255);
    EXPECT_EQ(Utils::init_resteth("10.1.2.3", "255.0.0.0", "10.1.2.1"), 255);
    EXPECT_EQ(journal(), (std::vector<std::string>{kEth0Check, kEth0Check}));

    // Clearing the scripts makes the probe succeed again; nothing left over from the failed calls
    // blocks the full sequence.
    platform::CommandRunner::clearScripts();
    platform::CommandRunner::clearJournal();
    EXPECT_EQ(Utils::initIPAddress(), 0);
    EXPECT_EQ(journal(), kInitDefaults);
}

TEST_F(UtilsNetTest, StartupWithoutEth0StillCopiesTheSettings)
{
    // The copy into g_port happens at startup even though the eth0 probe fails.
    writeSettingsText("[config]\nTcpPort=6000\n");
    eth0Absent();
    ConfigEngine::pInstance();
    EXPECT_EQ(g_port.load(), 6000u);
    EXPECT_EQ(journal(), (std::vector<std::string>{"chattr +S /data/configs/tcpip.ini", "ifconfig eth0 &>/dev/null"}));
}

TEST_F(UtilsNetTest, InitRestethRunsSevenCommandsAndLeavesTheGlobals)
{
    ConfigEngine::pInstance();
    g_str_ip = QStringLiteral("192.168.0.199");
    g_str_gateway = QStringLiteral("192.168.0.1");
    platform::CommandRunner::clearJournal();

    // init_resteth takes its addresses as arguments, runs the probe and six interface and route
    // commands, and leaves the globals set just before it untouched.
    EXPECT_EQ(Utils::init_resteth("10.1.2.3", "255.0.0.0", "10.1.2.1"), 0);
    const std::vector<std::string> expected = {
        "ifconfig eth0 &>/dev/null",
        "route del default wlan0",
        "ifconfig eth0 10.1.2.3 netmask 255.0.0.0",
        "route add -host 10.1.2.1 dev eth0",
        "route add default gw 10.1.2.1 metric 100",
        "route add -host 255.255.255.255 eth0",
        "route del 255.255.255.255 wlan1",
    };
    EXPECT_EQ(journal(), expected);
    EXPECT_EQ(g_str_ip, "192.168.0.199");
    EXPECT_EQ(g_str_gateway, "192.168.0.1");
}

TEST_F(UtilsNetTest, BadAddressesAreRefusedBeforeAnyCommand)
{
    struct Case {
        const char *address, *mask, *gateway;
    };
    // Each case has one bad field: appended shell text, an octet over 255, three octets, a mask
    // whose ones are not contiguous, an empty gateway, a leading space or a leading zero.
    const Case cases[] = {
        {"1.2.3.4;touch x", "255.255.255.0", "1.2.3.1"},
        {"256.1.1.1", "255.255.255.0", "1.2.3.1"},
        {"1.2.3", "255.255.255.0", "1.2.3.1"},
        {"1.2.3.4", "255.0.255.0", "1.2.3.1"},
        {"1.2.3.4", "255.255.255.0", "1.2.3.1 && reboot"},
        {"1.2.3.4", "255.255.255.0", ""},
        {" 1.2.3.4", "255.255.255.0", "1.2.3.1"},
        {"1.2.3.4", "255.255.255.0", "01.2.3.1"},
    };
    ConfigEngine *config = ConfigEngine::pInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + c.mask + " / " + c.gateway);
        platform::CommandRunner::clearJournal();
        // init_resteth must refuse with 255 before even the eth0 probe, so the journal stays
        // empty.
        EXPECT_EQ(Utils::init_resteth(c.address, c.mask, c.gateway), 255);
        EXPECT_TRUE(journal().empty());

        config->write_config_variant(ConfigItem::IPAddress, QString::fromLatin1(c.address));
        config->write_config_variant(ConfigItem::SubNetMask, QString::fromLatin1(c.mask));
        config->write_config_variant(ConfigItem::GateWay, QString::fromLatin1(c.gateway));
        g_str_ip = QStringLiteral("unchanged");
        platform::CommandRunner::clearJournal();
        // The same values stored in the settings are refused by initIPAddress too, before any
        // command runs and before g_str_ip is overwritten.
        EXPECT_EQ(Utils::initIPAddress(), 255);
        EXPECT_TRUE(journal().empty());
        EXPECT_EQ(g_str_ip, "unchanged");
    }
}

TEST_F(UtilsNetTest, AddressAndMaskChecks)
{
    struct Case {
        const char *text;
        bool address, mask;
    };
    const Case cases[] = {
        {"192.168.0.199", true, false},
        {"255.255.255.0", true, true},
        {"255.255.255.255", true, true},
        {"255.255.254.0", true, true},
        {"0.0.0.0", true, true},
        {"128.0.0.0", true, true},
        {"255.0.255.0", true, false},
        {"255.255.255.1", true, false},
        {"0.255.255.255", true, false},
        {"1.2.3", false, false},
        {"1.2.3.4.5", false, false},
        {"256.1.1.1", false, false},
        {"1.2.3.4;touch x", false, false},
        {"1.2.3.4 ", false, false},
        {"", false, false},
        {"a.b.c.d", false, false},
        {"1..2.3", false, false},
        {"0x1.2.3.4", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Utils::isValidIPv4(QString::fromLatin1(c.text)), c.address) << c.text;
        EXPECT_EQ(Utils::isValidNetmask(QString::fromLatin1(c.text)), c.mask) << c.text;
    }
    // A length of 10 keeps the NUL and the bytes after it inside the QString, so the check must
    // look at the whole string rather than stop at the NUL.
    EXPECT_FALSE(Utils::isValidIPv4(QString::fromLatin1("1.2.3.4\0zz", 10)));
}

TEST_F(UtilsNetTest, GetIPAddressCopiesTheSettings)
{
    writeSettingsText("[config]\nTcpPort=6100\nUdpPort=6200\nIPAddress=10.9.8.7\nSubNetMask=255.255.0.0\n"
                      "GateWay=10.9.0.1\nMAC=00:11:22:33:44:55\nBarcode=K48-0001\nWifiIPAddress=192.168.50.1\n"
                      "EDIDCheck=Never\nSourceCheck=63\nImageLayoutPassword=Yes\nZuvMaxPixel_UINT=8294400\n"
                      "usbupgradedir=UPD\nZuvLCDLang=3\n");
    // Preset so the final check can show that the MAC setting is not copied.
    g_str_mac = QStringLiteral("untouched");
    ConfigEngine::pInstance();
    EXPECT_EQ(g_port.load(), 6100u);
    // TcpPort feeds both g_port and g_int_tcp_port.
    EXPECT_EQ(g_int_tcp_port.load(), 6100u);
    EXPECT_EQ(g_str_ip, "10.9.8.7");
    EXPECT_EQ(g_srt_mask, "255.255.0.0");
    EXPECT_EQ(g_str_gateway, "10.9.0.1");
    EXPECT_EQ(g_str_barcode, "K48-0001");
    EXPECT_EQ(g_str_wifi_ip, "192.168.50.1");
    EXPECT_EQ(g_check_edid, "Never");
    EXPECT_EQ(g_imagelayoutpassword, "Yes");
    EXPECT_EQ(g_check_source.load(), 63u);
    EXPECT_EQ(g_zuv_max_pixel.load(), 8294400u);
    EXPECT_EQ(g_usb_grade_path, "UPD");
    EXPECT_EQ(g_lcd_lang_valid.load(), 3u);
    EXPECT_EQ(g_str_mac, "untouched");  // MAC and UdpPort are not copied
}

TEST_F(UtilsNetTest, TextThatIsNotANumberReadsAsZero)
{
    // Numbers must be whole decimal text: "12x" and "0x1F" read as 0 just like "abc", with no
    // partial-prefix or hex parsing.
    writeSettingsText("[config]\nTcpPort=abc\nSourceCheck=12x\nZuvLCDLang=0x1F\n");
    ConfigEngine::pInstance();
    EXPECT_EQ(g_port.load(), 0u);
    EXPECT_EQ(g_int_tcp_port.load(), 0u);
    EXPECT_EQ(g_check_source.load(), 0u);
    EXPECT_EQ(g_lcd_lang_valid.load(), 0u);
}

TEST_F(UtilsNetTest, CloudSwitchFollowsTheCloudSettings)
{
    struct Case {
        const char *server, *port, *user, *name;
        uint8_t cloud;
    };
    // A single space counts as an empty field and port "0" counts as unset; any one filled field
    // turns the cloud flag on.
    const Case cases[] = {
        {" ", " ", " ", " ", 0},
        {" ", "0", " ", " ", 0},
        {"47.1.2.3", " ", " ", " ", 1},
        {" ", "5000", " ", " ", 1},
        {" ", " ", "user7", " ", 1},
        {" ", " ", " ", "hall-A", 1},
    };
    ConfigEngine *config = ConfigEngine::pInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.server) + "|" + c.port + "|" + c.user + "|" + c.name);
        config->write_config_variant(ConfigItem::zAvodezavserverip, QString::fromLatin1(c.server));
        config->write_config_variant(ConfigItem::zAvodezavserverport, QString::fromLatin1(c.port));
        config->write_config_variant(ConfigItem::zAvodezavuserip, QString::fromLatin1(c.user));
        config->write_config_variant(ConfigItem::zAvodezavcontrollername, QString::fromLatin1(c.name));
        // Preset to 7 so that each case proves getIPAddress writes 0 or 1 rather than leaving the
        // old value.
        g_uKel_cloud = 7;
        EXPECT_EQ(Utils::getIPAddress(), 0);
        EXPECT_EQ(g_uKel_cloud.load(), c.cloud);
    }
    // The controller name is copied from the last case written, "hall-A".
    EXPECT_EQ(g_uKel_controllername, "hall-A");
}
