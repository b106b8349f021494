// The control protocol as a host sees it: the program started with a fresh
// root and a port offset, spoken to over loopback TCP and UDP.
#include "k48_suite.h"
#include "protocol_e2e_client.h"

#include <QSettings>
#include <QString>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace e2e;

namespace {

class ProtocolLinksE2E : public K48SuiteTest {
protected:
    static int tcp() { return k48->port(5005); }
    static int tcp10002() { return k48->port(10002); }
    static int udp5008() { return k48->port(5008); }
    static int udp10005() { return k48->port(10005); }

    static Bytes tcpAnswer(const Bytes &plain)
    {
        TcpClient c(tcp());
        EXPECT_TRUE(c.ok());
        return answer(c.transact(plain));
    }

    static QVariant setting(const char *key)
    {
        QSettings ini(QString::fromStdString(k48->file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return ini.value(QStringLiteral("config/") + QLatin1String(key));
    }

    static bool logged(const std::string &line)
    {
        const auto lines = k48->commandLog();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

};

TEST_F(ProtocolLinksE2E, UnknownCommandGetsHeaderReplyOnTcpAndNothingOnUdp)
{
    TcpClient c(tcp());
    const Bytes reply = c.transact(request(0x65, {}));
    EXPECT_EQ(reply, (Bytes{0x10, 0xF0, 0x00, 0xF1, 0, 0, 0, 0, 0, 0x65}));
    UdpClient u;
    Bytes d;
    u.sendTo(udp5008(), wire(request(0x65, {})));
    EXPECT_FALSE(u.receive(d, testtime::window(500)));
    u.sendTo(udp10005(), wire(request(0x65, {})));
    EXPECT_FALSE(u.receive(d, testtime::window(500)));
}

TEST_F(ProtocolLinksE2E, SameAnswerOnBothTcpPortsAndBothUdpPorts)
{
    const Bytes req = ram(0x61, 0x600000, 16);
    const Bytes expected{0x10, 0xF0, 0x00, 0xF1, 0, 0, 0, 0, 0, 0x61, 0, 6, 3, 9, 9, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TcpClient a(tcp()), b(tcp10002());
    EXPECT_EQ(a.transact(req), expected);
    EXPECT_EQ(b.transact(req), expected);
    UdpClient u;
    for (int port : {udp5008(), udp10005()}) {
        u.sendTo(port, wire(req));
        Bytes d;
        int from = 0;
        ASSERT_TRUE(u.receive(d, 3000, &from)) << port;
        // 5008 answers the broadcast address, which the host build sends to
        // 127.0.0.1 at the sender's port: it reaches this client.
        EXPECT_EQ(from, port);
        const auto f = frames(d);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0], expected) << port;
    }
}

TEST_F(ProtocolLinksE2E, BlockWriteReadBackAndApply)
{
    EXPECT_EQ(tcpAnswer(ram(0x60, 2176, 2, {61, 0})), Bytes{0});
    EXPECT_EQ(tcpAnswer(ram(0x61, 2176, 2)), (Bytes{0, 61, 0}));
    // The host then applies the block with register 11.
    EXPECT_EQ(tcpAnswer(request(0xA0, {11, 0x02, 0, 0x02})), Bytes{0});
    // Out of the block: refused, nothing written.
    EXPECT_EQ(tcpAnswer(ram(0x60, 0x0FFF, 2, {1, 2})), Bytes{1});
}

TEST_F(ProtocolLinksE2E, UserModeSlotWriteAndRead)
{
    EXPECT_EQ(tcpAnswer(ram(0x60, 0x6000 + 100, 3, {7, 8, 9})), Bytes{0});
    EXPECT_EQ(tcpAnswer(ram(0x61, 0x6000 + 100, 3)), (Bytes{0, 7, 8, 9}));
}

TEST_F(ProtocolLinksE2E, RegisterStatusAndCapabilityPages)
{
    const Bytes reg = tcpAnswer(ram(0x61, 0x600880, 3));
    ASSERT_EQ(reg.size(), 4u);
    EXPECT_EQ(reg[0], 0);
    const Bytes cap = tcpAnswer(ram(0x61, 0x600040, 0x3D));
    ASSERT_EQ(cap.size(), 0x3Eu);
    EXPECT_EQ(Bytes(cap.begin() + 2, cap.begin() + 10), (Bytes{0x10, 0x10, 0xF8, 0xF8, 0x3F, 0xF8, 0x3F, 0x80}));
    EXPECT_EQ(cap[1 + 0x34], 0xE0);
    const Bytes cap2 = tcpAnswer(ram(0x61, 0x600440, 3));
    EXPECT_EQ(cap2, (Bytes{0, 0x52, 0x76, 0x19}));
}

TEST_F(ProtocolLinksE2E, SingleParametersAndRegisters)
{
    EXPECT_EQ(tcpAnswer(request(0xB0, {0x31, 0, 6, 42, 0, 6, 101, 0})), (Bytes{0, 0x31}));
    EXPECT_EQ(tcpAnswer(ram(0x61, 2176, 2)), (Bytes{0, 42, 0}));
    EXPECT_EQ(tcpAnswer(request(0xA0, {20, 0xFF, 0, 3})), Bytes{1});
    EXPECT_EQ(tcpAnswer(request(0xA0, {200, 0xFF, 0, 3})), Bytes{1});
    EXPECT_EQ(tcpAnswer(request(0xA1, {4, 0x77})), (Bytes{0, 0x77}));
    EXPECT_EQ(tcpAnswer(request(0xA1, {20})), (Bytes{0, 0}));
}

TEST_F(ProtocolLinksE2E, DeviceInformationCarriesIdentity)
{
    const Bytes a = tcpAnswer(request(0xA4, {16}));
    ASSERT_EQ(a.size(), 394u);  // the Wi-Fi manager's record included
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 11), (Bytes{0, 0x10, 0x8D, 1, 1, 0x52, 0x76, 0x27, 0x0B, 1, 2}));
    const std::string pid = k48->stateValue("core.g_pid");
    ASSERT_EQ(pid.size(), 32u);
    EXPECT_EQ(std::string(a.begin() + 27, a.begin() + 59), pid);
    const uint16_t port = uint16_t(a[193] | a[194] << 8);
    EXPECT_EQ(port, 5005);
}

TEST_F(ProtocolLinksE2E, NetworkSearchRunsTheMacQuery)
{
    const Bytes a = tcpAnswer(request(0xA4, {3}));
    ASSERT_EQ(a.size(), 25u);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 3), (Bytes{0, 3, 22}));
    EXPECT_EQ(uint16_t(a[23] | a[24] << 8), 5005);
    EXPECT_TRUE(logged("ifconfig eth0 | grep HWaddr | awk '{print $5}'"));
}

