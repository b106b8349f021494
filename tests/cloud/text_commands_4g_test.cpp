// The 4G text commands of command 0xC4: the answer layout, checkLink,
// setProperty, getProperty, checkOnline and verifyCA, run through a
// dispatcher as a control link runs them.
#include "text_commands_4g_fixture.h"

#include "cloud/message_deal_cloud_4g.h"
#include "cloud_wire.h"
#include "protocol/cloud_hooks.h"

#include "core/config_engine.h"

namespace {

// Refusal text for a setProperty that is not applied; extLength:17 is the length of "Invalid
// property." (7 + 1 + 9 characters).
const std::string kInvalidSet = "setProperty 310 extLength:17\r\nInvalid property.";
const std::string kInvalidGet = "getProperty 310 extLength:17\r\nInvalid property.";
// Reply when verifyCA accepts the request; the code after "verifyCode:" is compared as it stands.
const std::string kVerified = "verifyCA 200 verifyCode:qplumvarkestoz\r\n";
// Refusal for verifyCA; "Not find CA file." is 17 characters, matching extLength.
const std::string kNotVerified = "verifyCA 360 extLength:17\r\nNot find CA file.";

// Concatenates n copies of s; n of 0 or less gives an empty string. Used to build texts of an
// exact length for the size limits.
std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Adds two helpers: one writes the barcode file in its stored layout, the other reads the server
// port back out of the 4G property record.
class TextCommands4gTest : public TextCommands4gFixture {
protected:
    // cloud_barcode: 0xAA, the text length (u16 big-endian), the text.
    void putBarcode(const std::string &text) const
    {
        // Header of three bytes: 0xAA, then the length high byte, then the low byte. For example,
        // "serverport:7000\r" is 16 characters and gives AA 00 10.
        std::string image{char(0xAA), char(text.size() >> 8), char(text.size() & 0xFF)};
        putFile("/data/configs/cloud_barcode", image + text);
    }
    static uint16_t port()
    {
        // The port sits little-endian at bytes 126..127. Port 9000 is 0x2328, so p[126] is 0x28
        // and p[127] is 0x23.
        const auto p = g_4G_property.snapshot();
        return uint16_t(p[126] | p[127] << 8);
    }
};

TEST_F(TextCommands4gTest, AnswerLayoutBySubCommand)
{
    // The answer is a status byte, the sub-command, the text and one trailing byte. The
    // 35-character text therefore gives a length of 38.
    const Reply online = ask(11, "checkOnline\r\n");
    EXPECT_EQ(online.status, 0);
    EXPECT_EQ(online.sub, 11);
    EXPECT_EQ(online.text, "checkOnline 200 onlineType:4Gcat1\r\n");
    EXPECT_EQ(online.text.size(), 35u);
    EXPECT_EQ(online.length, 38u);
    Bytes raw;
    run(textRequest(11, "checkOnline\r\n"), &raw);
    EXPECT_EQ(raw.back(), 0) << "the byte after the text";
    // The text is not looked at.
    EXPECT_EQ(replyTo(11, ""), "checkOnline 200 onlineType:4Gcat1\r\n");

    // Sub-command 12 answers with no text: status, sub-command and the trailing byte make 3.
    const Reply none = ask(12, "anything\r\n");
    EXPECT_EQ(none.length, 3u);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.sub, 12);

    // Sub-commands outside the handled set get a two-byte answer. Only the status is written over
    // the request, so the second byte is still the first character of the request text.
    for (uint8_t sub : {14, 15, 200, 255}) {
        Bytes a;
        EXPECT_EQ(run(textRequest(sub, "checkOnline\r\n"), &a), 2u) << int(sub);
        EXPECT_EQ(a, (Bytes{5, 'c'})) << "status 5, the request's byte 11 kept";
    }
    // Without its sub-command byte the frame gets no answer.
    EXPECT_EQ(run(header(0xC4)), 0u);
}

