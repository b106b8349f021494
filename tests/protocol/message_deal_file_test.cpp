// 0xC0 file transfer: targets by tag, digests, the boot logo and kernel
// partitions, downloads, names from outside, bounds, two links at once, and
// the deletion of the receiving-card files.
#include "transfer_fixture.h"

#include "core/global.h"
#include "fpga/fpga_manage.h"
#include "fpga/rcv_recovery_file.h"
#include "platform/mtd.h"
#include "protocol/boot_logo.h"

#include <QDir>
#include <QFile>

namespace {

// Adds two helpers to the transfer fixture: one reads a slice of a node under the fixture's root,
// the other builds byte patterns that differ by seed, so each upload's content can be told apart.
class FileTransferTest : public TransferFixture {
protected:
    // Returns the n bytes at offset from, or an empty vector when the node is shorter than from +
    // n. A size assertion on the result therefore fails instead of comparing a partial image.
    Bytes partition(const std::string &node, size_t from, size_t n)
    {
        const QByteArray all = root.read(node);
        if (all.size() < qint64(from + n))
            return {};
        return Bytes(all.begin() + long(from), all.begin() + long(from + n));
    }
    // Byte i is seed + 7 * i, cut to 8 bits. For seed 3 the bytes are 3, 10, 17, and so on. Byte
    // 37 is 3 + 259 = 262, which wraps to 6.
    static Bytes repeat(size_t n, uint8_t seed)
    {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = uint8_t(seed + i * 7);
        return b;
    }
};

// Each tag, with its check byte, uploads 2500 bytes and must answer 0 3 0 with the stored file
// equal to the content. MO0a and MO0A share one target, so the second upload must overwrite the
// first.
TEST_F(FileTransferTest, UploadsLandInTheirTargets)
{
    const struct {
        const char *tag;
        uint8_t check;
        const char *path;
    } cases[] = {
        {"ALIS", 0, "/data/configs/alias.json"},
        {"OSDS", 0, "/data/configs/omenu.json"},
        {"MO10", 0, "/data/modes/MO10.json"},
        {"MO0a", 0, "/data/modes/MO0a.json"},
        {"MO0A", 0, "/data/modes/MO0a.json"},
        {"MO01", 0, "/data/modes/MO01.json"},
        {"JXFX", 9, "/data/rcvrecovery/JXFX"},
        {"JXFR", 13, "/data/smartmapping/JXFR"},
        {"FMCU", 0, "/data/app/zuvK48N2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        // The seed is the tag's fourth character: 'a' (97) for MO0a and 'A' (65) for MO0A. The
        // second write to MO0a.json is therefore distinguishable from the first.
        const Bytes content = repeat(2500, uint8_t(c.tag[3]));
        EXPECT_EQ(upload(c.tag, content, c.check), (Bytes{0, 3, 0}));
        const QByteArray stored = root.read(c.path);
        EXPECT_EQ(Bytes(stored.begin(), stored.end()), content);
    }
}

// Refused tags include the check bytes of JXFX and JXFR swapped, MO numbers out of the accepted
// set, and lower case. Each start answers 1 1 2. The block and a correct digest still answer 0 3
// 0, yet neither the earlier accepted ALIS target nor any refused target changes.
TEST_F(FileTransferTest, RefusedStartsStoreNothingAnywhere)
{
    // Known old content, so an overwrite through the earlier accepted ALIS start would show at
    // every pass.
    writeFile("/data/configs/alias.json", "old names");
    // A start that was accepted before must not lend its target to a refused one.
    EXPECT_EQ(answerOf(start("ALIS", 3)), (Bytes{0, 1, 0}));
    const struct {
        const char *tag;
        uint8_t check;
    } refused[] = {{"MO11", 0}, {"MO00", 0}, {"MOzz", 0}, {"JXFX", 13}, {"JXFR", 9}, {"XXXX", 0}, {"alis", 0}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.tag);
        const Bytes content = text("not for anyone");
        EXPECT_EQ(answerOf(start(r.tag, uint32_t(content.size()), r.check)), (Bytes{1, 1, 2}));
        answerOf(block(0, content));
        EXPECT_EQ(answerOf(end(md5(content))), (Bytes{0, 3, 0}));
        EXPECT_EQ(root.read("/data/configs/alias.json"), QByteArray("old names"));
        EXPECT_FALSE(exists("/data/modes/MO11.json"));
        EXPECT_FALSE(exists("/data/modes/MO00.json"));
        EXPECT_FALSE(exists("/data/rcvrecovery/JXFX"));
        EXPECT_FALSE(exists("/data/smartmapping/JXFR"));
    }
}

// A wrong digest answers 0 3 1 and leaves the old file. The digest is taken over blocks in the
// order they arrive, not by offset. Only the name-file upload emits sig_update_para.
TEST_F(FileTransferTest, WrongDigestKeepsTheOldFileAndAliasSuccessIsAnnounced)
{
    // The spy records every sig_update_para emission from the model. at(0).at(0) below is the
    // first argument of the first emission.
    QSignalSpy events(model.get(), &ZuvRamPara::sig_update_para);
    writeFile("/data/configs/omenu.json", "{\"old\": 1}");
    const Bytes content = text("{\"new\": 2}");
    EXPECT_EQ(answerOf(start("OSDS", uint32_t(content.size()))), (Bytes{0, 1, 0}));
    EXPECT_EQ(answerOf(block(0, content)), (Bytes{0, 2}));
    Bytes wrong = md5(content);
    // Flipping the lowest bit of the last byte makes the digest differ by a single bit.
    wrong[15] ^= 1;
    EXPECT_EQ(answerOf(end(wrong)), (Bytes{0, 3, 1}));
    EXPECT_EQ(root.read("/data/configs/omenu.json"), QByteArray("{\"old\": 1}"));
    // The digest covers the blocks in arrival order.
    EXPECT_EQ(answerOf(start("OSDS", 4)), (Bytes{0, 1, 0}));
    // The block for offset 2 arrives first, so the file is "abcd" by offset but the digest must be
    // md5 of "cdab".
    answerOf(block(2, text("cd")));
    answerOf(block(0, text("ab")));
    EXPECT_EQ(answerOf(end(md5(text("abcd")))), (Bytes{0, 3, 1}));
    // The same transfer is ended a second time after the failed end. This succeeds, so a failed
    // end keeps the received blocks and the open start.
    EXPECT_EQ(answerOf(end(md5(text("cdab")))), (Bytes{0, 3, 0}));
    EXPECT_EQ(root.read("/data/configs/omenu.json"), QByteArray("abcd"));
    EXPECT_EQ(events.count(), 0) << "only the name file announces its upload";
    // The name file: event 103 once stored.
    EXPECT_EQ(upload("ALIS", text("{\"namelist\": {}}")), (Bytes{0, 3, 0}));
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0).at(0).toInt(), 103);
}

