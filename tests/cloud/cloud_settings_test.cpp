// The cloud settings store: the pair scanner, loading the cloud record from
// cloud_barcode or from cloud_setinfo and the Barcode setting, the copy of
// the 4G module's report, and the device page that reloads it.
#include "cloud/cloud_pair_scanner.h"
#include "cloud/message_deal_4g.h"
#include "cloud/networkclient_manage.h"
#include "cloud_fixture.h"
#include "core/little_endian.h"
#include "protocol/cloud_hooks.h"
#include "protocol/message_deal.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs scanAll(const std::string &text, CloudPairScanner::Options options = {}, size_t *scanned = nullptr)
{
    Pairs out;
    const size_t n = CloudPairScanner::scan(text.data(), text.size(), options, [&](const std::string &k, const std::string &v) {
        out.emplace_back(k, v);
        return true;
    });
    if (scanned)
        *scanned = n;
    return out;
}

TEST(CloudPairScanner, PairsEndAtTheirValue)
{
    const std::string v49(49, 'v');
    struct Case {
        std::string text;
        Pairs pairs;
    } cases[] = {
        {"ServerPort:9000\r", {{"serverport", "9000"}}},
        {"a:1 b:2\r", {{"a", "1"}, {"b", "2"}}},
        {"a:1 b:2", {{"a", "1"}}},                       // the last value is cut off by the end
        {"a:1\r\nb:2\r", {{"a", "1"}, {"\nb", "2"}}},    // a line feed starts the next key
        {"abcdefghijklmnopqrstu:v\r", {{"abcdefghijklmnopqrs", "u:v"}}}, // key of 19, the 20th dropped
        {"k:" + v49 + "Xn:1\r", {{"k", v49}, {"n", "1"}}},                 // value of 49, the 50th dropped
        {"a:1  b:2\r", {{"a", "1"}, {" b", "2"}}},                         // a blank belongs to the next key
    };
    for (const Case &c : cases)
        EXPECT_EQ(scanAll(c.text), c.pairs) << c.text;
}

TEST(CloudPairScanner, LineFeedStopWhenAsked)
{
    CloudPairScanner::Options o;
    o.stopAtLineFeed = true;
    size_t scanned = 0;
    EXPECT_EQ(scanAll("a:1\r\nb:2\r", o, &scanned), (Pairs{{"a", "1"}}));
    EXPECT_EQ(scanned, 5u); // the line feed included
    o.valueLimit = 199;
    const std::string v150(150, 'x');
    EXPECT_EQ(scanAll("verifystr:" + v150 + "\r\n", o), (Pairs{{"verifystr", v150}}));
}

class CloudSettingsTest : public CloudFixture {};

TEST_F(CloudSettingsTest, BarcodeWithIdentityAndEndpoint)
{
    const std::string text = "deviceid:00A1B2C3D4E5F6A7B8C9D0E1 serveraddress:10.0.0.5 serverport:9000\r";
    ASSERT_EQ(text.size(), 0x49u);
    writeBarcode(text);
    EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
    EXPECT_EQ(propertyRange(25, 37), (Bytes{0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xA7, 0xB8, 0xC9, 0xD0, 0xE1}));
    EXPECT_EQ(propertyRange(0, 25), bytesOf(std::string("00A1B2C3D4E5F6A7B8C9D0E1") + '\0'));
    EXPECT_EQ(propertyRange(68, 72), (Bytes{10, 0, 0, 5}));
    EXPECT_EQ(propertyPort(), 9000);
    EXPECT_EQ(propertyRange(126, 128), (Bytes{0x28, 0x23}));
}

