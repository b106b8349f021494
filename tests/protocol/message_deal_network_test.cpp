// 0xA4 network commands and 0xA2 identity commands.
#include "file_rewrites.h"
#include "protocol_fixture.h"

#include <QSettings>

namespace {

// Adds two helpers to the protocol fixture: reading back one stored network setting, and building
// an IP-set request.
class NetworkTest : public ProtocolFixture {
protected:
    // Opens the INI file under the test root on each call, so it sees what the handler last wrote
    // to disk. Keys are looked up in the "config" group. A key the file lacks gives an invalid
    // QVariant, whose toString() is empty.
    QVariant setting(const char *key)
    {
        QSettings ini(QString::fromStdString(root.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return ini.value(QStringLiteral("config/") + QLatin1String(key));
    }

    // Payload: sub-command 1, three zero bytes, then the address, mask and gateway as four bytes
    // each, then the port in two bytes. That makes 18 bytes in all, e.g. port 5005 (0x138D) ends
    // it with 0x8D, 0x13.
    Bytes ipRequest(Bytes ip, Bytes mask, Bytes gw, uint16_t port)
    {
        Bytes p{1, 0, 0, 0};
        p.insert(p.end(), ip.begin(), ip.end());
        p.insert(p.end(), mask.begin(), mask.end());
        p.insert(p.end(), gw.begin(), gw.end());
        putLe(p, port, 2);
        return withPayload(0xA4, p);
    }
};

// run returns zero when the handler produces no answer at all, not even a refusal status.
TEST_F(NetworkTest, UnlistedSubCommandsAnswerNothing)
{
    EXPECT_EQ(run(withPayload(0xA4, {2})), 0u);
    EXPECT_EQ(run(withPayload(0xA2, {29})), 0u);
}

TEST_F(NetworkTest, MacAddressRewritesInterfacesAndRestartsEth0)
{
    // MAC payload: sub-command 0, three bytes, then the six address bytes. The answer is status 0
    // followed by the sub-command.
    EXPECT_EQ(answerOf(withPayload(0xA4, {0, 0, 0, 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})), (Bytes{0, 0}));
    EXPECT_EQ(g_str_mac, QStringLiteral("00:1a:2b:3c:4d:5e"));
    // The interfaces file is written whole: the current static address and mask, plus a hwaddress
    // line with the new MAC.
    EXPECT_EQ(readFile("/etc/network/interfaces"),
              "#start 180503\nauto lo\niface lo inet loopback\nauto eth0\niface eth0 inet static\n"
              "address 192.168.0.199\nnetmask 255.255.255.0\nmetric 1\nhwaddress ether 00:1a:2b:3c:4d:5e\n#\n#end\n");
    EXPECT_TRUE(journalHas("ifdown eth0 -f"));
    EXPECT_TRUE(journalHas("ifup eth0 -f"));
    // The new MAC reaches the interfaces file but not tcpip.ini.
    EXPECT_FALSE(setting("MAC").toString().contains(QStringLiteral("1a:2b")));
}

TEST_F(NetworkTest, MacRestartFailureAppliesAddressDirectly)
{
    // The scripted exit value 256 makes ifup count as failed. The handler then applies the stored
    // address and mask with ifconfig instead. rfind(…, 0) == 0 is a prefix test on each journal
    // line.
    platform::CommandRunner::script("ifup eth0 -f", 256);
    answerOf(withPayload(0xA4, {0, 0, 0, 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
    bool applied = false;
    for (const auto &l : platform::CommandRunner::journal())
        applied = applied || l.rfind("ifconfig eth0 192.168.0.199 netmask 255.255.255.0", 0) == 0;
    EXPECT_TRUE(applied);
}

TEST_F(NetworkTest, BadMacIsRefusedBeforeAnythingIsRecorded)
{
    // Refused addresses: first byte with the group bit (0x01) set, all zeros, and all ones
    // (broadcast).
    for (Bytes mac : {Bytes{0x01, 0, 0, 0, 0, 1}, Bytes{0, 0, 0, 0, 0, 0}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}) {
        Bytes p{0, 0, 0};
        p.insert(p.end(), mac.begin(), mac.end());
        EXPECT_EQ(answerOf(withPayload(0xA4, p)), Bytes{1});
    }
    // Only two address bytes follow the three leading bytes, so the request is too short.
    EXPECT_EQ(answerOf(withPayload(0xA4, {0, 0, 0, 0x00, 0x1a})), Bytes{1}); // too short
    // The MAC the test began with is still in place, so none of the refused requests set it.
    EXPECT_EQ(g_str_mac, QStringLiteral("FF:FF:FF:FF:FF:FF"));
    EXPECT_TRUE(readFile("/etc/network/interfaces").empty());
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
}

TEST_F(NetworkTest, IpSetWithSamePortStoresAndApplies)
{
    // Port 5005 equals the port already in use, so the request stores and applies the settings
    // without asking for a restart.
    EXPECT_EQ(answerOf(ipRequest({10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 0, 1}, 5005)), Bytes{0});
    EXPECT_EQ(g_str_ip, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(g_srt_mask, QStringLiteral("255.255.0.0"));
    EXPECT_EQ(g_str_gateway, QStringLiteral("10.1.0.1"));
    EXPECT_EQ(setting("IPAddress").toString(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(setting("SubNetMask").toString(), QStringLiteral("255.255.0.0"));
    EXPECT_EQ(setting("GateWay").toString(), QStringLiteral("10.1.0.1"));
    EXPECT_EQ(setting("TcpPort").toInt(), 5005);
    EXPECT_EQ(g_app_reset_flag.load(), 0);
    bool applied = false;
    for (const auto &l : platform::CommandRunner::journal())
        applied = applied || l.rfind("ifconfig eth0 10.1.2.3 netmask 255.255.0.0", 0) == 0;
    EXPECT_TRUE(applied);
}

TEST_F(NetworkTest, IpSetWithNewPortAsksForReboot)
{
    // 6000 differs from the running port 5005. The new port is taken into g_port and the reset
    // flag is raised.
    EXPECT_EQ(answerOf(ipRequest({10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 1}, 6000)), Bytes{0});
    EXPECT_EQ(g_port.load(), 6000u);
    EXPECT_EQ(g_app_reset_flag.load(), 1);
    EXPECT_EQ(setting("TcpPort").toInt(), 6000);
}

TEST_F(NetworkTest, IpSetStoresTheAddressGatewayMaskAndPortInOneRewrite)
{
    // The four settings make one record: stored in one rewrite of the
    // settings file, a kill leaves the old record or the new one, never the
    // address of one request with the gateway or mask of another.
    const struct {
        const char *name;
        Bytes ip, mask, gw;
        uint16_t port;
        const char *ipText, *maskText, *gwText;
    } cases[] = {
        {"same_port", {10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 0, 1}, 5005, "10.1.2.3", "255.255.0.0", "10.1.0.1"},
        {"new_port", {192, 168, 5, 10}, {255, 255, 255, 0}, {192, 168, 5, 1}, 6000, "192.168.5.10", "255.255.255.0",
         "192.168.5.1"},
        {"back_to_a_/8", {10, 186, 7, 185}, {255, 0, 0, 0}, {10, 0, 0, 1}, 5005, "10.186.7.185", "255.0.0.0",
         "10.0.0.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // FileRewrites watches tcpip.ini from before the request. A count of exactly 1 afterwards
        // shows that all four values arrived in a single rewrite.
        FileRewrites rewrites(root.file("/data/configs/tcpip.ini"));
        ASSERT_TRUE(rewrites.ok());
        EXPECT_EQ(answerOf(ipRequest(c.ip, c.mask, c.gw, c.port)), Bytes{0});
        EXPECT_EQ(rewrites.count(), 1);
        EXPECT_EQ(setting("IPAddress").toString(), QLatin1String(c.ipText));
        EXPECT_EQ(setting("SubNetMask").toString(), QLatin1String(c.maskText));
        EXPECT_EQ(setting("GateWay").toString(), QLatin1String(c.gwText));
        EXPECT_EQ(setting("TcpPort").toInt(), c.port);
    }
}

TEST_F(NetworkTest, InvalidIpSettingsAreRefusedWholly)
{
    struct Case {
        const char *name;
        Bytes ip, mask, gw;
        uint16_t port;
    } cases[] = {
        // A host address in network 0, in the multicast range or with the
        // limited broadcast's first octet 255, and a multicast gateway: in
        // each row the gateway lies inside the subnet, so that only the
        // check the row names refuses it. (0.0.0.0 and 255.255.255.255
        // themselves are the network and the broadcast address of every
        // subnet with room for a gateway: those rows take other addresses of
        // their ranges.)
        {"zero_address", {0, 0, 0, 5}, {128, 0, 0, 0}, {10, 0, 0, 1}, 5005},
        {"multicast_address", {224, 1, 1, 1}, {192, 0, 0, 0}, {192, 168, 0, 1}, 5005},
        {"broadcast_address", {255, 255, 255, 254}, {128, 0, 0, 0}, {192, 168, 0, 1}, 5005},
        {"holey_mask", {10, 0, 0, 5}, {255, 0, 255, 0}, {10, 0, 0, 1}, 5005},
        {"zero_mask", {10, 0, 0, 5}, {0, 0, 0, 0}, {10, 0, 0, 1}, 5005},
        {"multicast_gateway", {192, 168, 0, 5}, {128, 0, 0, 0}, {230, 0, 0, 1}, 5005},
        {"port_zero", {10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 0},
    };
    // Each row must be refused with status 1 alone.
    for (const auto &c : cases)
        EXPECT_EQ(answerOf(ipRequest(c.ip, c.mask, c.gw, c.port)), Bytes{1}) << c.name;
    // pop_back drops the port's second byte, so the 18-byte payload becomes 17 bytes.
    Bytes truncated = ipRequest({10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 5005);
    truncated.pop_back();
    EXPECT_EQ(answerOf(truncated), Bytes{1});
    // The address the test began with survives every refusal, both in memory and in tcpip.ini. No
    // reset is asked for and no command is run.
    EXPECT_EQ(g_str_ip, QStringLiteral("192.168.0.199"));
    EXPECT_EQ(setting("IPAddress").toString(), QStringLiteral("192.168.0.199"));
    EXPECT_EQ(g_app_reset_flag.load(), 0);
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
}

// Sub-command 30, a two-byte length that counts itself plus the text, then the text. For example,
// "0A0B0C" gives length 8. The longest text that fits is 65533 bytes, since 2 + 65533 = 65535.
Bytes barcodeRequest(const std::string &text)
{
    Bytes p{30};
    putLe(p, 2 + text.size(), 2);
    p.insert(p.end(), text.begin(), text.end());
    return withPayload(0xA2, p);
}

// Year low pair first, then century, month, day, and a fixed 12:00:00. For example, 2024 gives
// 0x24, 0x20, and 2100 gives 0x00, 0x21.
Bytes clockRequest(uint16_t year, uint8_t month, uint8_t day)
{
    // Tens go in the high nibble and units in the low one: 31 becomes 0x31. Only values 0–99
    // encode this way, which year % 100 and year / 100 keep to for years below 10000.
    auto bcd = [](int v) { return uint8_t((v / 10) << 4 | (v % 10)); };
    return withPayload(0x87, {bcd(year % 100), bcd(year / 100), bcd(month), bcd(day), 0x12, 0x00, 0x00});
}

TEST_F(NetworkTest, RefusedSettingsRecordNothing)
{
    // Refused: a control port that one of the fixed listeners uses (TCP 10002,
    // UDP 5008, 10005, 13769), gateway 0.0.0.0, a host address that is its
    // subnet's network or broadcast address, a gateway outside the host's
    // subnet, not a host of it or the host itself, a barcode longer than the
    // 60000 bytes its read-back carries (status 5), a barcode that is not
    // UTF-8 (status 2, as for a barcode the settings do not hold back), a
    // clock outside 1970-2099.
    struct Case {
        const char *name;
        Bytes request;
        uint8_t status;
    } cases[] = {
        {"port_10002", ipRequest({10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 1}, 10002), 1},
        {"port_10005", ipRequest({10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 1}, 10005), 1},
        {"port_5008", ipRequest({10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 1}, 5008), 1},
        {"port_13769", ipRequest({10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 1}, 13769), 1},
        {"gateway_0.0.0.0", ipRequest({10, 1, 2, 3}, {255, 255, 255, 0}, {0, 0, 0, 0}, 5005), 1},
        {"broadcast_of_/24", ipRequest({192, 168, 1, 255}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5005), 1},
        {"broadcast_of_/25", ipRequest({192, 168, 1, 127}, {255, 255, 255, 128}, {192, 168, 1, 1}, 5005), 1},
        {"broadcast_of_/8", ipRequest({10, 255, 255, 255}, {255, 0, 0, 0}, {10, 0, 0, 1}, 5005), 1},
        {"network_of_/24", ipRequest({192, 168, 0, 0}, {255, 255, 255, 0}, {192, 168, 0, 1}, 5005), 1},
        {"network_of_/25", ipRequest({192, 168, 1, 128}, {255, 255, 255, 128}, {192, 168, 1, 129}, 5005), 1},
        {"network_of_/16", ipRequest({10, 1, 0, 0}, {255, 255, 0, 0}, {10, 1, 0, 1}, 5005), 1},
        {"gateway_outside_/24", ipRequest({192, 168, 0, 10}, {255, 255, 255, 0}, {192, 168, 1, 1}, 5005), 1},
        {"gateway_outside_/25", ipRequest({192, 168, 1, 10}, {255, 255, 255, 128}, {192, 168, 1, 129}, 5005), 1},
        {"gateway_other_network", ipRequest({10, 1, 2, 3}, {255, 255, 0, 0}, {172, 16, 0, 1}, 5005), 1},
        {"gateway_is_the_network", ipRequest({10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 0}, 5005), 1},
        {"gateway_is_the_broadcast", ipRequest({10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 255}, 5005), 1},
        {"gateway_is_the_host_itself", ipRequest({10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 3}, 5005), 1},
        {"gateway_is_the_host_itself_in_a_/31", ipRequest({10, 0, 0, 1}, {255, 255, 255, 254}, {10, 0, 0, 1}, 5005), 1},
        {"barcode_longer_than_its_read_back", barcodeRequest(std::string(60001, 'B')), 5},
        {"barcode_of_65533_bytes", barcodeRequest(std::string(65533, 'C')), 5},
        {"barcode_invalid_byte", barcodeRequest("AB\xFF" "CD"), 2},
        {"barcode_overlong_slash", barcodeRequest("A\xC0\xAF"), 2},
        {"barcode_cut_sequence", barcodeRequest("A\xE2\x82"), 2},
        {"clock_2100", clockRequest(2100, 1, 1), 1},
        {"clock_9999", clockRequest(9999, 12, 31), 1},
        {"clock_1969", clockRequest(1969, 12, 31), 1},
    };
    // The file as it stood before any case. Each refused case must leave it byte for byte the
    // same.
    const std::string settings = readFile("/data/configs/tcpip.ini");
    ASSERT_FALSE(settings.empty());
    for (const auto &c : cases) {
        Bytes a;
        run(c.request, &a);
        // A refusal still answers. Checking for an empty answer first keeps the a[0] read below in
        // bounds.
        ASSERT_FALSE(a.empty()) << c.name;
        EXPECT_EQ(a[0], c.status) << c.name;
        EXPECT_EQ(readFile("/data/configs/tcpip.ini"), settings) << c.name;
        // The journal is never cleared in this loop, so it must stay empty across all cases. This
        // includes the clock cases, which would otherwise log date and hwclock.
        EXPECT_TRUE(platform::CommandRunner::journal().empty()) << c.name;
    }
    EXPECT_EQ(g_str_ip, QStringLiteral("192.168.0.199"));
    EXPECT_EQ(g_str_gateway, QStringLiteral("192.168.0.1"));
    EXPECT_EQ(g_port.load(), 5005u);
    EXPECT_EQ(g_app_reset_flag.load(), 0);
    // The barcode the test began with, a single space, is kept.
    EXPECT_EQ(g_str_barcode, QStringLiteral(" "));
}

TEST_F(NetworkTest, SettingsNextToTheRefusedOnesAreTaken)
{
    // Neighbours of the refused values: another port, the last host of a /24,
    // a /31 pair (no broadcast address), the first and last accepted years.
    EXPECT_EQ(answerOf(ipRequest({192, 168, 1, 254}, {255, 255, 255, 0}, {192, 168, 1, 1}, 10003)), Bytes{0});
    EXPECT_EQ(setting("TcpPort").toInt(), 10003);
    EXPECT_EQ(answerOf(ipRequest({10, 0, 0, 1}, {255, 255, 255, 254}, {10, 0, 0, 0}, 10003)), Bytes{0});
    EXPECT_EQ(setting("IPAddress").toString(), QStringLiteral("10.0.0.1"));
    // The IP sets above logged ifconfig and similar lines. Clearing them lets the comparison below
    // see only the clock commands.
    platform::CommandRunner::clearJournal();
    EXPECT_EQ(answerOf(clockRequest(1970, 1, 1)), Bytes{0});
    EXPECT_EQ(answerOf(clockRequest(2099, 12, 31)), Bytes{0});
    // Each accepted date runs date and then hwclock -wu. Month, day and time fields are printed
    // without leading zeros.
    EXPECT_EQ(platform::CommandRunner::journal(),
              (std::vector<std::string>{"date \"1970-1-1 12:0:0\"", "hwclock -wu", "date \"2099-12-31 12:0:0\"",
                                        "hwclock -wu"}));
    // A UTF-8 barcode is held back byte for byte.
    const std::string text = "K\xC3\xA4" "8\xE2\x82\xAC";
    EXPECT_EQ(answerOf(barcodeRequest(text)), (Bytes{0, 30}));
    EXPECT_EQ(g_str_barcode.get().toUtf8().toStdString(), text);
    // Setting a barcode also writes into g_4G_property (see BarcodeSetAndRead). Clearing it keeps
    // this write from reaching later steps and tests.
    g_4G_property.clear();
    // The longest barcode the read-back carries whole is stored and read back
    // whole: its length + 2 in bytes 12-13, then the text.
    const std::string longest(60000, 'L');
    EXPECT_EQ(answerOf(barcodeRequest(longest)), (Bytes{0, 30}));
    // Sub-command 31 reads the stored barcode back.
    const Bytes back = answerOf(withPayload(0xA2, {31}));
    ASSERT_EQ(back.size(), 60004u);
    // 60000 + 2 = 60002 = 0xEA62, sent low byte first as 0x62, 0xEA.
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 4), (Bytes{0, 31, 0x62, 0xEA}));
    EXPECT_EQ(std::string(back.begin() + 4, back.end()), longest);
    g_4G_property.clear();
}

TEST_F(NetworkTest, AddressesNextToTheRefusedOnesAreTaken)
{
    // The first and the last host of a /24, a gateway anywhere inside the
    // subnet of a /16 and of a /25 (its upper half).
    const struct {
        const char *name;
        Bytes ip, mask, gw;
    } cases[] = {
        {"first_host_of_/24", {192, 168, 0, 1}, {255, 255, 255, 0}, {192, 168, 0, 254}},
        {"last_host_of_/24", {192, 168, 0, 254}, {255, 255, 255, 0}, {192, 168, 0, 1}},
        {"gateway_in_another_/24_of_the_/16", {10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 200, 1}},
        {"upper_half_of_a_/25", {192, 168, 1, 200}, {255, 255, 255, 128}, {192, 168, 1, 129}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerOf(ipRequest(c.ip, c.mask, c.gw, 5005)), Bytes{0});
        const QString ip = QStringLiteral("%1.%2.%3.%4").arg(c.ip[0]).arg(c.ip[1]).arg(c.ip[2]).arg(c.ip[3]);
        const QString gw = QStringLiteral("%1.%2.%3.%4").arg(c.gw[0]).arg(c.gw[1]).arg(c.gw[2]).arg(c.gw[3]);
        EXPECT_EQ(setting("IPAddress").toString(), ip);
        EXPECT_EQ(setting("GateWay").toString(), gw);
    }
}

TEST_F(NetworkTest, NetworkSearchAnswersAddressesAndPort)
{
    // Stands in for the shell query the search uses to learn the MAC. It prints one address line.
    platform::CommandRunner::script("ifconfig eth0 | grep HWaddr", 0, "00:11:22:AA:BB:CC\n");
    g_port = 5005;
    const Bytes a = answerOf(withPayload(0xA4, {3}));
    // Layout: status, sub-command, then 22, the count of the bytes after it. Those are two zero
    // bytes, the MAC, address, mask, gateway, and the port 5005 as 0x8D, 0x13.
    EXPECT_EQ(a, (Bytes{0, 3, 22, 0, 0, 0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC, 192, 168, 0, 199, 255, 255, 255, 0, 192,
                        168, 0, 1, 0x8D, 0x13}));
    // The search stores the MAC parsed from the query's output, with hex digits in the case
    // printed.
    EXPECT_EQ(g_str_mac, QStringLiteral("00:11:22:AA:BB:CC"));
}

TEST_F(NetworkTest, DeviceInformationCarriesIdentityAndAddresses)
{
    // Distinct bytes 0x40–0x5F, so the copy at offset 27 can be checked position by position.
    for (int i = 0; i < 32; ++i)
        g_pid[i] = char(0x40 + i);
    g_str_barcode = QStringLiteral("BC123");
    g_str_mac = QStringLiteral("00:1a:2b:3c:4d:5e");
    Bytes a;
    // The device information answer is 233 bytes long, status byte included.
    ASSERT_EQ(run(withPayload(0xA4, {16}), &a), 233u);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 11), (Bytes{0, 0x10, 0x8D, 1, 1, 0x52, 0x76, 0x27, 0x0B, 1, 2}));
    // The barcode starts at offset 11 and is followed by a zero byte.
    EXPECT_EQ(Bytes(a.begin() + 11, a.begin() + 17), (Bytes{'B', 'C', '1', '2', '3', 0}));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(a[27 + i], 0x40 + i);
    // At offsets 187–206: MAC, port (low byte first), address, mask and gateway. Everything from
    // offset 207 to the end is zero.
    EXPECT_EQ(Bytes(a.begin() + 187, a.begin() + 207),
              (Bytes{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x8D, 0x13, 192, 168, 0, 199, 255, 255, 255, 0, 192, 168, 0, 1}));
    EXPECT_TRUE(std::all_of(a.begin() + 207, a.end(), [](uint8_t b) { return b == 0; }));
    // g_pid is global. Zeroing it keeps the pattern out of later tests.
    std::fill(std::begin(g_pid), std::end(g_pid), '\0');
}

TEST_F(NetworkTest, BarcodeSetAndRead)
{
    Bytes p{30};
    // The length 8 counts its own two bytes plus the six characters.
    putLe(p, 2 + 6, 2);
    for (char c : std::string("0A0B0C"))
        p.push_back(uint8_t(c));
    EXPECT_EQ(answerOf(withPayload(0xA2, p)), (Bytes{0, 30}));
    EXPECT_EQ(g_str_barcode, QStringLiteral("0A0B0C"));
    EXPECT_EQ(setting("Barcode").toString(), QStringLiteral("0A0B0C"));
    const auto property = g_4G_property.snapshot();
    // Property bytes 25 onward hold the barcode's hex pairs as bytes: "0A0B0C" becomes 0x0A, 0x0B,
    // 0x0C.
    EXPECT_EQ(Bytes(property.begin() + 25, property.begin() + 28), (Bytes{0x0A, 0x0B, 0x0C}));
    // Read-back: status 0, sub-command 31, length 8 (low byte first), then the text.
    EXPECT_EQ(answerOf(withPayload(0xA2, {31})), (Bytes{0, 31, 8, 0, '0', 'A', '0', 'B', '0', 'C'}));
    g_4G_property.clear();
}

TEST_F(NetworkTest, ABarcodeReadALinkCannotCarryAnswersStatus1)
{
    // 30000 two-byte characters (C2 A5): 60000 bytes, as long as a barcode
    // may be, but every A5 doubles on the wire: about 90000 bytes escaped,
    // more than a datagram (65507) or a serial frame (65556) holds.
    std::string yen;
    // 0xC2 0xA5 repeated 30000 times is valid UTF-8 of exactly 60000 bytes, so the set is
    // accepted.
    for (int i = 0; i < 30000; ++i)
        yen += "\xC2\xA5";
    ASSERT_EQ(answerOf(barcodeRequest(yen)), (Bytes{0, 30}));
    const struct {
        const char *name;
        uint32_t link;
        bool whole;
    } cases[] = {
        {"tcp", message_deal::LinkTcp, true},
        {"udp", message_deal::LinkUdp, false},
        {"serial", message_deal::LinkSerial, false},
        {"4g", message_deal::Link4G, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same read-back is sent over each link. Only TCP carries it whole; the others answer
        // status 1 with the sub-command.
        const Bytes a = answerOf(withPayload(0xA2, {31}), c.link);
        if (c.whole) {
            ASSERT_EQ(a.size(), 60004u);
            EXPECT_EQ(Bytes(a.begin(), a.begin() + 4), (Bytes{0, 31, 0x62, 0xEA}));
            EXPECT_EQ(std::string(a.begin() + 4, a.end()), yen);
        } else {
            EXPECT_EQ(a, (Bytes{1, 31}));
        }
    }
    // The longest plain barcode fits a datagram whole.
    const std::string plain(60000, 'L');
    ASSERT_EQ(answerOf(barcodeRequest(plain)), (Bytes{0, 30}));
    const Bytes a = answerOf(withPayload(0xA2, {31}), message_deal::LinkUdp);
    ASSERT_EQ(a.size(), 60004u);
    EXPECT_EQ(std::string(a.begin() + 4, a.end()), plain);
    g_4G_property.clear();
}

TEST_F(NetworkTest, ABarcodeIsTheCloudDeviceIdInTextAndBytesAndAsksForANewLogin)
{
    // The first 24 bytes of the property hold the id as text.
    const auto idText = [] {
        const auto p = g_4G_property.snapshot();
        return std::string(p.begin(), p.begin() + 24);
    };
    // Bytes 25–36 hold the same id as twelve raw bytes.
    const auto idBytes = [] {
        const auto p = g_4G_property.snapshot();
        return Bytes(p.begin() + 25, p.begin() + 37);
    };
    // The cloud record names another device, in its text and its bytes.
    const std::string old = "00A1B2C3D4E5F6A7B8C9D0E1";
    // Seeds both forms of the id with another device's value, so the test can see them change.
    g_4G_property.update([&](auto &p) {
        std::copy(old.begin(), old.end(), p.begin());
        const Bytes b = {0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xA7, 0xB8, 0xC9, 0xD0, 0xE1};
        std::copy(b.begin(), b.end(), p.begin() + 25);
        return 0;
    });
    // Cleared so that only a login request caused by this barcode sets it.
    g_rconfig_device_zavodezav = 0;
    // A new id: the login's header bytes and its body's text both name it,
    // and the cloud link is asked to log in again.
    EXPECT_EQ(answerOf(barcodeRequest("0a0b0c0d0e0f101112131415")), (Bytes{0, 30}));
    EXPECT_EQ(idBytes(), (Bytes{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
    EXPECT_EQ(idText(), "0A0B0C0D0E0F101112131415");
    EXPECT_EQ(g_4G_property.at(24), 0);
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 1);
    // The same id again changes nothing: no new login.
    g_rconfig_device_zavodezav = 0;
    // Same twelve bytes, only the case differs, so nothing changes. The flag stays 0.
    EXPECT_EQ(answerOf(barcodeRequest("0A0B0C0D0E0F101112131415")), (Bytes{0, 30}));
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 0);
    // A shorter barcode sets its bytes only; the text names all twelve.
    EXPECT_EQ(answerOf(barcodeRequest("12AB")), (Bytes{0, 30}));
    EXPECT_EQ(idText(), "12AB0C0D0E0F101112131415");
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 1);
    g_rconfig_device_zavodezav = 0;
    g_4G_property.clear();
}

TEST_F(NetworkTest, MalformedBarcodeRequestsAnswerStatus5)
{
    // A length of 2 means an empty text, which is refused with status 5.
    EXPECT_EQ(answerOf(withPayload(0xA2, {30, 2, 0})), (Bytes{5, 30}));
    // A length of 20 promises 18 text bytes, but only 2 follow.
    EXPECT_EQ(answerOf(withPayload(0xA2, {30, 20, 0, 'A', 'B'})), (Bytes{5, 30})); // text not in the frame
    EXPECT_EQ(g_str_barcode, QStringLiteral(" "));
}

// Sub-command 32, a two-byte length (36 by default), the marker bytes m1 and m2, the kind byte,
// then a two-byte language mask.
Bytes langRequest(uint8_t kind, uint16_t mask, uint16_t len = 36, uint8_t m1 = 0xAA, uint8_t m2 = 0x55)
{
    Bytes p{32};
    putLe(p, len, 2);
    p.push_back(m1);
    p.push_back(m2);
    p.push_back(kind);
    putLe(p, mask, 2);
    return withPayload(0xA2, p);
}

TEST_F(NetworkTest, OfferedLanguagesWithdrawSimplifiedChinese)
{
    g_language = 0;
    // Kind 2 with mask 0x1F stores 0x2001E. The mask loses bit 0 (0x1F becomes 0x1E) and the kind
    // sits from bit 16 up. Language 0, no longer offered, moves to 1 in the global, the RAM block
    // and the INI file alike.
    EXPECT_EQ(answerOf(langRequest(2, 0x1F)), (Bytes{0, 0x20}));
    EXPECT_EQ(g_lcd_lang_valid.load(), 0x2001Eu);
    EXPECT_EQ(g_language.load(), 1);
    EXPECT_EQ(block().u16(RamPara::LANGUAGE), 1);
    EXPECT_EQ(setting("ZuvLCDLang").toUInt(), 0x2001Eu);
    // Visible in the capability page.
    const Bytes cap = answerOf(ramRequest(0x61, 0x600040 + 0x39, 1));
    EXPECT_EQ(cap, (Bytes{0, 2}));
}

TEST_F(NetworkTest, OfferedLanguagesMalformedOrUnchanged)
{
    // A length other than 36, or a second marker other than 0x55, is refused with status 5.
    EXPECT_EQ(answerOf(langRequest(1, 0x1F, 35)), (Bytes{5, 0x20}));
    EXPECT_EQ(answerOf(langRequest(1, 0x1F, 36, 0xAA, 0x56)), (Bytes{5, 0x20}));
    // The stored value already equals kind 1 with mask 0x1F, so the request is accepted and the
    // value stays.
    g_lcd_lang_valid = 0x1001F;
    EXPECT_EQ(answerOf(langRequest(1, 0x1F)), (Bytes{0, 0x20}));
    EXPECT_EQ(g_lcd_lang_valid.load(), 0x1001Fu);
    // Language 3 is outside the offered mask 0x03, so the selection falls back to 0.
    g_language = 3;
    EXPECT_EQ(answerOf(langRequest(1, 0x03)), (Bytes{0, 0x20}));
    EXPECT_EQ(g_language.load(), 0);
}

} // namespace

namespace {

// Clock requests (0x87) need nothing beyond the protocol fixture.
class ClockTest : public ProtocolFixture {};

TEST_F(ClockTest, ValidDateSetsSystemAndHardwareClock)
{
    // BCD fields: year 0x24, 0x20 is 2024, month 3, day 5, 09:07:00. The date command prints them
    // without leading zeros.
    EXPECT_EQ(answerOf(withPayload(0x87, {0x24, 0x20, 0x03, 0x05, 0x09, 0x07, 0x00})), Bytes{0});
    EXPECT_EQ(platform::CommandRunner::journal(), (std::vector<std::string>{"date \"2024-3-5 9:7:0\"", "hwclock -wu"}));
}

TEST_F(ClockTest, InvalidValuesRunNothing)
{
    const Bytes cases[] = {
        {0x24, 0x20, 0x13, 0x05, 0x09, 0x07, 0x00}, // month 13
        {0x23, 0x20, 0x02, 0x29, 0x09, 0x07, 0x00}, // 29 February 2023
        {0x24, 0x20, 0x03, 0x05, 0x24, 0x07, 0x00}, // hour 24
        {0x24, 0x20, 0x03, 0x05, 0x09, 0x60, 0x00}, // minute 60
        {0x2A, 0x20, 0x03, 0x05, 0x09, 0x07, 0x00}, // not BCD
        {0x24, 0x20, 0x00, 0x05, 0x09, 0x07, 0x00}, // month 0
        {0x24, 0x20, 0x03, 0x05, 0x09, 0x07},       // second missing
    };
    for (const Bytes &c : cases)
        EXPECT_EQ(answerOf(withPayload(0x87, c)), Bytes{1});
    // No refused date runs date or hwclock.
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
}

} // namespace