// The FBOT start with check byte 9 answers nothing at all, while its block and end answer like any
// other upload.
TEST_F(FileTransferTest, BootDigestCheckAnswersOnlyItsEnd)
{
    EXPECT_EQ(answerOf(start("FBOT", 9)), Bytes{});
    EXPECT_EQ(answerOf(block(0, text("boot"))), (Bytes{0, 2}));
    EXPECT_EQ(answerOf(end(md5(text("boot")))), (Bytes{0, 3, 0}));
}

// The picture is written behind a fixed header in mtd8. Its size is rounded up to a multiple of 4:
// (1001 + 3) & ~3 = 1004 = 0x3EC, stored as EC 03 00 00 at offset 360. The picture starts at 372.
TEST_F(FileTransferTest, LogoIsStoredBehindItsHeaderInAWholeImage)
{
    const Bytes picture = repeat(1001, 3);
    EXPECT_EQ(upload("LOGO", picture), (Bytes{0, 3, 0}));
    const Bytes image = partition("/dev/mtd8", 0, 0x80000);
    ASSERT_EQ(image.size(), 0x80000u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 5), text("SSTAR"));
    EXPECT_EQ(Bytes(image.begin() + 12, image.begin() + 16), text("DISP"));
    EXPECT_EQ(Bytes(image.begin() + 72, image.begin() + 82), text("LMT050_NAD"));
    EXPECT_EQ(Bytes(image.begin() + 328, image.begin() + 332), text("LOGO"));
    // 1001 rounded up to 1004, little-endian at 360; the fixed bytes after it.
    EXPECT_EQ(Bytes(image.begin() + 360, image.begin() + 372), (Bytes{0xEC, 0x03, 0, 0, 0x2C, 0, 0, 0, 1, 0, 0, 0}));
    // 372 + 1001 = 1373, so the picture fills exactly up to the zero padding checked next.
    EXPECT_EQ(Bytes(image.begin() + 372, image.begin() + 1373), picture);
    // Zeros up to the image size; the rest of the partition not written.
    EXPECT_TRUE(std::all_of(image.begin() + 1373, image.begin() + 0x60000, [](uint8_t b) { return b == 0; }));
    // Bytes from 0x60000 to the end of the 0x80000 read keep 0xFF, so only the first 0x60000 bytes
    // of the partition are written.
    EXPECT_TRUE(std::all_of(image.begin() + 0x60000, image.end(), [](uint8_t b) { return b == 0xFF; }));
    // A picture larger than the image holds is refused at its start.
    EXPECT_EQ(answerOf(start("LOGO", BootLogo::kMaxPicture + 1)), (Bytes{1, 1, 2}));
    // kMaxPicture is the largest accepted start length; one more is refused with 1 1 2.
    EXPECT_EQ(answerOf(start("LOGO", BootLogo::kMaxPicture)), (Bytes{0, 1, 0}));
}