TEST_F(TextCommands4gTest, WithoutTheTextCommandSetNoAnswer)
{
    // The fixture's SetUp installs the 4G command set. Clearing it shows the dispatcher then gives
    // 0xC4 a zero-length answer.
    message_deal::text_command_set = nullptr;
    EXPECT_EQ(run(textRequest(11, "checkOnline\r\n")), 0u);
}

TEST_F(TextCommands4gTest, CheckLinkNamesTheDeviceOnlyWhenTheSettingsLoad)
{
    // Neither settings file: the loader fails.
    EXPECT_EQ(replyTo(0, "checkLink\r\n"), "checkLink 200 deviceType:0x7652\r\n");
    // Lower-case hex in the stored id comes back upper-case in the reply. The port read afterwards
    // proves checkLink reloaded the record rather than using an older copy.
    putBarcode("deviceid:00a1b2c3d4e5f6a7b8c9d0e1 serverport:9000\r");
    EXPECT_EQ(replyTo(0, ""), "checkLink 200 deviceID:00A1B2C3D4E5F6A7B8C9D0E1 deviceType:0x7652\r\n");
    EXPECT_EQ(port(), 9000) << "the settings were reloaded";
    // A key the store does not know: loaded with result 1.
    putBarcode("region:eu\r");
    // The unknown key leaves the deviceID out, just as when the files are missing.
    EXPECT_EQ(replyTo(0, "checkLink\r\n"), "checkLink 200 deviceType:0x7652\r\n");
}

TEST_F(TextCommands4gTest, SetPropertyStoresTheTextAndTheBarcode)
{
    // A setinfo file is put in place first, so its removal after a successful set can be checked
    // below.
    putFile("/data/configs/cloud_setinfo", std::string("\xAA\x04\x00zz", 5));
    const Reply r = ask(1, "setProperty serverport:9000\r\n");
    EXPECT_EQ(r.text, "setProperty 200\r\n");
    // Answer length is the text plus 3: status, sub-command and trailing byte.
    EXPECT_EQ(r.length, r.text.size() + 3);
    EXPECT_EQ(port(), 9000);
    // Stored as 0xAA, the length 0x0011 (17 characters in "serverport:9000\r\n"), then the text:
    // 20 bytes in all.
    EXPECT_EQ(readFile("/data/configs/cloud_barcode"), std::string("\xAA\x00\x11serverport:9000\r\n", 20));
    EXPECT_FALSE(exists("/data/configs/cloud_setinfo"));

    // The device id: its bytes, the Barcode setting, and its text form in
    // the record (reloaded from the stored text, upper-cased).
    EXPECT_EQ(replyTo(1, "SETPROPERTY deviceid:00a1b2c3d4e5f6a7b8c9d0e1 cafilename:ca.pem catype:7 "
                         "serveraddress:10.0.0.5\r\n"),
              "setProperty 200\r\n");
    // Record layout checked below: bytes 0..24 hold the id as text with a NUL at 24, bytes 25..36
    // hold its 12 bytes, and a NUL-ended CA file name starts at 37. Bytes 68..71 hold the address
    // octets and 126..127 the port. The upper-case keyword "SETPROPERTY" is accepted too.
    const auto p = g_4G_property.snapshot();
    EXPECT_EQ(Bytes(p.begin() + 25, p.begin() + 37),
              (Bytes{0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xA7, 0xB8, 0xC9, 0xD0, 0xE1}));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p.data()), 25), std::string("00A1B2C3D4E5F6A7B8C9D0E1") + '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p.data() + 37)), "ca.pem");
    EXPECT_EQ(p[65], 0);
    // Whatever number catype carries, byte 67 becomes 0 here.
    EXPECT_EQ(p[67], 0) << "catype sets the type to 0";
    EXPECT_EQ(Bytes(p.begin() + 68, p.begin() + 72), (Bytes{10, 0, 0, 5}));
    // The port set by the previous request survives because this request names no port.
    EXPECT_EQ(port(), 9000) << "a pair not given keeps its value";
    EXPECT_EQ(ConfigEngine::pInstance()->read_config_variant(ConfigItem::Barcode).toString(),
              QStringLiteral("00A1B2C3D4E5F6A7B8C9D0E1"));
    EXPECT_EQ(g_str_barcode.get(), QStringLiteral("00A1B2C3D4E5F6A7B8C9D0E1"));
    const std::string text = "deviceid:00a1b2c3d4e5f6a7b8c9d0e1 cafilename:ca.pem catype:7 serveraddress:10.0.0.5\r\n";
    // The text is stored as sent (lower-case, without the keyword): 33 + 18 + 9 + 23 + 2 = 85
    // characters, so the length bytes are 00 55.
    EXPECT_EQ(readFile("/data/configs/cloud_barcode"), std::string("\xAA\x00", 2) + char(text.size()) + text);
}