TEST_F(ProtocolLinksE2E, AddressSettingsAreStoredAndApplied)
{
    Bytes p{1, 0, 0, 0, 10, 20, 30, 40, 255, 255, 255, 0, 10, 20, 30, 1};
    le(p, 5005, 2);
    EXPECT_EQ(tcpAnswer(request(0xA4, p)), Bytes{0});
    EXPECT_EQ(setting("IPAddress").toString(), QStringLiteral("10.20.30.40"));
    EXPECT_EQ(setting("GateWay").toString(), QStringLiteral("10.20.30.1"));
    EXPECT_TRUE(logged("ifconfig eth0 10.20.30.40 netmask 255.255.255.0 up"));
    // A bad mask is refused and nothing is recorded.
    Bytes bad{1, 0, 0, 0, 10, 20, 30, 41, 255, 0, 255, 0, 10, 20, 30, 1};
    le(bad, 5005, 2);
    EXPECT_EQ(tcpAnswer(request(0xA4, bad)), Bytes{1});
    EXPECT_EQ(setting("IPAddress").toString(), QStringLiteral("10.20.30.40"));
    // The reply to the search shows the new address.
    const Bytes s = tcpAnswer(request(0xA4, {3}));
    ASSERT_EQ(s.size(), 25u);
    EXPECT_EQ(Bytes(s.begin() + 11, s.begin() + 15), (Bytes{10, 20, 30, 40}));
}

