// The reader of the receiving-card data files: block bases, screen and net
// records, the walk to a card, operation records and their data, listings,
// and reads that fail with the fields kept.
#include "card_files.h"
#include "core/global.h"
#include "fpga/rcv_recovery_file.h"
#include "k48_test_root.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using card_files::Operation;

// The path as the device sees it; write() maps it into the K48TestRoot tree.
const QString kFile = QStringLiteral("/data/rcvrecovery/JXFX");

class RcvRecoveryFileTest : public ::testing::Test {
protected:
    // Process globals are reset before and after each test so no state leaks from one test to the
    // next.
    void SetUp() override { resetProcessGlobals(); }
    void TearDown() override { resetProcessGlobals(); }

    // ASSERT inside a void helper only returns from the helper, so a failed open or short write is
    // reported but the calling test keeps running.
    void write(const QString &systemPath, const std::vector<uint8_t> &bytes)
    {
        const QString real = QString::fromStdString(root.file(systemPath.toStdString()));
        QDir().mkpath(QFileInfo(real).path());
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    }

    // Reads the header and every entry.
    void readEntries(const QString &path = kFile)
    {
        // The header must be read first because it sets pack_file_num. Each entry is then read by
        // its index, which is cast to uint8_t.
        ASSERT_EQ(reader.get_rcvPackedFileNum(path), 0);
        for (int i = 0; i < reader.pack_file_num(); ++i)
            ASSERT_EQ(reader.get_rcvPackedFileInfo(path, uint8_t(i)), 0);
    }

    static Operation op(uint32_t address, size_t bytes, uint8_t seed)
    {
        Operation o;
        o.address = address;
        // The seed makes each operation's data distinct, so a read can be matched against
        // card_files::pattern with the same length and seed.
        o.data = card_files::pattern(bytes, seed);
        return o;
    }

    // One screen, one net on port 5 with three cards of 2, 0 and 5 operations.
    card_files::Packed threeCards()
    {
        card_files::Net net;
        net.port = 5;
        // Card 0 carries two records, card 1 none and card 2 five, so reaching card 2 means
        // skipping one card with operations and one without.
        net.cards = {{op(0x10, 3, 1), op(0x20, 4, 2)},
                     {},
                     {op(0x30, 1, 3), op(0x40, 7, 4), op(0x50, 2, 5), op(0x60, 9, 6), op(0x70, 5, 7)}};
        card_files::Screen screen;
        screen.configId = 0x11223344;
        screen.nets = {net};
        return card_files::packedFile({screen});
    }

    // root maps system paths to real files for this test. The reader keeps the fields it has read
    // between calls, and the tests below rely on that.
    K48TestRoot root;
    rcvRecovery reader;
};

