// The DHCP file at start-up: before the daemons start it serves the subnet
// of the stored access point address. A file that a kill in the middle of a
// settings change left with its pool or router in another subnet is written
// again from that address; a file that fits, and a missing file, stay as they
// are.
#include "wifi_fixture.h"

#include "cloud/wifi_daemon_files.h"

#include <QDir>
#include <QFileInfo>

namespace {

class WifiDhcpSubnet : public WifiFixture {
protected:
    // The address stored as the setting, and loaded as the start-up loads it.
    void storeAddress(const char *address)
    {
        ConfigEngine::pInstance()->write_config_variant(ConfigItem::WifiIPAddress, QString::fromLatin1(address));
        Utils::getIPAddress();
    }
    // The DHCP file after a manager started as the program starts it (its
    // thread stays idle while the ticks stand still), with the commands run
    // meanwhile; "<missing>" when there is no file.
    std::string dhcpFileAfterStart(std::vector<std::string> *ran)
    {
        platform::CommandRunner::clearJournal();
        {
            K48_WIFI_CONFIG started;
            K48_WIFI_CONFIG::p_wifi = &started;
            EXPECT_EQ(started.initialize(), 0);
        }
        K48_WIFI_CONFIG::p_wifi = wifi.get();
        *ran = journal();
        return QFileInfo::exists(QString::fromStdString(root.file("/etc/udhcpd.conf"))) ? readFile("/etc/udhcpd.conf")
                                                                                        : "<missing>";
    }
};

} // namespace

TEST_F(WifiDhcpSubnet, FileOutsideTheStoredSubnetIsWrittenAgainAtStart)
{
    // The file as the settings change wrote it, with the pool, the router or
    // both in another subnet than the stored address.
    const std::string otherRouter = "#\n"
                                    "start  192.168.167.150\n"
                                    "end  192.168.167.199\n"
                                    "interface wlan0\n"
                                    "option router 192.168.204.1\n";
    const std::string otherEnd = "start  192.168.167.150\n"
                                 "end  192.168.204.199\n"
                                 "opt router 192.168.167.1\n";
    const std::string secondRouterOutside = "start  192.168.167.150\n"
                                            "end  192.168.167.199\n"
                                            "option router 192.168.167.1 10.0.0.1\n";
    const std::string poolNotAnAddress = "start  192.168.167.x\n"
                                         "end  192.168.167.199\n";
    const struct {
        std::string before;
        const char *what;
    } cases[] = {
        {udhcpdFileOfSubnet("192.168.204"), "pool and router of the new subnet"},
        {otherRouter, "only the router outside"},
        {otherEnd, "only the pool's end outside"},
        {secondRouterOutside, "one of two routers outside"},
        {poolNotAnAddress, "a pool bound that is no address"},
    };
    storeAddress("192.168.167.96");
    for (const auto &c : cases) {
        writeEtc("/etc/udhcpd.conf", c.before);
        std::vector<std::string> ran;
        EXPECT_EQ(dhcpFileAfterStart(&ran), udhcpdFileOfSubnet("192.168.167")) << c.what;
        EXPECT_TRUE(ran.empty()) << c.what << ": before any command";
    }
}

TEST_F(WifiDhcpSubnet, FileThatFitsIsLeftByteForByte)
{
    const std::string image = "# DHCP server of the access point\n"
                              "start  192.168.22.150 # the pool\n"
                              "end\t192.168.22.199\r\n"
                              "# start 10.0.0.1 (a comment names no pool)\n"
                              "interface wlan0\n"
                              "option dns 8.8.8.8\n"
                              "option router 192.168.22.254\n"
                              "option lease 600\n";
    const std::string noPool = "# the board's DHCP file\ninterface wlan0\n";
    storeAddress("192.168.22.101");
    for (const std::string &fits : {image, noPool, udhcpdFileOfSubnet("192.168.22")}) {
        writeEtc("/etc/udhcpd.conf", fits);
        std::vector<std::string> ran;
        EXPECT_EQ(dhcpFileAfterStart(&ran), fits);
    }
}

TEST_F(WifiDhcpSubnet, MissingFileStaysMissing)
{
    storeAddress("192.168.167.96");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(root.file("/etc/udhcpd.conf"))));
    std::vector<std::string> ran;
    EXPECT_EQ(dhcpFileAfterStart(&ran), "<missing>");
    // Nor is a file made beside it.
    const QDir etc(QString::fromStdString(root.file("/etc")));
    for (const QString &name : etc.entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.contains(QStringLiteral("udhcpd"))) << name.toStdString();
}

TEST_F(WifiDhcpSubnet, AddressThatIsNotIPv4LeavesTheFile)
{
    // Nothing to serve: wlan0 keeps its own address too.
    g_str_wifi_ip = QStringLiteral("192.168.167");
    writeEtc("/etc/udhcpd.conf", udhcpdFileOfSubnet("192.168.204"));
    std::vector<std::string> ran;
    EXPECT_EQ(dhcpFileAfterStart(&ran), udhcpdFileOfSubnet("192.168.204"));
}

TEST(WifiDaemonFilesSubnet, PoolAndRoutersAreCheckedAgainstTheAddressSubnet)
{
    const QString ap = QStringLiteral("192.168.167.96");
    const struct {
        const char *content;
        bool serves;
    } cases[] = {
        {"start  192.168.167.150\nend  192.168.167.199\noption router 192.168.167.1\n", true},
        {"start  192.168.167.2\nend  192.168.167.254\n", true},
        {"", true},
        {"start  192.168.168.150\n", false},
        {"end 192.168.204.199\n", false},
        {"option router 192.168.204.1\n", false},
        {"opt router 192.168.167.1,192.168.204.1\n", false},
        {"start  192.168.167.150\nstart 192.168.204.150\n", false},   // a second line, any
        {"start  ERR\n", false},
        {"#start 192.168.204.150\noption dns 192.168.204.1\n", true}, // neither pool nor router
    };
    for (const auto &c : cases)
        EXPECT_EQ(WifiDaemonFiles::udhcpdServesSubnet(QByteArray(c.content), ap), c.serves) << c.content;
    EXPECT_FALSE(WifiDaemonFiles::udhcpdServesSubnet("start  192.168.167.150\n", QStringLiteral("192.168.167")));
}
