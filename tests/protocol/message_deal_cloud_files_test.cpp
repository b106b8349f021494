// Cloud-module files (0xC5-0xCC) and the module commands 0x8E and 0x8F: the
// stored formats, the transfer codes, the reconfiguration after a set-up and
// the online check.
#include "transfer_fixture.h"

#include "protocol/cloud_hooks.h"

#include <QDir>

namespace {

// Takes exactly the first four characters of n as the name field, so n must point at four or more
// bytes.
Bytes name(const char *n) { return Bytes(n, n + 4); }

// Builds the 0xCC start: four-byte name, total length as four little-endian bytes, then the mode
// byte. In these tests mode 1 opens an upload, while modes 0 and 2 only report on what is stored,
// with 64 when nothing is stored and 65 once a file exists.
Bytes sendStart(const char *n, uint32_t length, uint8_t mode)
{
    Bytes p = name(n);
    putLe(p, length, 4);
    p.push_back(mode);
    return withPayload(0xCC, p);
}
// Builds a 0xC5 piece: two-byte id, four-byte offset, two-byte length, then the data. Setting
// declared claims a length other than the bytes attached; for example, declared 6 with 3 bytes
// attached is answered 76.
Bytes sendData(uint16_t id, uint32_t offset, const Bytes &data, int declared = -1)
{
    Bytes p;
    putLe(p, id, 2);
    putLe(p, offset, 4);
    putLe(p, declared < 0 ? data.size() : size_t(declared), 2);
    p.insert(p.end(), data.begin(), data.end());
    return withPayload(0xC5, p);
}
// Id plus a four-byte total, used for the 0xC6 end of an upload and the 0xCA end of a download.
Bytes idAndLength(uint8_t cmd, uint16_t id, uint32_t length)
{
    Bytes p;
    putLe(p, id, 2);
    putLe(p, length, 4);
    return withPayload(cmd, p);
}
// Id alone, used by the cancels 0xC7 and 0xCB.
Bytes idOnly(uint8_t cmd, uint16_t id)
{
    Bytes p;
    putLe(p, id, 2);
    return withPayload(cmd, p);
}
// A 0xC8 download start carries only the four-byte name.
Bytes recvStart(const char *n) { return withPayload(0xC8, name(n)); }

// status, code, result, id
Bytes coded(uint8_t code, uint16_t id)
{
    // Status and result are 0 only for code 200 and 1 for any other code, and the id follows low
    // byte first, so coded(75, 102) is {1, 75, 1, 102, 0}.
    const uint8_t f = code == 200 ? 0 : 1;
    return Bytes{f, code, f, uint8_t(id), uint8_t(id >> 8)};
}

// Counters kept static so that the captureless hook lambdas can reach them; SetUp zeroes them
// before each test.
struct Hooks {
    static int reloads, wakes;
    static uint8_t online;
};
int Hooks::reloads = 0, Hooks::wakes = 0;
uint8_t Hooks::online = 0;

class CloudFilesTest : public TransferFixture {
protected:
    // The hooks are replaced after the base SetUp, so in every test reload counts and succeeds,
    // connected returns Hooks::online, and wake counts.
    void SetUp() override
    {
        TransferFixture::SetUp();
        Hooks::reloads = Hooks::wakes = 0;
        Hooks::online = 0;
        // The comma operator counts first and then returns true.
        CloudHooks::reload = [] { return ++Hooks::reloads, true; };
        CloudHooks::connected = [] { return Hooks::online; };
        CloudHooks::wake = [] { ++Hooks::wakes; };
    }
    // Reads a stored file under the fixture's root as raw bytes, so headers can be compared
    // exactly.
    Bytes file(const char *systemPath) const
    {
        const QByteArray b = root.read(systemPath);
        return Bytes(b.begin(), b.end());
    }
    // An upload of `data` as `n` in pieces of `piece`.
    void send(const char *n, uint16_t id, const Bytes &data, size_t piece)
    {
        // Start in mode 1, then send pieces in order at offsets 0, piece, 2*piece and so on, with
        // std::min shortening the last one, then end with the full total. For example, 100 bytes
        // in pieces of 60 go as 60 at 0 and 40 at 60. Every step must answer 200 with id.
        ASSERT_EQ(answerOf(sendStart(n, uint32_t(data.size()), 1)), coded(200, id));
        for (size_t at = 0; at < data.size(); at += piece) {
            const Bytes part(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + piece)));
            ASSERT_EQ(answerOf(sendData(id, uint32_t(at), part)), coded(200, id));
        }
        ASSERT_EQ(answerOf(idAndLength(0xC6, id, uint32_t(data.size()))), coded(200, id));
    }
};