TEST_F(CloudSettingsTest, BarcodeCases)
{
    const std::string v49 = "ca-" + std::string(46, 'f');
    struct Case {
        const char *what;
        std::string text;
        int result;
        Bytes address;   // bytes 68..71 afterwards
        uint16_t port;   // bytes 126..127 afterwards
        uint8_t caType;  // byte 67 afterwards (5 before)
    } cases[] = {
        {"catype resets the CA type whatever its value", "catype:7\r", 0, {9, 9, 9, 9}, 1111, 0},
        {"short address: missing octets are 0", "serveraddress:10.1\r", 0, {10, 1, 0, 0}, 1111, 5},
        {"unknown key ends the parse, keys before it stay",
         "serverport:9000 region:cn serveraddress:1.2.3.4\r", 1, {9, 9, 9, 9}, 9000, 5},
        {"CR LF: the line feed starts a key that nobody knows",
         "serverport:9000\r\nserveraddress:1.2.3.4\r", 1, {9, 9, 9, 9}, 9000, 5},
        {"a value cut off by the end is not applied", "serverport:9000", 1, {9, 9, 9, 9}, 1111, 5},
        {"no pair at all", "", 1, {9, 9, 9, 9}, 1111, 5},
        {"keys in any case", "SERVERADDRESS:127.0.0.1 ServerPort:7\r", 0, {127, 0, 0, 1}, 7, 5},
        {"second address changes only the address", "serveraddress:1.2.3.4 serveraddress:5.6\r", 0, {5, 6, 0, 0}, 1111, 5},
        {"a 49-character value, the 50th character dropped", "cafilename:" + v49 + "Xserverport:77\r", 0,
         {9, 9, 9, 9}, 77, 5},
        // Values the fields cannot hold end the parse like an unknown key:
        // never wrapped into the field.
        {"an octet above 255", "serverport:9000 serveraddress:300.1.1.1\r", 1, {9, 9, 9, 9}, 9000, 5},
        {"a last octet above 255", "serveraddress:10.0.0.256\r", 1, {9, 9, 9, 9}, 1111, 5},
        {"letters in the address", "serveraddress:10.0.a.5\r", 1, {9, 9, 9, 9}, 1111, 5},
        // An address is never split into another one.
        {"a four-digit octet", "serverport:9000 serveraddress:1921.68.1.1\r", 1, {9, 9, 9, 9}, 9000, 5},
        {"five octets", "serveraddress:1.2.3.4.5\r", 1, {9, 9, 9, 9}, 1111, 5},
        {"a port above 65535", "serveraddress:1.2.3.4 serverport:99999\r", 1, {1, 2, 3, 4}, 1111, 5},
        {"port 0", "serverport:0\r", 1, {9, 9, 9, 9}, 1111, 5},
        {"letters in the port", "serverport:90x0\r", 1, {9, 9, 9, 9}, 1111, 5},
        {"the highest octets and port", "serveraddress:255.255.255.255 serverport:65535\r", 0, {255, 255, 255, 255},
         65535, 5},
    };
    for (const Case &c : cases) {
        g_4G_property.update([](auto &p) {
            p[67] = 5;
            p[68] = p[69] = p[70] = p[71] = 9;
            p[126] = uint8_t(1111 & 0xFF);
            p[127] = uint8_t(1111 >> 8);
            return 0;
        });
        writeBarcode(c.text);
        EXPECT_EQ(message_deal_4g::get_4G_property(), c.result) << c.what;
        EXPECT_EQ(propertyRange(68, 72), c.address) << c.what;
        EXPECT_EQ(propertyPort(), c.port) << c.what;
        EXPECT_EQ(propertyRange(67, 68), Bytes{c.caType}) << c.what;
    }
    // The CA file name takes 28 characters of the value.
    EXPECT_EQ(propertyRange(37, 65), bytesOf(v49.substr(0, 28)));
}