TEST_F(TextCommands4gTest, RefusedSetPropertyChangesNothing)
{
    putBarcode("serverport:7000\r");
    // A load result of 0 means the barcode text was accepted, so "before" is a record loaded with
    // port 7000.
    ASSERT_EQ(message_deal_4g::get_4G_property(), 0);
    // Like the setinfo file, every snapshot taken here must survive each refused case unchanged.
    putFile("/data/configs/cloud_setinfo", std::string("\xAA\x04\x00zz", 5));
    const std::string barcodeBefore = readFile("/data/configs/cloud_barcode");
    const auto before = g_4G_property.snapshot();
    const QString barcodeSetting = ConfigEngine::pInstance()->read_config_variant(ConfigItem::Barcode).toString();
    // The limit case: 29 × 9 + 17 = 278 characters after the keyword, over the 256 allowed.
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"unknown key after a known one", "setProperty serverport:9000 region:eu\r\n"},
        {"no line end: the value never ends", "setProperty serverport:9000"},
        {"no pair", "setProperty\r\n"},
        {"no keyword", "setPropertx serverport:9000\r\n"},
        {"longer than 256 characters", "setProperty " + repeat("catype:1 ", 29) + "serverport:9000\r\n"},
        // Values the fields cannot hold are refused, never wrapped.
        {"an octet above 255", "setProperty serveraddress:300.1.1.1\r\n"},
        {"a last octet above 255", "setProperty serverport:9000 serveraddress:10.0.0.256\r\n"},
        {"letters in the address", "setProperty serveraddress:10.0.x.5\r\n"},
        {"a port above 65535", "setProperty serverport:99999\r\n"},
        {"port 65536", "setProperty serveraddress:10.0.0.5 serverport:65536\r\n"},
        {"port 0", "setProperty serverport:0\r\n"},
        {"letters in the port", "setProperty serverport:9o00\r\n"},
        {"a device id with a letter past F", "setProperty deviceid:00a1b2c3d4e5f6a7b8c9d0eg\r\n"},
        // A device id fills its 12 bytes: 24 digits, no fewer.
        {"a device id of 23 digits", "setProperty deviceid:00a1b2c3d4e5f6a7b8c9d0e\r\n"},
        {"a device id of 2 digits", "setProperty serverport:9000 deviceid:0a\r\n"},
        {"an empty device id", "setProperty deviceid:\r\n"},
        // A server address is four octets of one to three digits, never
        // split into another address.
        {"a four-digit octet", "setProperty serveraddress:1234.1.1.1\r\n"},
        {"a four-digit octet of leading zeros", "setProperty serveraddress:0001.2.3.4\r\n"},
        {"a four-digit last octet", "setProperty serveraddress:1.2.3.0004\r\n"},
        {"five octets", "setProperty serveraddress:1.2.3.4.5\r\n"},
        {"a dot after the fourth octet", "setProperty serveraddress:1.2.3.4.\r\n"},
        {"three octets", "setProperty serveraddress:10.1.2\r\n"},
        {"one octet", "setProperty serveraddress:10\r\n"},
        {"an empty octet", "setProperty serveraddress:10..1.2\r\n"},
        {"an empty last octet", "setProperty serveraddress:10.0.1.\r\n"},
        {"an empty address", "setProperty serverport:9000 serveraddress:\r\n"},
    };
    // A refusal is all-or-nothing. Where a valid pair comes before the bad one (serverport:9000
    // then region:eu), the valid pair is not applied either.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replyTo(1, c.text), kInvalidSet);
        EXPECT_EQ(g_4G_property.snapshot(), before);
        EXPECT_EQ(readFile("/data/configs/cloud_barcode"), barcodeBefore);
        EXPECT_TRUE(exists("/data/configs/cloud_setinfo"));
        EXPECT_EQ(ConfigEngine::pInstance()->read_config_variant(ConfigItem::Barcode).toString(), barcodeSetting);
    }
}