TEST_F(RcvRecoveryFileTest, WalksToACardPastCardsOfTwoAndNoOperations)
{
    const card_files::Packed file = threeCards();
    write(kFile, file.bytes);
    readEntries();
    // The reads run from the outside in: screen head, screen 0, net count, net 0, then the card
    // and its operation.
    ASSERT_EQ(reader.update_rcvScreenHead(kFile), 0);
    EXPECT_EQ(reader.screen_head().screen_num, 1);
    ASSERT_EQ(reader.update_rcvScreenIDinfo(kFile, 0), 0);
    EXPECT_EQ(reader.screen().config_id, 0x11223344u);
    ASSERT_EQ(reader.update_rcvXYscreenNetnum(kFile), 0);
    EXPECT_EQ(reader.screen_net_num(), 1);
    ASSERT_EQ(reader.update_rcvXYscreenNetpara(kFile, 0), 0);
    // The net's port 5 comes back as net_ledx and its three cards as net_rcv_num.
    EXPECT_EQ(reader.net().net_ledx, 5);
    EXPECT_EQ(reader.net().net_rcv_num, 3);

    // Card 2 begins 4 + 2 x 18 + 4 = 44 bytes into the card area, its
    // operation 1 at 44 + 4 + 18 = 66.
    ASSERT_EQ(reader.update_rcvXYrcvOperateTimes(kFile, 2, false), 0);
    EXPECT_EQ(reader.card_position(), 44u);
    EXPECT_EQ(reader.rcv_operate_times(), 5);
    ASSERT_EQ(reader.update_rcvXYrcvOperatepara(kFile, 1, false), 0);
    // Start of the card area of screen 0, net 0, as laid out by card_files.
    const uint32_t area = file.cardArea[0][0];
    const rcvRecovery::OperateRecord rec = reader.operation();
    EXPECT_EQ(rec.targetAddr, 0x40u);
    EXPECT_EQ(rec.dataLen, 7u);
    EXPECT_EQ(rec.type, 1);
    EXPECT_EQ(rec.target, 1);
    // The record itself sits 66 bytes into the area: its address field.
    EXPECT_EQ(file.bytes[area + 66 + 8], 0x40);
    // Its data, found through the record's offset.
    std::vector<uint8_t> data(7);
    // xy_data_position was set by the operation read above. The 7 bytes read must equal the data
    // of op(0x40, 7, 4).
    ASSERT_EQ(reader.update_rcvOperatedata(kFile, reader.xy_data_position(), data.data(), 7), 0);
    EXPECT_EQ(data, card_files::pattern(7, 4));

    // Card 1 has no operations, right behind card 0's 40 bytes.
    ASSERT_EQ(reader.update_rcvXYrcvOperateTimes(kFile, 1, false), 0);
    EXPECT_EQ(reader.card_position(), 40u);
    EXPECT_EQ(reader.rcv_operate_times(), 0);
    // A card with no operations fails every operation index with 1.
    EXPECT_EQ(reader.update_rcvXYrcvOperatepara(kFile, 0, false), 1) << "card 1 has no operation 0";
}

TEST_F(RcvRecoveryFileTest, LaterEntryOfATypeGivesTheBase)
{
    card_files::Packed file = threeCards();
    // A third entry of type 10 pointing at a copy of the screen block with
    // two screens: the later entry wins.
    std::vector<uint8_t> &b = file.bytes;
    const uint32_t copy = uint32_t(b.size());
    // Appends the 32-byte screen head plus one 52-byte screen record at the end of the file.
    b.insert(b.end(), b.begin() + file.screenBase, b.begin() + file.screenBase + 32 + 52);
    // Byte 20 of the head is the screen count. Raising it to 2 is why 52 zero bytes follow, as the
    // second screen.
    b[copy + 20] = 2;
    b.resize(b.size() + 52, 0);
    // Entry table: grow it to 3 entries by moving nothing: entry 2 lands
    // on the start of the screen block, which the old entries no longer use.
    std::vector<uint8_t> entry(12, 0);
    entry[0] = 10;
    card_files::put32(entry, 8, copy);
    // 4 + 24 is the third 12-byte slot after the 4-byte header, and byte 3 of the header is the
    // entry count.
    std::copy(entry.begin(), entry.end(), b.begin() + 4 + 24);
    b[3] = 3;
    write(kFile, b);
    readEntries();
    // Type 10 now resolves to the copy, type 11 still to the original net block, and a type with
    // no entry to 0.
    EXPECT_EQ(reader.block_base(10), copy);
    EXPECT_EQ(reader.block_base(11), file.xyBase);
    EXPECT_EQ(reader.block_base(12), 0u) << "no entry of the type: base 0";
    ASSERT_EQ(reader.update_rcvScreenHead(kFile), 0);
    // The head is read at the new base, so the count 2 set in the copy shows.
    EXPECT_EQ(reader.screen_head().screen_num, 2);
}