TEST_F(CloudSettingsTest, DeviceIdIsUpperCasedAndShortValuesLeaveZeros)
{
    writeBarcode("deviceid:0a0b0c\r");
    EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
    EXPECT_EQ(propertyRange(0, 25), bytesOf(std::string("0A0B0C") + std::string(19, '\0')));
    EXPECT_EQ(propertyRange(25, 37), (Bytes{0x0A, 0x0B, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CloudSettingsTest, DeviceIdWithOtherThanHexDigitsIsNotTaken)
{
    writeBarcode("deviceid:00A1B2C3D4E5F6A7B8C9D0E1\r");
    ASSERT_EQ(message_deal_4g::get_4G_property(), 0);
    const Bytes text = propertyRange(0, 25), bytes = propertyRange(25, 37);
    // A character that is no hexadecimal digit among the 24 read: refused.
    writeBarcode("deviceid:00A1B2C3D4E5F6A7B8C9D0EZ serverport:9000\r");
    EXPECT_EQ(message_deal_4g::get_4G_property(), 1);
    EXPECT_EQ(propertyRange(0, 25), text);
    EXPECT_EQ(propertyRange(25, 37), bytes);
    EXPECT_EQ(propertyPort(), 0) << "the parse ended at the refused pair";
    // Characters after the 24th are not read.
    writeBarcode("deviceid:0A0B0C0D0E0F101112131415zz\r");
    EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
    EXPECT_EQ(propertyRange(25, 37), (Bytes{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
}

TEST_F(CloudSettingsTest, ModuleReportIsCopiedOnlyOncePresent)
{
    writeBarcode("serverport:1\r");
    // Not present: ICCID, IMSI, IMEI and version keep what they held.
    g_4G_property.update([](auto &p) {
        std::fill(p.begin() + 72, p.begin() + 132, 0x5A);
        return 0;
    });
    g_4G_RAM.write(5, "01234567890123456789", 20);
    EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
    EXPECT_EQ(propertyRange(72, 126), Bytes(54, 0x5A));
    EXPECT_EQ(propertyRange(128, 132), Bytes(4, 0x5A));
    // Present: copied with their closing zeros, the version BCD-decoded.
    report4G({0x12, 0x34, 0x56, 0x78}, "89860012345678901234", "460001234567890", "861234567890123", 9, 0);
    EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
    EXPECT_EQ(propertyRange(72, 93), bytesOf(std::string("89860012345678901234") + '\0'));
    EXPECT_EQ(propertyRange(93, 109), bytesOf(std::string("460001234567890") + '\0'));
    EXPECT_EQ(propertyRange(109, 125), bytesOf(std::string("861234567890123") + '\0'));
    const uint32_t version = 12345678;
    EXPECT_EQ(propertyRange(128, 132),
              (Bytes{uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24)}));
}

TEST_F(CloudSettingsTest, OverlongBarcodeTextIsIgnoredWhole)
{
    report4G({0x01, 0x02, 0x03, 0x04}, "89860012345678901234", "", "", 0, 0);
    // 256 characters of valid pairs, and one more.
    std::string text = "serverport:9000\r";
    for (int i = 0; i < 4; ++i)
        text += "catype:" + std::string(49, 'x') + "\r";
    text += "catype:xxxx\r";
    ASSERT_EQ(text.size(), 256u);
    writeBarcode(text + "\r");
    EXPECT_EQ(message_deal_4g::get_4G_property(), 1);
    EXPECT_EQ(propertyPort(), 0);
    EXPECT_EQ(propertyRange(72, 92), Bytes(20, 0)); // the 4G copy is skipped too
    writeBarcode(text);
    EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
    EXPECT_EQ(propertyPort(), 9000);
}

TEST_F(CloudSettingsTest, BarcodeWithoutItsMarkReadsNothingButTheModule)
{
    report4G({0x01, 0x02, 0x03, 0x04}, "89860012345678901234", "", "", 0, 0);
    writeFile("/data/configs/cloud_barcode", bytesOf(std::string("\x55\x00\x10serverport:9000\r", 19)));
    EXPECT_EQ(message_deal_4g::get_4G_property(), 1);
    EXPECT_EQ(propertyPort(), 0);
    EXPECT_EQ(propertyRange(72, 92), bytesOf("89860012345678901234"));
}

TEST_F(CloudSettingsTest, NeitherFileLeavesNoServer)
{
    EXPECT_EQ(message_deal_4g::get_4G_property(), 1);
    EXPECT_EQ(propertyPort(), 0);
    EXPECT_EQ(propertyRange(0, 132), Bytes(132, 0));
}

TEST_F(CloudSettingsTest, SetupFileWithTheBarcodeSetting)
{
    g_str_barcode = QStringLiteral("0A0B0C0D");
    writeSetinfo(setinfoWithServer({127, 0, 0, 1}, 9100));
    EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
    EXPECT_EQ(propertyRange(68, 72), (Bytes{127, 0, 0, 1}));
    EXPECT_EQ(propertyPort(), 9100);
    EXPECT_EQ(propertyRange(25, 29), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(propertyRange(0, 25), bytesOf(std::string("0A0B0C0D") + std::string(17, '\0')));

    // Without the endpoint mark the endpoint stays; the id still follows the setting.
    g_str_barcode = QStringLiteral("FFEE");
    writeSetinfo(setinfoWithServer({10, 0, 0, 9}, 1, 0));
    EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
    EXPECT_EQ(propertyRange(68, 72), (Bytes{127, 0, 0, 1}));
    EXPECT_EQ(propertyPort(), 9100);
    EXPECT_EQ(propertyRange(25, 27), (Bytes{0xFF, 0xEE}));
    EXPECT_EQ(propertyRange(0, 5), (Bytes{'F', 'F', 'E', 'E', 0}));

    // A barcode file wins over the set-up file.
    writeBarcode("serverport:9200\r");
    EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
    EXPECT_EQ(propertyPort(), 9200);
}

TEST_F(CloudSettingsTest, SetupFileOutOfBoundsChangesNothing)
{
    // Declared data over 1024 bytes (the length field counts 2 more).
    Bytes big{0xAA, 0x03, 0x04};
    big.resize(1100, 1);
    writeFile("/data/configs/cloud_setinfo", big);
    EXPECT_EQ(message_deal_4g::get_4G_property(), 1);
    EXPECT_EQ(propertyRange(0, 132), Bytes(132, 0));
    // Too short to hold the endpoint: nothing read past its end.
    writeFile("/data/configs/cloud_setinfo", Bytes{0xAA, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(message_deal_4g::get_4G_setinfo_property(), 0);
    EXPECT_EQ(propertyPort(), 0);
    // No mark: result 1.
    writeFile("/data/configs/cloud_setinfo", Bytes(30, 0));
    EXPECT_EQ(message_deal_4g::get_4G_setinfo_property(), 1);
}

// The answer code (byte 11) of a cloud-file request run through a
// dispatcher as a control link runs it.
uint8_t cloudFileCode(message_deal &deal, uint8_t command, const Bytes &payload)
{
    std::vector<uint8_t> frame(message_deal::FRAME_CAPACITY);
    const uint8_t head[] = {0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, command};
    std::copy(std::begin(head), std::end(head), frame.begin());
    std::copy(payload.begin(), payload.end(), frame.begin() + 10);
    const uint32_t n = deal.message_group_deal(frame.data(), uint32_t(10 + payload.size()), message_deal::LinkTcp);
    return n >= 2 ? frame[11] : 0;
}

TEST_F(CloudSettingsTest, ASetupUploadIsTakenOnlyWhenTheLoaderUsesIt)
{
    const struct {
        size_t length;
        bool taken;
    } cases[] = {{1024, true}, {1025, false}, {2000, false}, {4096, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        // The barcode file names one server; the set-up another.
        writeBarcode("serveraddress:127.0.0.1 serverport:9000\r");
        QFile::remove(QString::fromStdString(root.file("/data/configs/cloud_setinfo")));
        ASSERT_EQ(message_deal_4g::get_4G_property(), 0);
        Bytes setup = setinfoWithServer({127, 0, 0, 2}, 9100);
        setup.resize(c.length, 0x22);

        message_deal deal;
        Bytes start{'F', '0', '0', '4', 0, 0, 0, 0, 1};
        LittleEndian::put32(start.data() + 4, uint32_t(c.length));
        ASSERT_EQ(cloudFileCode(deal, 0xCC, start), c.taken ? 200 : 66);
        for (size_t at = 0; at < c.length; at += 500) {
            const size_t n = std::min<size_t>(500, c.length - at);
            Bytes piece(8);
            LittleEndian::put16(piece.data(), 102);
            LittleEndian::put32(piece.data() + 2, uint32_t(at));
            LittleEndian::put16(piece.data() + 6, uint16_t(n));
            piece.insert(piece.end(), setup.begin() + long(at), setup.begin() + long(at + n));
            EXPECT_EQ(cloudFileCode(deal, 0xC5, piece) == 200, c.taken) << "piece at " << at;
        }
        Bytes end(6);
        LittleEndian::put16(end.data(), 102);
        LittleEndian::put32(end.data() + 2, uint32_t(c.length));
        EXPECT_EQ(cloudFileCode(deal, 0xC6, end) == 200, c.taken);

        // What the next start loads: the set-up when it was taken, else the
        // barcode file as before.
        g_4G_property.clear();
        EXPECT_EQ(message_deal_4g::get_4G_property(), 0);
        EXPECT_EQ(propertyRange(68, 72), c.taken ? (Bytes{127, 0, 0, 2}) : (Bytes{127, 0, 0, 1}));
        EXPECT_EQ(propertyPort(), c.taken ? 9100 : 9000);
        EXPECT_EQ(QFile::exists(QString::fromStdString(root.file("/data/configs/cloud_setinfo"))), c.taken);
    }
}

TEST_F(CloudSettingsTest, ReadersNeverSeeAMixedEndpoint)
{
    // Reloads of two alternating files and 4G reports written over the
    // control protocol run while this thread reads the record.
    const Bytes fa = barcodeImage("serveraddress:127.0.0.1 serverport:1111\r");
    const Bytes fb = barcodeImage("serveraddress:127.0.0.2 serverport:2222\r");
    writeFile("/data/configs/cloud_barcode", fa);
    ASSERT_EQ(message_deal_4g::get_4G_property(), 0);
    SettingsChurn churn(fa, fb, 300);
    int mixed = 0, reads = 0;
    const auto end = testtime::Limit(10000).deadline();
    while (!churn.reloadsDone() && std::chrono::steady_clock::now() < end) {
        const auto p = g_4G_property.snapshot();
        const uint16_t port = uint16_t(p[126] | p[127] << 8);
        const bool isA = p[71] == 1 && port == 1111, isB = p[71] == 2 && port == 2222;
        mixed += isA || isB ? 0 : 1;
        ++reads;
    }
    EXPECT_TRUE(churn.reloadsDone()) << "the reloads did not finish";
    churn.stop();
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    EXPECT_EQ(g_4G_RAM.at(0), 0xAA);
}

TEST_F(CloudSettingsTest, DevicePageReloadsTheCloudRecord)
{
    networkclient_Manage link;
    wireCloudHooks(link);
    writeBarcode("serveraddress:127.0.0.9 serverport:4660\r");
    message_deal deal;
    std::vector<uint8_t> frame(message_deal::FRAME_CAPACITY);
    const uint8_t req[] = {0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0x61, 0x00, 0x00, 0x00, 0xA0, 0x70, 0, 0, 0};
    std::copy(std::begin(req), std::end(req), frame.begin());
    ASSERT_EQ(deal.message_group_deal(frame.data(), sizeof req, message_deal::LinkTcp), 0x71u);
    const uint8_t *page = frame.data() + 11;
    // Byte 0: loaded, but no FPGA engine runs: 0. The record was read by the
    // request itself: server address and port (high byte first).
    EXPECT_EQ(page[0], 0);
    EXPECT_EQ(Bytes(page + 0x65, page + 0x6B), (Bytes{127, 0, 0, 9, 0x12, 0x34}));
    // The link's state through the same hooks.
    EXPECT_EQ(CloudHooks::connected(), 0);
    link.connected = 1;
    EXPECT_EQ(CloudHooks::connected(), 1);
    link.connected = 0;
    CloudHooks::reload = nullptr;
    EXPECT_FALSE(CloudHooks::reload());
    HookBase::clearAll(); // before the link goes
}

} // namespace