// A kernel upload fills 0x500000 bytes of mtd10: the kernel, then zeros. The bytes after that stay
// 0xFF. The upload sets g_update_flag to 1, and a start above 0x500000 is refused.
TEST_F(FileTransferTest, KernelImageIsAlwaysTheWholePartitionAreaAndShowsTheUpgradeScreen)
{
    // The counter is static so the lambda can use it without a capture. A true call adds 1 and a
    // false call subtracts 100, so a final 1 means exactly one show and no hide.
    static int shown;
    shown = 0;
    message_deal::upgrade_display = [](bool on) { shown += on ? 1 : -100; };
    const Bytes kernel = repeat(3000, 9);
    EXPECT_EQ(upload("FKRN", kernel), (Bytes{0, 3, 0}));
    // The hook is cleared right after the upload so no later code calls into this lambda.
    message_deal::upgrade_display = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(g_update_flag.load(), 1);
    const Bytes image = partition("/dev/mtd10", 0, 0x600000);
    ASSERT_EQ(image.size(), 0x600000u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 3000), kernel);
    EXPECT_TRUE(std::all_of(image.begin() + 3000, image.begin() + 0x500000, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(image.begin() + 0x500000, image.end(), [](uint8_t b) { return b == 0xFF; }));
    // The partition's erase and write covered exactly 0x500000 bytes.
    uint64_t erased = 0, written = 0;
    // Lengths are summed over every erase and write request recorded by platform::Mtd. The checks
    // below are lower bounds, not exact totals.
    for (const auto &r : platform::Mtd::requests()) {
        if (r.kind == platform::Mtd::Request::Erase)
            erased += r.length;
        if (r.kind == platform::Mtd::Request::Write)
            written += r.length;
    }
    EXPECT_GE(erased, 0x500000u);
    EXPECT_GE(written, 0x500000u);
    EXPECT_EQ(answerOf(start("FKRN", 0x500001)), (Bytes{1, 1, 2}));
}