TEST_F(CloudFilesTest, SetupOfTenBytesInTwoPiecesIsStoredAndReconfigures)
{
    // The barcode file and byte 56 of g_4G_RAM are preset so the test can see a finished set-up
    // delete the one and zero the other.
    writeFile("/data/configs/cloud_barcode", "old barcode record");
    g_4G_RAM.write(56, "\x05", 1);
    EXPECT_EQ(answerOf(sendStart("F004", 10, 1)), coded(200, 102));
    EXPECT_EQ(answerOf(sendData(102, 0, text("ABCDE"))), coded(200, 102));
    // Nothing is stored before the end.
    EXPECT_FALSE(exists("/data/configs/cloud_setinfo"));
    // A piece that skips ahead is refused and stores nothing.
    EXPECT_EQ(answerOf(sendData(102, 8, text("zz"))), coded(75, 102));
    // The piece at 5 still succeeds after the refusal, so the refused piece left the expected
    // offset at 5.
    EXPECT_EQ(answerOf(sendData(102, 5, text("FGHIJ"))), coded(200, 102));
    // The last piece alone raises nothing; the reconfiguration waits for the 0xC6 end.
    EXPECT_EQ(g_reconfig_4g.load(), 0);
    EXPECT_EQ(answerOf(idAndLength(0xC6, 102, 10)), coded(200, 102));
    // The stored form is 0xAA, then the two little-endian bytes 0x0C 0x00, then the ten data
    // bytes.
    EXPECT_EQ(file("/data/configs/cloud_setinfo"), (Bytes{0xAA, 0x0C, 0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
    EXPECT_FALSE(exists("/data/configs/cloud_barcode"));
    EXPECT_EQ(g_4G_RAM.at(56), 0);
    EXPECT_EQ(Hooks::reloads, 1);
    EXPECT_EQ(g_reconfig_4g.load(), 1);
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 1);
    EXPECT_GE(Hooks::wakes, 1);
}

TEST_F(CloudFilesTest, OnlyTheSetupRaisesTheReconfiguration)
{
    // The CA file (id 101, 100 bytes in pieces of 60 and 40) and the barcode (id 100) both finish
    // with 200 but leave the flags and the reload count at zero.
    send("F002", 101, Bytes(100, 0x33), 60);
    send("F001", 100, text("barcode"), 4);
    EXPECT_EQ(g_reconfig_4g.load(), 0);
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 0);
    EXPECT_EQ(Hooks::reloads, 0);
    // The barcode upload stores no file.
    EXPECT_FALSE(exists("/data/configs/cloud_setinfo"));
}

TEST_F(CloudFilesTest, UploadCodes)
{
    // Names such as F003 and G004 get 64 with id 0 instead of a kind's id.
    EXPECT_EQ(answerOf(sendStart("F003", 10, 1)), coded(64, 0));
    EXPECT_EQ(answerOf(sendStart("G004", 10, 1)), coded(64, 0));
    // Opens the transfer that every case below runs against. No case closes it, so each one meets
    // id 102, offset 0 and total 10.
    ASSERT_EQ(answerOf(sendStart("F004", 10, 1)), coded(200, 102));
    // The length checks come before the id check. A piece running past the total of 10, or a
    // declared length past the frame, gets 76 even with the wrong id. A wrong id gets 74 when the
    // offset fits and 75 when it does not. An early or mismatched end also gets 76. Each answer
    // echoes the request's id.
    const struct {
        const char *name;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"wrong id, would pass", sendData(101, 0, Bytes(11, 1)), coded(76, 101)},
        {"wrong id, offset right", sendData(101, 0, Bytes(2, 1)), coded(74, 101)},
        {"wrong id, offset wrong", sendData(101, 3, Bytes(2, 1)), coded(75, 101)},
        {"would pass", sendData(102, 0, Bytes(11, 1)), coded(76, 102)},
        {"piece past the frame", sendData(102, 0, Bytes(3, 1), 6), coded(76, 102)},
        {"end, wrong id", idAndLength(0xC6, 101, 10), coded(74, 101)},
        {"end, wrong id and total", idAndLength(0xC6, 101, 9), coded(76, 101)},
        {"end, other total", idAndLength(0xC6, 102, 9), coded(76, 102)},
        {"end before all arrived", idAndLength(0xC6, 102, 10), coded(76, 102)},
        {"cancel, wrong id", idOnly(0xC7, 101), coded(74, 101)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerOf(c.request), c.answer);
    }
    // None of the refused requests stored a file.
    EXPECT_FALSE(exists("/data/configs/cloud_setinfo"));
    // Cancelled: the id no longer matches and no length is left.
    EXPECT_EQ(answerOf(idOnly(0xC7, 102)), coded(200, 102));
    // After the cancel, a two-byte piece exceeds the zero length left and gets 76, while an empty
    // piece passes the length check and fails on the id with 74.
    EXPECT_EQ(answerOf(sendData(102, 0, Bytes(2, 1))), coded(76, 102));
    EXPECT_EQ(answerOf(sendData(102, 0, Bytes{})), coded(74, 102));
    // Too short for the fields: refused.
    EXPECT_EQ(answerOf(withPayload(0xC5, {102, 0, 0, 0, 0, 0, 1})), Bytes{1});
}