TEST_F(RcvRecoveryFileTest, FailedReadsKeepTheFields)
{
    const card_files::Packed file = threeCards();
    write(kFile, file.bytes);
    readEntries();
    ASSERT_EQ(reader.update_rcvScreenHead(kFile), 0);
    ASSERT_EQ(reader.update_rcvScreenIDinfo(kFile, 0), 0);
    ASSERT_EQ(reader.update_rcvXYscreenNetnum(kFile), 0);
    ASSERT_EQ(reader.update_rcvXYscreenNetpara(kFile, 0), 0);
    ASSERT_EQ(reader.update_rcvXYrcvOperateTimes(kFile, 2, false), 0);
    ASSERT_EQ(reader.update_rcvXYrcvOperatepara(kFile, 1, false), 0);

    // These are the values left by the successful walk; each failing read below must leave all of
    // them unchanged.
    const auto same = [this] {
        EXPECT_EQ(reader.screen_head().screen_num, 1);
        EXPECT_EQ(reader.screen().config_id, 0x11223344u);
        EXPECT_EQ(reader.net().net_rcv_num, 3);
        EXPECT_EQ(reader.card_position(), 44u);
        EXPECT_EQ(reader.rcv_operate_times(), 5);
        EXPECT_EQ(reader.operation().targetAddr, 0x40u);
    };
    // Truncated copies go to a separate path, so kFile stays whole for the other cases. Each copy
    // is a prefix of the same bytes, so the bases and positions already read still point into it.
    const QString cut = QStringLiteral("/data/rcvrecovery/cut");
    const uint32_t area = file.cardArea[0][0];
    const struct {
        const char *what;
        std::function<int()> read;
    } cases[] = {
        {"screen s = screen_num", [&] { return reader.update_rcvScreenIDinfo(kFile, 1); }},
        {"card k = net_rcv_num", [&] { return reader.update_rcvXYrcvOperateTimes(kFile, 3, false); }},
        {"operation past the card's count", [&] { return reader.update_rcvXYrcvOperatepara(kFile, 5, false); }},
        {"missing file", [&] { return reader.update_rcvScreenHead(QStringLiteral("/data/rcvrecovery/none")); }},
        {"data past the end", [&] {
             uint8_t b[4];
             // Offset size − 2 leaves only 2 of the 4 requested bytes in the file.
             return reader.update_rcvOperatedata(kFile, file.bytes.size() - 2, b, 4);
         }},
        {"data offset far past the end", [&] {
             uint8_t b[1];
             // An offset of 0xFFFFFFF0 lies far past the end of the file, and the read must fail.
             return reader.update_rcvOperatedata(kFile, 0xFFFFFFF0ull, b, 1);
         }},
        {"head of a truncated file", [&] {
             // The copy ends just before byte 20 of the screen block, where the screen count sits.
             write(cut, std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + file.screenBase + 20));
             return reader.update_rcvScreenHead(cut);
         }},
        {"card record of a truncated file", [&] {
             // The copy ends one byte into card 2's 4-byte operation count at 44.
             write(cut, std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + area + 44 + 1));
             return reader.update_rcvXYrcvOperateTimes(cut, 2, false);
         }},
        {"operation record of a truncated file", [&] {
             // The copy keeps only 17 of the 18 bytes of operation 1's record at 66.
             write(cut, std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + area + 66 + 17));
             return reader.update_rcvXYrcvOperatepara(cut, 1, false);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must report failure with 1.
        EXPECT_EQ(c.read(), 1);
        same();
    }
}

TEST_F(RcvRecoveryFileTest, EntryTableHoldsEveryAnnouncedEntry)
{
    // 255 entries announced, the last of type 11: all are read and the last
    // one gives the base. An entry past the end of the file fails.
    std::vector<uint8_t> b(4 + 12 * 255, 0);
    // Byte 3 of the header holds the entry count, here 255, the largest value a byte can hold.
    b[3] = 255;
    for (int i = 0; i < 255; ++i) {
        // Entry i has type 99 except the last, which is type 11, and its offset is 1000 + i, so
        // the last gives 1000 + 254 = 1254.
        b[4 + 12 * size_t(i)] = i == 254 ? 11 : 99;
        card_files::put32(b, 4 + 12 * size_t(i) + 8, uint32_t(1000 + i));
    }
    write(kFile, b);
    readEntries();
    EXPECT_EQ(reader.block_base(11), 1254u);
    EXPECT_TRUE(reader.has_block(11));
    EXPECT_FALSE(reader.has_block(10));
    // Entry 200 starts at 4 + 12 × 200 = 2404, and only 5 of its 12 bytes remain, so reading it
    // fails.
    b.resize(4 + 12 * 200 + 5);
    write(kFile, b);
    EXPECT_EQ(reader.get_rcvPackedFileInfo(kFile, 200), 1);
    // The failed read leaves the offset 1000 + 200 from the earlier successful read.
    EXPECT_EQ(reader.entry(200).offset, 1200u) << "the entry keeps what it held";
}