TEST_F(ProtocolLinksE2E, MacAddressRewritesInterfacesFile)
{
    EXPECT_EQ(tcpAnswer(request(0xA4, {0, 0, 0, 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})), (Bytes{0, 0}));
    const std::string file = k48->readFile("/etc/network/interfaces");
    EXPECT_EQ(file.rfind("#start 180503\n", 0), 0u);
    EXPECT_NE(file.find("hwaddress ether 00:1a:2b:3c:4d:5e\n#\n#end\n"), std::string::npos);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 11);
    EXPECT_TRUE(logged("ifdown eth0 -f"));
    EXPECT_TRUE(logged("ifup eth0 -f"));
}

TEST_F(ProtocolLinksE2E, BarcodeIsStoredAndReadBack)
{
    Bytes p{30};
    le(p, 2 + 4, 2);
    for (char c : std::string("12AB"))
        p.push_back(uint8_t(c));
    EXPECT_EQ(tcpAnswer(request(0xA2, p)), (Bytes{0, 30}));
    EXPECT_EQ(setting("Barcode").toString(), QStringLiteral("12AB"));
    EXPECT_EQ(tcpAnswer(request(0xA2, {31})), (Bytes{0, 31, 6, 0, '1', '2', 'A', 'B'}));
    EXPECT_EQ(tcpAnswer(request(0xA2, {30, 2, 0})), (Bytes{5, 30}));
}

TEST_F(ProtocolLinksE2E, ABarcodeTooLongForADatagramIsReadOverTcpAndRefusedOverUdp)
{
    const Bytes before = tcpAnswer(request(0xA2, {31}));
    ASSERT_GE(before.size(), 4u);
    // 22500 two-byte characters (C2 A5): 45000 bytes, whose every A5 doubles
    // on the wire: 67500 bytes, more than a datagram carries. Storing so
    // many characters that the settings file escapes takes a while.
    Bytes p{30};
    le(p, 2 + 45000, 2);
    for (int i = 0; i < 22500; ++i) {
        p.push_back(0xC2);
        p.push_back(0xA5);
    }
    TcpClient c(tcp());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(answer(c.transact(request(0xA2, p), 120000)), (Bytes{0, 30}));
    const Bytes whole = tcpAnswer(request(0xA2, {31}));
    ASSERT_EQ(whole.size(), 45004u);
    EXPECT_EQ(Bytes(whole.begin() + 4, whole.end()), Bytes(p.begin() + 3, p.end()));
    // Over UDP the answer comes, with status 1.
    UdpClient u;
    for (int port : {udp5008(), udp10005()}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(answer(u.transact(port, request(0xA2, {31}))), (Bytes{1, 31}));
    }
    // The barcode as it was.
    Bytes back{30};
    le(back, 2 + (before.size() - 4), 2);
    back.insert(back.end(), before.begin() + 4, before.end());
    EXPECT_EQ(answer(c.transact(request(0xA2, back), 120000)), (Bytes{0, 30}));
    EXPECT_EQ(tcpAnswer(request(0xA2, {31})), before);
}

TEST_F(ProtocolLinksE2E, OfferedLanguagesAreStoredAndShownInCapabilities)
{
    Bytes p{32};
    le(p, 36, 2);
    p.push_back(0xAA);
    p.push_back(0x55);
    p.push_back(2);
    le(p, 0x1F, 2);
    EXPECT_EQ(tcpAnswer(request(0xA2, p)), (Bytes{0, 0x20}));
    EXPECT_EQ(setting("ZuvLCDLang").toUInt(), 0x2001Eu);
    EXPECT_EQ(tcpAnswer(ram(0x61, 0x600040, 1)), (Bytes{0, 0x1E}));
    EXPECT_EQ(tcpAnswer(ram(0x61, 0x600040 + 0x39, 2)), (Bytes{0, 2, 2}));
    // The GUI language moved off simplified Chinese (block word 768).
    const Bytes lang = tcpAnswer(ram(0x61, 768, 2));
    ASSERT_EQ(lang.size(), 3u);
    EXPECT_NE(lang[1], 0);
}