TEST_F(CloudFilesTest, StartReportsWhatIsStoredAndRefusesTooLargeFiles)
{
    // The limits differ by kind and mode. F002 allows 32768 in both modes. F004 allows 4096 when
    // asking but only 1024 for an upload. F001 allows 4096 in mode 0 yet takes 100000 in mode 1.
    const struct {
        const char *name;
        uint32_t length;
        uint8_t mode;
        uint8_t code;
        uint16_t id;
    } before[] = {
        {"F002", 100, 0, 64, 101},  {"F002", 32769, 0, 66, 101}, {"F004", 4096, 2, 64, 102},
        {"F004", 4097, 0, 66, 102}, {"F001", 4096, 0, 64, 100},  {"F001", 4097, 0, 66, 100},
        {"F002", 32769, 1, 66, 101}, {"F004", 4097, 1, 66, 102}, {"F002", 32768, 1, 200, 101},
        {"F001", 100000, 1, 200, 100},
        // A set-up is taken only as long as the cloud settings loader reads
        // it (1024 bytes); asking what is stored keeps the wider bound.
        {"F004", 1024, 1, 200, 102}, {"F004", 1025, 1, 66, 102}, {"F004", 2000, 1, 66, 102},
        {"F004", 2000, 0, 64, 102},
    };
    // The rows run in sequence, and a later start is still answered on its own terms after an
    // earlier mode 1 start.
    for (const auto &c : before) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.length) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(answerOf(sendStart(c.name, c.length, c.mode)), coded(c.code, c.id));
    }
    writeFile("/data/configs/cloud_cafile", "x");
    writeFile("/data/configs/cloud_setinfo", "y");
    // With files stored, mode 0 answers 65 even for 99999, which would otherwise be 66, so the
    // stored-file report comes before the size limit.
    EXPECT_EQ(answerOf(sendStart("F002", 99999, 0)), coded(65, 101));
    EXPECT_EQ(answerOf(sendStart("F004", 99999, 0)), coded(65, 102));
}