TEST_F(TextCommands4gTest, SetPropertyTakesATextOf256Characters)
{
    // 26 pairs of 9 characters, then 22 characters: 256 with the line end.
    const std::string text = repeat("catype:1 ", 26) + "serverport:000009000\r\n";
    // 26 × 9 = 234, and "serverport:000009000\r\n" adds 22: exactly 256. Leading zeros in the port
    // are accepted.
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(replyTo(1, "setProperty " + text), "setProperty 200\r\n");
    EXPECT_EQ(port(), 9000);
    // A length of 256 is stored as the two bytes 01 00.
    EXPECT_EQ(readFile("/data/configs/cloud_barcode"), std::string("\xAA\x01\x00", 3) + text);
    // One more character is refused.
    EXPECT_EQ(replyTo(1, "setProperty " + repeat("catype:1 ", 26) + "serverport:0000009001\r\n"), kInvalidSet);
    EXPECT_EQ(port(), 9000);
}

TEST_F(TextCommands4gTest, SetPropertyTakesTheLargestValuesTheFieldsHold)
{
    // These are the largest values the fields hold: 255 per octet and 65535 for the port.
    EXPECT_EQ(replyTo(1, "setProperty serveraddress:255.255.255.255 serverport:65535\r\n"), "setProperty 200\r\n");
    auto p = g_4G_property.snapshot();
    EXPECT_EQ(Bytes(p.begin() + 68, p.begin() + 72), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(port(), 65535);
    EXPECT_EQ(replyTo(1, "setProperty serveraddress:0.0.0.1 serverport:1\r\n"), "setProperty 200\r\n");
    p = g_4G_property.snapshot();
    EXPECT_EQ(Bytes(p.begin() + 68, p.begin() + 72), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(port(), 1);
    // Upper- and lower-case hex digits mix freely. Each pair of digits becomes one byte, in order.
    EXPECT_EQ(replyTo(1, "setProperty deviceid:ABCDEFabcdef012345678901\r\n"), "setProperty 200\r\n");
    p = g_4G_property.snapshot();
    EXPECT_EQ(Bytes(p.begin() + 25, p.begin() + 37),
              (Bytes{0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0x01}));
}

TEST_F(TextCommands4gTest, SetPropertyTakesEveryFormOfAValueItsFieldHolds)
{
    const struct {
        std::string request;
        Bytes address;  // bytes 68..71 afterwards
        uint16_t port;  // bytes 126..127 afterwards
        Bytes id;       // bytes 25..36 afterwards
    } cases[] = {
        {"setProperty serveraddress:010.001.002.003\r\n", {10, 1, 2, 3}, 7000, Bytes(12, 0)},
        {"setProperty serveraddress:000.0.00.1 serverport:00080\r\n", {0, 0, 0, 1}, 80, Bytes(12, 0)},
        {"setProperty serveraddress:1.22.255.9\r\n", {1, 22, 255, 9}, 7000, Bytes(12, 0)},
        // A longer device id is read to its 24th digit.
        {"setProperty deviceid:0A0B0C0D0E0F101112131415FFFF\r\n", {0, 0, 0, 0}, 7000,
         {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        putBarcode("serverport:7000\r");
        // Clearing before the reload keeps one case's values from leaking into the next.
        g_4G_property.clear();
        ASSERT_EQ(message_deal_4g::get_4G_property(), 0);
        EXPECT_EQ(replyTo(1, c.request), "setProperty 200\r\n");
        const auto p = g_4G_property.snapshot();
        EXPECT_EQ(Bytes(p.begin() + 68, p.begin() + 72), c.address);
        EXPECT_EQ(port(), c.port);
        EXPECT_EQ(Bytes(p.begin() + 25, p.begin() + 37), c.id);
    }
}

// A new device id or server: the record is reloaded so that the device id's
// text and bytes agree, and the cloud link is asked to log in again.
class NewIdentityTest : public TextCommands4gTest {
protected:
    void SetUp() override
    {
        TextCommands4gTest::SetUp();
        wakes = 0;
        // The wake hook only counts its calls, so a test can tell whether setProperty asked the
        // cloud link to reconnect.
        CloudHooks::wake = [] { ++wakes; };
        // Starting identity: the changes in the cases below are measured against this id, address
        // and port.
        putBarcode("deviceid:00A1B2C3D4E5F6A7B8C9D0E1 serveraddress:127.0.0.1 serverport:9000\r");
        ASSERT_EQ(message_deal_4g::get_4G_property(), 0);
        // Reset after the load, so the assertions see only what the setProperty under test sets.
        g_rconfig_device_zavodezav = 0;
    }
    void TearDown() override
    {
        TextCommands4gTest::TearDown();
    }
    // The login frame the cloud link would send now.
    static cloudwire::Frame login()
    {
        // loginpack_event writes into a buffer of FRAME_CAPACITY bytes and returns the length
        // used. The frame is built from those first n bytes.
        std::vector<uint8_t> out(message_deal_cloud_4g::FRAME_CAPACITY);
        message_deal_cloud_4g handler;
        const int n = handler.loginpack_event(out.data());
        return cloudwire::Frame{Bytes(out.begin(), out.begin() + n)};
    }
    // A static member, so the lambda in SetUp can reach it without a capture.
    static inline int wakes = 0;
};

TEST_F(NewIdentityTest, ANewDeviceIdNamesTheSameIdInTheLoginHeaderAndBody)
{
    // The id in the request is lower-case; the login body is expected to carry it upper-case.
    EXPECT_EQ(replyTo(1, "setProperty deviceid:0a0b0c0d0e0f101112131415\r\n"), "setProperty 200\r\n");
    const cloudwire::Frame f = login();
    // The header carries the id as 12 bytes, and the body as 24 hex digits.
    EXPECT_EQ(f.id(), (cloudwire::Id{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
    EXPECT_NE(f.body().find("\"deviceid\":\"0A0B0C0D0E0F101112131415\""), std::string::npos) << f.body();
    // The flag and the wake count together mark that a new login was asked for.
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 1);
    EXPECT_GE(wakes, 1);
}

TEST_F(NewIdentityTest, OnlyANewIdentityOrServerAsksForANewLogin)
{
    // Writing back the same id, port or address, or changing only catype or cafilename, asks for
    // no login. A changed port, address or id does.
    const struct {
        const char *request;
        bool reconnect;
    } cases[] = {
        {"setProperty deviceid:00A1B2C3D4E5F6A7B8C9D0E1\r\n", false},
        {"setProperty serverport:9000 serveraddress:127.0.0.1 catype:1\r\n", false},
        {"setProperty cafilename:ca.pem\r\n", false},
        {"setProperty serverport:9001\r\n", true},
        {"setProperty serveraddress:127.0.0.2\r\n", true},
        {"setProperty deviceid:00A1B2C3D4E5F6A7B8C9D0E2\r\n", true},
        // Refused: nothing changes, nobody is asked.
        {"setProperty deviceid:0a0b0c0d0e0f101112131415 region:eu\r\n", false},
    };
    // State carries from case to case. The address change is judged against the record left by the
    // port 9001 case, for instance. Only the flag and the wake count are reset each time.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        g_rconfig_device_zavodezav = 0;
        wakes = 0;
        replyTo(1, c.request);
        EXPECT_EQ(g_rconfig_device_zavodezav.load(), c.reconnect ? 1 : 0);
        EXPECT_EQ(wakes > 0, c.reconnect);
        const cloudwire::Frame f = login();
        // After every case the login must agree with the record: the text id at bytes 0..23
        // appears in the body, and its hex decoding equals the 12 id bytes in the header.
        const auto p = g_4G_property.snapshot();
        const std::string text(reinterpret_cast<const char *>(p.data()), 24);
        EXPECT_NE(f.body().find("\"deviceid\":\"" + text + "\""), std::string::npos) << f.body();
        EXPECT_EQ(QByteArray::fromHex(QByteArray::fromStdString(text)),
                  QByteArray(reinterpret_cast<const char *>(f.id().data()), 12));
    }
}

class GetPropertyTest : public TextCommands4gTest {
protected:
    void SetUp() override
    {
        TextCommands4gTest::SetUp();
        // The CA file name is 28 characters and is followed by a blank before the line end.
        putBarcode("deviceid:00A1B2C3D4E5F6A7B8C9D0E1 serveraddress:10.0.0.5 serverport:9000 "
                   "cafilename:ABCDEFGHIJKLMNOPQRSTUVWXYZ12 \r");
        // The module's report: version 26 03 30 01, ICCID, IMSI, IMEI.
        std::string ram(57, '\0');
        // Layout of the 57-byte RAM image: 0xAA, 4 version bytes, a 20-digit ICCID, a 15-digit
        // IMSI and a 15-digit IMEI. That is 55 bytes, followed by two zero bytes.
        ram[0] = char(0xAA);
        ram.replace(1, 4, "\x26\x03\x30\x01");
        ram.replace(5, 20, "89860000000000000042");
        ram.replace(25, 15, "460001234567890");
        ram.replace(40, 15, "861234567890123");
        // The version bytes are reported as their hex digits, "26033001".
        g_4G_RAM.write(0, ram.data(), ram.size());
    }
};

// Names and the keyword match in any case, and the keyword may come after other text ("xx ").
// Known names without a value here (fingermark, msisdn) add nothing, while an unknown name refuses
// the whole request.
TEST_F(GetPropertyTest, NamedFieldsInOrder)
{
    const struct {
        std::string request, reply;
    } cases[] = {
        {"getProperty deviceid serverport\r\n",
         "getProperty 200 deviceID:00A1B2C3D4E5F6A7B8C9D0E1 serverPort:9000\r\n"},
        {"getProperty fingermark\r\n", "getProperty 200\r\n"},
        {"getProperty devicetype msisdn catype\r\n", "getProperty 200 deviceType:0x7652 caType:0\r\n"},
        {"xx GETPROPERTY ServerAddress CAFileName\r\n",
         "getProperty 200 serverAddress:10.0.0.5 caFileName:ABCDEFGHIJKLMNOPQRSTUVWXYZ12\r\n"},
        {"getProperty version iccid imsi imei\r\n",
         "getProperty 200 version:26033001 ICCID:89860000000000000042 IMSI:460001234567890 IMEI:861234567890123\r\n"},
        // Refused: two blanks (an empty name), an unknown name, no name, a
        // name still open at the line feed, no keyword.
        {"getProperty deviceid  serverport\r\n", kInvalidGet},
        {"getProperty region\r\n", kInvalidGet},
        {"getProperty\r\n", kInvalidGet},
        {"getProperty deviceid\n", kInvalidGet},
        {"getPropertx deviceid\r\n", kInvalidGet},
    };
    for (const auto &c : cases) {
        const Reply r = ask(2, c.request);
        EXPECT_EQ(r.text, c.reply) << c.request;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.sub, 2);
        // The same layout as the other sub-commands applies: the reply plus status, sub-command
        // and trailing byte.
        EXPECT_EQ(r.length, c.reply.size() + 3);
    }
}

TEST_F(GetPropertyTest, AReplyThatWouldPassTheBufferIsRefused)
{
    // Each deviceid adds 34 characters to the 15 of "getProperty 200"; with
    // the line end 14 of them make 493 characters, 15 would make 527.
    const std::string field = " deviceID:00A1B2C3D4E5F6A7B8C9D0E1";
    // There are 13 repeated names plus a final one, 14 in all, which gives 493 characters.
    EXPECT_EQ(replyTo(2, "getProperty " + repeat("deviceid ", 13) + "deviceid\r\n"),
              "getProperty 200" + repeat(field, 14) + "\r\n");
    EXPECT_EQ(replyTo(2, "getProperty " + repeat("deviceid ", 14) + "deviceid\r\n"), kInvalidGet);
    // 600 names run past the scan limit; the answer stays a refusal.
    const Reply many = ask(2, "getProperty " + repeat("deviceid ", 599) + "deviceid\r\n");
    EXPECT_EQ(many.text, kInvalidGet);
    EXPECT_EQ(many.length, kInvalidGet.size() + 3);
}

TEST_F(TextCommands4gTest, VerifyCA)
{
    const struct {
        std::string request, reply;
    } cases[] = {
        {"verifyCA catype:singleauth\r\n", kVerified},
        {"verifyCA catype:x verifystr:y\r\n", kVerified},
        {"verifyCA verifystr:y catype:x\r\n", kNotVerified},
        // singleauth ends the scan: what follows is not looked at.
        {"verifyCA catype:singleauth other:1\r\n", kVerified},
        {"verifyCA verifystr:y other:1\r\n", kNotVerified},
        {"VERIFYCA verifystr:" + std::string(199, 'v') + "\r\n", kVerified},
        {"verifyCA verifystr:y", kNotVerified},
        {"verifyCA\r\n", kNotVerified},
        {"checkCA catype:singleauth\r\n", kNotVerified},
    };
    for (const auto &c : cases) {
        // Sub-command 13 carries verifyCA; the reply's sub-command byte echoes it.
        const Reply r = ask(13, c.request);
        EXPECT_EQ(r.text, c.reply) << c.request;
        EXPECT_EQ(r.sub, 13);
    }
}

TEST_F(TextCommands4gTest, NoScanPastTheFrameOrTheScanLimit)
{
    // The frame ends inside a value: the bytes after it in the buffer (a
    // line end left by an earlier frame) are not read.
    ASSERT_EQ(replyTo(13, "verifyCA catype:singleauth\r\n"), kVerified);
    // The same request without its line end, so the value "singleauth" is still open when the
    // frame ends.
    const Bytes shorter = textRequest(13, "verifyCA catype:singleauth");
    Bytes a;
    // The buffer is filled with 0xEE and "\r\n" is placed just past the frame. The dispatcher is
    // given only the frame length, so a verified answer would mean it read past that length.
    buffer.assign(message_deal::FRAME_CAPACITY, 0xEE);
    const std::string tail = "\r\n";
    std::copy(shorter.begin(), shorter.end(), buffer.begin());
    std::copy(tail.begin(), tail.end(), buffer.begin() + long(shorter.size()));
    const uint32_t n = deal.message_group_deal(buffer.data(), uint32_t(shorter.size()), message_deal::LinkTcp);
    // The answer text starts at offset 12. Its length is n minus the status, sub-command and
    // trailing byte.
    EXPECT_EQ(std::string(buffer.begin() + 12, buffer.begin() + 12 + (n - 3)), kNotVerified);
    // Arguments are scanned for 2048 characters: a pair that ends within
    // them counts, one that ends after them does not.
    EXPECT_EQ(replyTo(13, "verifyCA " + repeat("catype:x ", 225) + "verifystr:y\r\n"), kVerified);
    EXPECT_EQ(replyTo(13, "verifyCA " + repeat("catype:x ", 227) + "verifystr:y\r\n"), kNotVerified);
}

} // namespace