// Both targets fail after the whole upload, but with different status bytes. The name file answers
// 0 3 1, while the FMCU target answers 1 3 1.
TEST_F(FileTransferTest, AnUnwritableTargetAnswersFailure)
{
    // The folder of the name file is replaced by a file: nothing can be put there.
    QDir(QString::fromStdString(root.file("/data/modes"))).removeRecursively();
    writeFile("/data/modes", "not a folder");
    EXPECT_EQ(upload("MO03", text("caption")), (Bytes{0, 3, 1}));
    QDir(QString::fromStdString(root.file("/data/app"))).removeRecursively();
    writeFile("/data/app", "not a folder");
    EXPECT_EQ(upload("FMCU", text("program")), (Bytes{1, 3, 1}));
}

// A download start answers found = 1 and the size in four little-endian bytes: 3000 = 0x0BB8,
// giving B8 0B 00 00. Blocks carry 0 5 and the data, and the end carries 0 6 and the MD5 of the
// data.
TEST_F(FileTransferTest, DownloadsAnswerSizeBlocksAndTheirDigest)
{
    const Bytes names = repeat(3000, 1);
    writeFile("/data/configs/alias.json", std::string(names.begin(), names.end()));
    writeFile("/data/smartmapping/hall.jxfile", "scan");
    writeFile("/data/modes/MO0c.json", "twelve");
    EXPECT_EQ(answerOf(readStart("ALIS")), (Bytes{0, 4, 1, 0xB8, 0x0B, 0, 0}));
    Bytes got;
    // Offsets 0, 1024 and 2048 are requested. The last asks for 1024 bytes but must carry only the
    // 952 that remain, or the joined data would not equal names.
    for (uint32_t at = 0; at < 3000; at += 1024) {
        const Bytes a = answerOf(readBlock(at, 1024));
        ASSERT_GE(a.size(), 2u);
        EXPECT_EQ(Bytes(a.begin(), a.begin() + 2), (Bytes{0, 5}));
        got.insert(got.end(), a.begin() + 2, a.end());
    }
    EXPECT_EQ(got, names);
    Bytes digest{0, 6};
    const Bytes sum = md5(names);
    digest.insert(digest.end(), sum.begin(), sum.end());
    EXPECT_EQ(answerOf(readEnd()), digest);
    // Closed: the end and blocks find no file.
    EXPECT_EQ(answerOf(readEnd()), (Bytes{0, 6, 0}));
    EXPECT_EQ(answerOf(readBlock(0, 4)), (Bytes{0, 5, 0}));

    // Defined reads take a name and a type. hall.jxfile with type 13 finds the four-byte file and
    // answers sub-command 8. The same name with type 9, or with dot segments, answers found = 0.
    const struct {
        Bytes request;
        Bytes answer;
    } starts[] = {
        {readStart("MO0c"), {0, 4, 1, 6, 0, 0, 0}},
        {readStart("MO0d"), {0, 4, 0, 0, 0, 0, 0}},
        {readStart("MO11"), {0, 4, 0, 0, 0, 0, 0}},
        {readStart("JXFR"), {0, 4, 0, 0, 0, 0, 0}},
        {definedRead("ALIS", 5), {0, 4, 1, 0xB8, 0x0B, 0, 0}},
        {definedRead("MO0c", 7), {0, 4, 1, 6, 0, 0, 0}},
        {definedRead("hall.jxfile", 13), {0, 8, 1, 4, 0, 0, 0}},
        {definedRead("hall.jxfile", 9), {0, 8, 0, 0, 0, 0, 0}},
        {definedRead("../smartmapping/hall.jxfile", 9), {0, 4, 0, 0, 0, 0, 0}},
        {definedRead("..", 13), {0, 4, 0, 0, 0, 0, 0}},
        {definedRead("ALIS", 8), {0, 4, 0, 0, 0, 0, 0}},
    };
    for (const auto &s : starts)
        EXPECT_EQ(answerOf(s.request), s.answer);
    // A name running past the frame is refused.
    Bytes cut = definedRead("hall.jxfile", 13);
    cut.resize(cut.size() - 3);
    EXPECT_EQ(answerOf(cut), (Bytes{1, 8, 0, 0, 0, 0, 0}));
}