TEST_F(CloudFilesTest, AStartRefusedAsTooLargeTakesNoPieceAndStoresNothing)
{
    // The files a good set-up upload would replace or delete stay as they are.
    writeFile("/data/configs/cloud_barcode", "kept barcode record");
    const struct {
        const char *name;
        uint32_t length;
        uint8_t mode;
        uint16_t id;
        const char *target;
    } cases[] = {
        {"F004", 5000, 1, 102, "/data/configs/cloud_setinfo"},
        {"F004", 4097, 1, 102, "/data/configs/cloud_setinfo"},
        {"F004", 2000, 1, 102, "/data/configs/cloud_setinfo"},
        {"F004", 1025, 1, 102, "/data/configs/cloud_setinfo"},
        {"F004", 4097, 0, 102, "/data/configs/cloud_setinfo"},
        {"F002", 32769, 1, 101, "/data/configs/cloud_cafile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.length) + " mode " + std::to_string(c.mode));
        // A good start before it: the refused one replaces it too.
        ASSERT_EQ(answerOf(sendStart(c.name, 10, 1)), coded(200, c.id));
        ASSERT_EQ(answerOf(sendStart(c.name, c.length, c.mode)), coded(66, c.id));
        // Every piece and the end are refused: no transfer is open.
        for (uint32_t at = 0; at < c.length; at += 1000) {
            const Bytes part(std::min<uint32_t>(1000, c.length - at), 0x41);
            const Bytes a = answerOf(sendData(c.id, at, part));
            // Only the failure status and a non-200 code are checked, because the exact code may
            // differ from piece to piece.
            ASSERT_EQ(a.size(), 5u);
            EXPECT_EQ(a[0], 1) << "piece at " << at;
            EXPECT_NE(a[1], 200) << "piece at " << at;
        }
        const Bytes end = answerOf(idAndLength(0xC6, c.id, c.length));
        ASSERT_EQ(end.size(), 5u);
        EXPECT_EQ(end[0], 1);
        EXPECT_NE(end[1], 200);
        EXPECT_FALSE(exists(c.target));
    }
    EXPECT_EQ(root.read("/data/configs/cloud_barcode"), QByteArray("kept barcode record"));
    EXPECT_EQ(g_reconfig_4g.load(), 0);
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 0);
    EXPECT_EQ(Hooks::reloads, 0);
}

TEST_F(CloudFilesTest, BarcodeStartSetsTheBarcodeToABlank)
{
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::Barcode, QStringLiteral("ABC123"));
    g_str_barcode = QStringLiteral("ABC123");
    // A mode 1 barcode start, even of length 0, succeeds and blanks both the global and the stored
    // item to a single space.
    EXPECT_EQ(answerOf(sendStart("F001", 0, 1)), coded(200, 100));
    EXPECT_EQ(g_str_barcode, QStringLiteral(" "));
    EXPECT_EQ(ConfigEngine::pInstance()->read_config_variant(ConfigItem::Barcode).toString(), QStringLiteral(" "));
}