TEST_F(ProtocolLinksE2E, ClockIsSetOnlyFromAValidDate)
{
    EXPECT_EQ(tcpAnswer(request(0x87, {0x23, 0x20, 0x02, 0x29, 0x10, 0x00, 0x00})), Bytes{1});
    EXPECT_FALSE(logged("date \"2023-2-29 10:0:0\""));
    EXPECT_EQ(tcpAnswer(request(0x87, {0x24, 0x20, 0x02, 0x29, 0x10, 0x00, 0x00})), Bytes{0});
    EXPECT_TRUE(logged("date \"2024-2-29 10:0:0\""));
    EXPECT_TRUE(logged("hwclock -wu"));
}

TEST_F(ProtocolLinksE2E, ScreenshotOfTheLcdAsPng)
{
    const Bytes head = tcpAnswer(ram(0x61, 0x800000, 16));
    ASSERT_EQ(head.size(), 17u);
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 7), (Bytes{0, 0xAA, 0xAA, 0x20, 0x03, 0xE0, 0x01}));
    const uint32_t len = uint32_t(head[13] | head[14] << 8 | head[15] << 16 | head[16] << 24);
    ASSERT_GT(len, 100u);
    const std::string file = k48->readFile("/123.png");
    ASSERT_EQ(file.size(), len);
    // A host reads the picture in blocks.
    std::string png;
    for (uint32_t at = 0; at < len; at += 4096) {
        const uint16_t n = uint16_t(std::min<uint32_t>(4096, len - at));
        const Bytes part = tcpAnswer(ram(0x61, 0x800082 + at, n));
        ASSERT_EQ(part.size(), 1u + n);
        png.append(part.begin() + 1, part.end());
    }
    EXPECT_EQ(png, file);
    // A PNG of 800 x 480 pixels (signature, then the IHDR chunk).
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    auto be32 = [&png](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 800u);
    EXPECT_EQ(be32(20), 480u);
}

TEST_F(ProtocolLinksE2E, PortChangeRequestsRebootOnNextTick)
{
    // The address, mask, gateway and port in force, as the search shows them:
    // the change keeps the first three, and the port goes back afterwards, so
    // that the suite's other tests find the program as it was.
    const Bytes found = tcpAnswer(request(0xA4, {3}));
    ASSERT_EQ(found.size(), 25u);
    auto change = [&](uint16_t port) {
        Bytes p{1, 0, 0, 0};
        p.insert(p.end(), found.begin() + 11, found.begin() + 23);
        le(p, port, 2);
        return tcpAnswer(request(0xA4, p));
    };
    const uint16_t before = uint16_t(found[23] | found[24] << 8);
    ASSERT_NE(before, 6006);
    // The program asks for a reboot (recorded only).
    EXPECT_EQ(change(6006), Bytes{0});
    EXPECT_EQ(setting("TcpPort").toInt(), 6006);
    EXPECT_TRUE(k48->waitForFile("/var/log/commands.log", 5000, "reboot"));
    EXPECT_EQ(change(before), Bytes{0});
    EXPECT_EQ(setting("TcpPort").toInt(), before);
    EXPECT_EQ(tcpAnswer(request(0xA4, {3})), found);
}

// A program of its own that nobody writes to: its block, read over the
// link, is the image it loaded and saved at start-up.
TEST(ProtocolDefaultBlockE2E, BlockReadsAsTheSavedParameterFile)
{
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(k48.waitForFile("/data/ram_device_info", 5000));
    TcpClient c(k48.port(5005));
    const Bytes a = answer(c.transact(ram(0x61, 768, 4096 - 768)));
    ASSERT_EQ(a.size(), 1u + 4096 - 768);
    EXPECT_EQ(a[0], 0);
    const std::string file = k48.readFile("/data/ram_device_info");
    ASSERT_GE(file.size(), 2u + 3328);
    // Splice, LED size, outputs, crops, picture values and windows (bytes
    // 1376..2815) are taken from the file as they stand.
    const size_t from = 1376 - 768, to = 2816 - 768;
    for (size_t i = from; i < to; ++i)
        ASSERT_EQ(a[1 + i], uint8_t(file[2 + i])) << "block byte " << 768 + i;
    EXPECT_NE(a[1 + 1378 - 768] | a[1 + 1379 - 768], 0); // an LED width
}

} // namespace