// Only a plain name with type 13 or 9 lands, in smartmapping or rcvrecovery. Separators, dot
// names, control bytes, an embedded NUL, an empty name, 256 characters and type 5 are refused at
// the start with 1 7 2.
TEST_F(FileTransferTest, DefinedUploadNamesStayInTheirFolder)
{
    const struct {
        std::string name;
        uint8_t type;
        const char *path; // null: refused
    } cases[] = {
        {"hall 1.jxfile", 13, "/data/smartmapping/hall 1.jxfile"},
        {"rec", 9, "/data/rcvrecovery/rec"},
        {"../x", 13, nullptr},
        {"a/b", 9, nullptr},
        {"a\\b", 9, nullptr},
        {"..", 9, nullptr},
        {".", 13, nullptr},
        {std::string("x\x01y"), 13, nullptr},
        {std::string("x\0y", 3), 13, nullptr},
        {"", 13, nullptr},
        {std::string(256, 'n'), 13, nullptr},
        {"names", 5, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes content = text("card data of " + c.name);
        const Bytes startAnswer = answerOf(definedStart(c.name, c.type, uint32_t(content.size())));
        answerOf(block(0, content));
        const Bytes endAnswer = answerOf(end(md5(content)));
        if (c.path) {
            EXPECT_EQ(startAnswer, (Bytes{0, 7, 0}));
            EXPECT_EQ(endAnswer, (Bytes{0, 3, 0}));
            const QByteArray stored = root.read(c.path);
            EXPECT_EQ(Bytes(stored.begin(), stored.end()), content);
        } else {
            EXPECT_EQ(startAnswer, (Bytes{1, 7, 2}));
        }
    }
    EXPECT_FALSE(exists("/data/x"));
    EXPECT_FALSE(exists("/data/rcvrecovery/a/b"));
    // Exactly one file in each folder, so no refused name reached either folder under another
    // name.
    EXPECT_EQ(QDir(QString::fromStdString(root.file("/data/smartmapping"))).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QDir(QString::fromStdString(root.file("/data/rcvrecovery"))).entryList(QDir::Files).size(), 1);
    // A name past the frame's end is refused.
    Bytes cut = definedStart("long name", 13, 4);
    cut.resize(cut.size() - 2);
    EXPECT_EQ(answerOf(cut), (Bytes{1, 7, 2}));
}

// A block must end within kBufferSize. Offset buf - 8 with 8 bytes ends exactly at the limit and
// is accepted, while buf - 4 runs 4 bytes over.
TEST_F(FileTransferTest, BlocksOutsideTheBufferOrPastTheFrameAreRefused)
{
    const uint32_t buf = ZuvFileDeal::kBufferSize;
    EXPECT_EQ(answerOf(start("JXFR", 16, 13)), (Bytes{0, 1, 0}));
    EXPECT_EQ(answerOf(block(buf - 4, Bytes(8, 1))), (Bytes{1, 2}));
    // 0xFFFFFFF0 + 32 wraps to 0x10 in 32 bits. The refusal shows the bound does not pass through
    // that wrapped sum.
    EXPECT_EQ(answerOf(block(0xFFFFFFF0u, Bytes(32, 1))), (Bytes{1, 2}));
    EXPECT_EQ(answerOf(block(buf - 8, Bytes(8, 1))), (Bytes{0, 2}));
    // Announced 10 bytes, 5 in the frame.
    EXPECT_EQ(answerOf(block(0, Bytes(5, 1), 10)), (Bytes{1, 2}));
    // The logo lies 372 bytes into the buffer.
    EXPECT_EQ(answerOf(start("LOGO", 16)), (Bytes{0, 1, 0}));
    // For the logo the limit is buf - 372. buf - 376 + 8 = buf - 368 is past it, and buf - 380 + 8
    // = buf - 372 fits exactly.
    EXPECT_EQ(answerOf(block(buf - 372 - 4, Bytes(8, 1))), (Bytes{1, 2}));
    EXPECT_EQ(answerOf(block(buf - 372 - 8, Bytes(8, 1))), (Bytes{0, 2}));
    // Announced lengths beyond the buffer or the target.
    EXPECT_EQ(answerOf(start("JXFR", buf + 1, 13)), (Bytes{1, 1, 2}));
    // Besides the buffer, targets have their own caps: ALIS refuses 0x60001, MO01 refuses
    // 0x400001, and a defined start refuses buf + 1 with 1 7 2.
    EXPECT_EQ(answerOf(start("ALIS", 0x60001)), (Bytes{1, 1, 2}));
    EXPECT_EQ(answerOf(start("MO01", 0x400001)), (Bytes{1, 1, 2}));
    EXPECT_EQ(answerOf(definedStart("big", 13, buf + 1)), (Bytes{1, 7, 2}));
    // Requests too short for their fields: status 1 and the sub-command.
    const struct {
        Bytes request;
        Bytes answer;
    } shortOnes[] = {
        {withPayload(0xC0, {1, 0, 0, 'A', 'L', 'I', 'S', 0, 1, 0, 0}), {1, 1}},
        {withPayload(0xC0, {2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}), {1, 2}},
        {withPayload(0xC0, {3, 0, 0, 0, 0, 1, 2}), {1, 3}},
        {withPayload(0xC0, {5, 0, 0, 0, 0, 1}), {1, 5}},
        {withPayload(0xC0, {}), {}},
    };
    // A request too short for its sub-command's fields answers status 1 and that sub-command. An
    // empty payload answers nothing.
    for (const auto &s : shortOnes)
        EXPECT_EQ(answerOf(s.request), s.answer);
    // Sub-commands without a meaning answer nothing.
    for (uint8_t sub : {0, 11, 200})
        EXPECT_EQ(answerOf(withPayload(0xC0, Bytes{sub, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
                  Bytes{});
    // Sub-command 9 with no fields answers the two bytes 0 6.
    EXPECT_EQ(answerOf(withPayload(0xC0, {9})), (Bytes{0, 6}));
}

// A download block is refused with 1 5 when its escaped size would not fit the link. Each 0xA5
// counts twice, so 32000 bytes need 64000 on UDP. Serial and TCP have their own limits, shown by
// the pairs below.
TEST_F(FileTransferTest, DownloadBlocksThatDoNotFitTheLinkAreRefused)
{
    // Bytes that are escaped on the wire take two bytes each.
    writeFile("/data/configs/alias.json", std::string(70000, char(0xA5)));
    // 70000 = 0x00011170, so the size field is 70 11 01 00.
    EXPECT_EQ(answerOf(readStart("ALIS")), (Bytes{0, 4, 1, 0x70, 0x11, 1, 0}));
    const struct {
        uint32_t link;
        uint32_t length;
        bool fits;
    } cases[] = {
        {message_deal::LinkUdp, 32000, true},   // 64000 wire bytes
        {message_deal::LinkUdp, 33000, false},  // 66000
        {message_deal::LinkSerial, 32700, true},
        {message_deal::LinkSerial, 32800, false},
        {message_deal::LinkTcp, 65000, true},
        {message_deal::LinkTcp, 66000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        // Every case reads offset 0 through the fixture's own deal object, so the same bytes go
        // out each time the block fits.
        const Bytes a = answerOn(deal, readBlock(0, c.length), c.link);
        if (c.fits) {
            ASSERT_EQ(a.size(), c.length + 2u);
            EXPECT_EQ(a[0], 0);
            EXPECT_EQ(a[2], 0xA5);
        } else {
            EXPECT_EQ(a, (Bytes{1, 5}));
        }
    }
    // Only what was answered went into the digest.
    Bytes expect;
    for (const auto &c : cases)
        if (c.fits)
            expect.insert(expect.end(), c.length, 0xA5);
    Bytes digest{0, 6};
    const Bytes sum = md5(expect);
    digest.insert(digest.end(), sum.begin(), sum.end());
    EXPECT_EQ(answerOf(readEnd()), digest);
}

// Two deal objects stand for two links. The later start takes the upload, and the earlier link's
// block and end are refused. Its half-sent ALIS file is never stored.
TEST_F(FileTransferTest, TheLaterStartWinsAndTheOtherLinkIsRefused)
{
    message_deal udp;
    // Nothing started: blocks and ends are refused.
    EXPECT_EQ(answerOf(block(0, text("x"))), (Bytes{1, 2}));
    // With nothing started, a block answers 1 2 and an end answers 1 3 1.
    EXPECT_EQ(answerOf(end(md5(text("x")))), (Bytes{1, 3, 1}));
    const Bytes mine = repeat(3000, 1), theirs = repeat(2000, 2);
    EXPECT_EQ(answerOf(start("ALIS", uint32_t(mine.size()))), (Bytes{0, 1, 0}));
    EXPECT_EQ(answerOf(block(0, Bytes(mine.begin(), mine.begin() + 1500))), (Bytes{0, 2}));
    // The other link starts: it owns the transfer from now on.
    EXPECT_EQ(answerOn(udp, start("JXFR", uint32_t(theirs.size()), 13), message_deal::LinkUdp), (Bytes{0, 1, 0}));
    EXPECT_EQ(answerOf(block(1500, Bytes(mine.begin() + 1500, mine.end()))), (Bytes{1, 2}));
    EXPECT_EQ(answerOn(udp, block(0, theirs), message_deal::LinkUdp), (Bytes{0, 2}));
    EXPECT_EQ(answerOf(end(md5(mine))), (Bytes{1, 3, 1}));
    EXPECT_EQ(answerOn(udp, end(md5(theirs)), message_deal::LinkUdp), (Bytes{0, 3, 0}));
    EXPECT_FALSE(exists("/data/configs/alias.json"));
    const QByteArray stored = root.read("/data/smartmapping/JXFR");
    EXPECT_EQ(Bytes(stored.begin(), stored.end()), theirs);
    // Downloads are held the same way.
    EXPECT_EQ(answerOf(readStart("ALIS")), (Bytes{0, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(answerOn(udp, readBlock(0, 4), message_deal::LinkUdp), (Bytes{1, 5}));
    EXPECT_EQ(answerOn(udp, readEnd(), message_deal::LinkUdp), (Bytes{1, 6}));
}

// Sub-command 10 deletes the files in both folders and answers 0 10. The file_pages hook is called
// only while an fpga_manage object exists, once for each folder that held files, mapping first.
// Stored receiving-card uploads call it too, in upload order.
TEST_F(FileTransferTest, DeleteEmptiesBothFoldersAndTellsThePagesWithAnEngine)
{
    // Static so the captureless lambda can record into it.
    static std::vector<message_deal::FilePages> told;
    told.clear();
    message_deal::file_pages = [](message_deal::FilePages what) { told.push_back(what); };
    // Empty folders: status 0, no page is told.
    EXPECT_EQ(answerOf(withPayload(0xC0, {10})), (Bytes{0, 10}));
    EXPECT_TRUE(told.empty());
    writeFile("/data/smartmapping/a.jxfile", "a");
    writeFile("/data/smartmapping/JXFR", "b");
    writeFile("/data/rcvrecovery/JXFX", "c");
    // Without the FPGA engine the files go, the pages are not told.
    EXPECT_EQ(answerOf(withPayload(0xC0, {10})), (Bytes{0, 10}));
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(QDir(QString::fromStdString(root.file("/data/smartmapping"))).isEmpty());
    EXPECT_TRUE(QDir(QString::fromStdString(root.file("/data/rcvrecovery"))).isEmpty());
    {
        // Only constructed, never started. Its scope ends before the test does, so the hook calls
        // depend on the object being alive.
        fpga_manage engine; // present, not started
        writeFile("/data/smartmapping/a.jxfile", "a");
        EXPECT_EQ(answerOf(withPayload(0xC0, {10})), (Bytes{0, 10}));
        EXPECT_EQ(told, (std::vector<message_deal::FilePages>{message_deal::FilePages::MappingDeleted}));
        writeFile("/data/rcvrecovery/r", "r");
        writeFile("/data/smartmapping/m", "m");
        told.clear();
        EXPECT_EQ(answerOf(withPayload(0xC0, {10})), (Bytes{0, 10}));
        EXPECT_EQ(told, (std::vector<message_deal::FilePages>{message_deal::FilePages::MappingDeleted,
                                                               message_deal::FilePages::RecoveryDeleted}));
        // Stored receiving-card files tell the pages too.
        told.clear();
        EXPECT_EQ(upload("JXFX", text("rec"), 9), (Bytes{0, 3, 0}));
        EXPECT_EQ(upload("JXFR", text("map"), 13), (Bytes{0, 3, 0}));
        EXPECT_EQ(told, (std::vector<message_deal::FilePages>{message_deal::FilePages::RecoveryUploaded,
                                                               message_deal::FilePages::MappingUploaded}));
    }
}

// Delete empties an engine list only for a folder that actually held a file to delete. A mapping
// list read from the stick, or a recovery list whose file had already gone, stays as it was.
TEST_F(FileTransferTest, DeleteEmptiesTheEngineListsOfTheFoldersItEmptied)
{
    fpga_manage engine; // present, not started
    rcvRecovery *files = engine.rcv_files();
    ASSERT_NE(files, nullptr);
    const QStringList none;
    const struct {
        const char *what;
        bool mappingFile;  // a file in /data/smartmapping to delete
        bool recoveryFile; // a file in /data/rcvrecovery to delete
    } cases[] = {
        {"files in both folders", true, true},
        {"a file in the mapping folder only", true, false},
        {"a file in the recovery folder only", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The lists as the pages last read them: the mapping list from the
        // folder or else from the stick (they share it), the recovery list
        // from its folder, even when its file has gone since.
        writeFile("/data/rcvrecovery/JXFX", "r");
        // get_dir_file fills the engine's lists from the named folder and answers 0 on success.
        ASSERT_EQ(files->get_dir_file(QStringLiteral("/data/rcvrecovery")), 0);
        if (!c.recoveryFile) {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(root.file("/data/rcvrecovery/JXFX"))));
        }
        if (c.mappingFile) {
            writeFile("/data/smartmapping/a.jxfile", "a");
            ASSERT_EQ(files->get_dir_file(QStringLiteral("/data/smartmapping")), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("/mnt/usb1"))));
            writeFile("/mnt/usb1/b.jxfile", "b");
            ASSERT_EQ(files->get_dir_file(QStringLiteral("/mnt/usb1/")), 0);
        }
        const QStringList mappingBefore = files->mapping_files();
        ASSERT_EQ(mappingBefore.size(), 1);
        ASSERT_EQ(files->recovery_files(), QStringList{QStringLiteral("JXFX")});

        EXPECT_EQ(answerOf(withPayload(0xC0, {10})), (Bytes{0, 10}));
        EXPECT_EQ(files->mapping_files(), c.mappingFile ? none : mappingBefore);
        EXPECT_EQ(files->recovery_files(), c.recoveryFile ? none : QStringList{QStringLiteral("JXFX")});
        // The stick folder is removed so the next case starts without it.
        QDir(QString::fromStdString(root.file("/mnt/usb1"))).removeRecursively();
    }
}

} // namespace