TEST_F(CloudFilesTest, CaFileIsStoredAndDownloadedIn768BytePieces)
{
    // Byte i is i*13 truncated to 8 bits (byte 20 is 260 mod 256 = 4), so misplaced pieces would
    // show.
    Bytes ca(2000);
    for (size_t i = 0; i < ca.size(); ++i)
        ca[i] = uint8_t(i * 13);
    send("F002", 101, ca, 1000);
    // The stored CA file is 0xAA, id 101 in two bytes, 2000 as four little-endian bytes (0xD0 0x07
    // = 2000), then the data.
    Bytes expectFile{0xAA, 101, 0, 0xD0, 0x07, 0, 0};
    expectFile.insert(expectFile.end(), ca.begin(), ca.end());
    EXPECT_EQ(file("/data/configs/cloud_cafile"), expectFile);

    // The download start answers coded(200, 101) followed by the four-byte length 2000.
    EXPECT_EQ(answerOf(recvStart("F002")), (Bytes{0, 200, 0, 101, 0, 0xD0, 0x07, 0, 0}));
    Bytes got;
    const struct {
        uint32_t piece, position;
    } pieces[] = {{768, 768}, {768, 1536}, {464, 2000}, {0, 2000}};
    uint32_t offset = 0;
    for (const auto &p : pieces) {
        SCOPED_TRACE(p.position);
        Bytes req;
        putLe(req, 101, 2);
        putLe(req, offset, 4);
        const Bytes a = answerOf(withPayload(0xC9, req));
        // The answer is the 5-byte coded head, a four-byte position after the piece, a two-byte
        // piece length, then the data, hence 11 + piece.
        ASSERT_EQ(a.size(), 11u + p.piece);
        EXPECT_EQ(Bytes(a.begin(), a.begin() + 5), coded(200, 101));
        EXPECT_EQ(uint32_t(a[5] | a[6] << 8 | a[7] << 16 | a[8] << 24), p.position);
        EXPECT_EQ(uint32_t(a[9] | a[10] << 8), p.piece);
        got.insert(got.end(), a.begin() + 11, a.end());
        // Each request starts where the previous answer said the position now is.
        offset = p.position;
    }
    EXPECT_EQ(got, ca);
    // A piece at a position other than the current one.
    Bytes req;
    putLe(req, 101, 2);
    putLe(req, 5, 4);
    // A position other than the current one gets 75, with zeros where the position and length
    // would be.
    EXPECT_EQ(answerOf(withPayload(0xC9, req)), (Bytes{1, 75, 1, 101, 0, 0, 0, 0, 0, 0, 0}));
    // Totals are checked before ids: 1999 gets 77, and a wrong id with a wrong total also gets 77,
    // but a wrong id with the right total 2000 gets 44.
    EXPECT_EQ(answerOf(idAndLength(0xCA, 101, 1999)), coded(77, 101));
    EXPECT_EQ(answerOf(idAndLength(0xCA, 102, 2000)), coded(44, 102));
    EXPECT_EQ(answerOf(idAndLength(0xCA, 102, 1)), coded(77, 102));
    EXPECT_EQ(answerOf(idAndLength(0xCA, 101, 2000)), coded(200, 101));
    // The cancel needs the right id: 102 gets 74, 101 gets 200.
    EXPECT_EQ(answerOf(idOnly(0xCB, 102)), coded(74, 102));
    EXPECT_EQ(answerOf(idOnly(0xCB, 101)), coded(200, 101));
}