TEST_F(RcvRecoveryFileTest, ScanFileRecordsAndData)
{
    write(QStringLiteral("/data/smartmapping/a.jxfile"),
          card_files::scanFile({op(0x100, 2500, 9), op(0x200, 3, 1)}));
    const QString path = QStringLiteral("/data/smartmapping/a.jxfile");
    reader.init_para();
    ASSERT_EQ(reader.update_smartDebugingOperateTimes(path, true), 0);
    EXPECT_EQ(reader.smart_debug_operate_times(), 2);
    ASSERT_EQ(reader.update_smartDebugingOperatepara(path, 1, true), 0);
    EXPECT_EQ(reader.operation().targetAddr, 0x200u);
    // Data of operation 1 lies behind operation 0's 2500 bytes: 16 + 4 + 36 + 2500.
    EXPECT_EQ(reader.smart_debug_data_position(true), 16u + 4 + 36 + 2500);
    // Index 2 equals the operation count, so it fails with 1.
    EXPECT_EQ(reader.update_smartDebugingOperatepara(path, 2, true), 1);
}

TEST_F(RcvRecoveryFileTest, ListingsSortIgnoringCaseAndKeepTheListOnFailure)
{
    // The listing keeps every file whatever its extension, leaves out the subdirectory, and orders
    // A before b regardless of case.
    write(QStringLiteral("/data/smartmapping/b.jxfile"), {1});
    write(QStringLiteral("/data/smartmapping/A.jxfile"), {1});
    write(QStringLiteral("/data/smartmapping/c.txt"), {1});
    QDir().mkpath(QString::fromStdString(root.file("/data/smartmapping/sub")));
    ASSERT_EQ(reader.get_dir_file(QStringLiteral("/data/smartmapping")), 0);
    const QStringList expected{QStringLiteral("A.jxfile"), QStringLiteral("b.jxfile"), QStringLiteral("c.txt")};
    EXPECT_EQ(reader.mapping_files(), expected);
    // No stick: 1, the list stays.
    ASSERT_TRUE(QDir(QString::fromStdString(root.file("/mnt/usb1"))).removeRecursively());
    // Once /mnt/usb1 is gone, listing it fails with 1 and the previous list stays.
    EXPECT_EQ(reader.get_dir_file(QStringLiteral("/mnt/usb1/")), 1);
    EXPECT_EQ(reader.mapping_files(), expected);
    // Another directory changes nothing.
    write(QStringLiteral("/data/other/x"), {1});
    // Listing another directory succeeds but changes neither the mapping list nor the recovery
    // list.
    EXPECT_EQ(reader.get_dir_file(QStringLiteral("/data/other")), 0);
    EXPECT_EQ(reader.mapping_files(), expected);
    EXPECT_TRUE(reader.recovery_files().isEmpty());

    ASSERT_TRUE(QDir(QString::fromStdString(root.file("/data/rcvrecovery"))).removeRecursively());
    // check_file_dir returns 1 when it had to create the directory and 0 when it was already
    // there.
    EXPECT_EQ(rcvRecovery::check_file_dir(QStringLiteral("/data/rcvrecovery")), 1) << "made";
    EXPECT_TRUE(QDir(QString::fromStdString(root.file("/data/rcvrecovery"))).exists());
    EXPECT_EQ(rcvRecovery::check_file_dir(QStringLiteral("/data/rcvrecovery")), 0) << "there";
}

} // namespace