TEST_F(CloudFilesTest, DownloadsOfTheOtherKinds)
{
    // Nothing stored: refused with the kind's id; an unknown name without.
    EXPECT_EQ(answerOf(recvStart("F002")), (Bytes{1, 78, 1, 101, 0, 0, 0, 0, 0}));
    EXPECT_EQ(answerOf(recvStart("F004")), (Bytes{1, 78, 1, 102, 0, 0, 0, 0, 0}));
    // With no matching kind, the refusal 78 carries id 0.
    EXPECT_EQ(answerOf(recvStart("F003")), (Bytes{1, 78, 1, 0, 0, 0, 0, 0, 0}));
    // The set-up comes back as it was sent.
    send("F004", 102, text("0123456789"), 4);
    // The length reported is the 10 data bytes, not the stored header.
    EXPECT_EQ(answerOf(recvStart("F004")), (Bytes{0, 200, 0, 102, 0, 10, 0, 0, 0}));
    Bytes req;
    putLe(req, 102, 2);
    putLe(req, 0, 4);
    const Bytes a = answerOf(withPayload(0xC9, req));
    // The 11 header bytes plus the 10 data bytes.
    ASSERT_EQ(a.size(), 21u);
    EXPECT_EQ(Bytes(a.begin() + 11, a.end()), text("0123456789"));
    // The barcode download carries nothing.
    EXPECT_EQ(answerOf(recvStart("F001")), (Bytes{0, 200, 0, 100, 0, 0, 0, 0, 0}));
    Bytes b;
    putLe(b, 100, 2);
    putLe(b, 0, 4);
    // The barcode piece is empty and its position stays 0.
    EXPECT_EQ(answerOf(withPayload(0xC9, b)), (Bytes{0, 200, 0, 100, 0, 0, 0, 0, 0, 0, 0}));
    // A CA file that is raw certificate bytes is served whole.
    writeFile("/data/configs/cloud_cafile", "-----BEGIN");
    EXPECT_EQ(answerOf(recvStart("F002")), (Bytes{0, 200, 0, 101, 0, 10, 0, 0, 0}));
}

TEST_F(CloudFilesTest, AnUnwritableSetupAnswersFailureAndRaisesNothing)
{
    // A directory in place of the file makes the final write fail.
    QDir().mkpath(QString::fromStdString(root.file("/data/configs/cloud_setinfo")));
    ASSERT_EQ(answerOf(sendStart("F004", 3, 1)), coded(200, 102));
    ASSERT_EQ(answerOf(sendData(102, 0, text("abc"))), coded(200, 102));
    const Bytes a = answerOf(idAndLength(0xC6, 102, 3));
    ASSERT_EQ(a.size(), 5u);
    // The end reports failure in the status byte, and no reconfiguration, reload or flag follows
    // it.
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(g_reconfig_4g.load(), 0);
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 0);
    EXPECT_EQ(Hooks::reloads, 0);
}

TEST_F(CloudFilesTest, ModuleInformationAndOnlineCheck)
{
    // Bytes run 1 to 255 and wrap to 0, with byte 0 replaced by 0xAA, so the copy can be checked
    // byte by byte.
    Bytes mirror(256);
    for (size_t i = 0; i < mirror.size(); ++i)
        mirror[i] = uint8_t(i + 1);
    mirror[0] = 0xAA;
    g_4G_RAM.write(0, mirror.data(), mirror.size());
    Bytes expect{0, 1};
    // 0x8E with 1 answers 0, 1, the first 56 bytes of g_4G_RAM, then two zero bytes. With 0 it
    // answers the single byte 1.
    expect.insert(expect.end(), mirror.begin(), mirror.begin() + 56);
    expect.push_back(0);
    expect.push_back(0);
    EXPECT_EQ(answerOf(withPayload(0x8E, {1})), expect);
    EXPECT_EQ(answerOf(withPayload(0x8E, {0})), Bytes{1});

    // In these cases, 0xAA at offset 0 with a non-zero link byte at 56 gives kind 1 and that link
    // value. Otherwise kind 2 is answered with the connected value, and the status is 1 when that
    // value is 0.
    const struct {
        uint8_t marker, link, connected;
        Bytes answer;
    } cases[] = {
        {0xAA, 3, 1, {0, 1, 3}}, // the 4G module first, even with the cloud client up
        {0xAA, 0, 1, {0, 2, 1}},
        {0x00, 3, 1, {0, 2, 1}},
        {0x00, 3, 0, {1, 2, 0}},
        {0xAA, 0, 0, {1, 2, 0}},
    };
    for (const auto &c : cases) {
        g_4G_RAM.write(0, &c.marker, 1);
        g_4G_RAM.write(56, &c.link, 1);
        Hooks::online = c.connected;
        EXPECT_EQ(answerOf(header(0x8F)), c.answer) << int(c.marker) << " " << int(c.link) << " " << int(c.connected);
    }
}

} // namespace
