// The card check, self-recovery and scan-file load over the simulated card
// chains, ticks by hand.
#include "card_files.h"
#include "card_fixture.h"
#include "fpga/card_recovery.h"
#include "fpga/recovery_result.h"
#include "sim/state_dump.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using card_files::Operation;

// The screen's configuration identifier. The check's search packets carry it at bytes 17 to 20.
const uint32_t kIdentifier = 0x12345678;

// Fixture that writes files under the test root and records the check and job progress separately.
class CardRecoveryTest : public CardTest {
protected:
    // The base setup runs before both lists are emptied.
    void SetUp() override
    {
        CardTest::SetUp();
        progress.clear();
        scanProgress.clear();
    }

    // Maps a system path to a file under the test root, creates its folders and replaces any
    // earlier contents.
    void write(const std::string &systemPath, const std::vector<uint8_t> &bytes)
    {
        const QString real = QString::fromStdString(root.file(systemPath));
        QDir().mkpath(QFileInfo(real).path());
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A failed ASSERT here returns only from this helper; the test goes on.
        ASSERT_EQ(f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    }

    // The check and self-recovery report through check_progress. The scan-file load reports
    // through job_progress, so its values go to scanProgress.
    void watchProgress()
    {
        QObject::connect(engine->check_progress(), &card_progress::progress, [this](int p) { progress.push_back(p); });
        QObject::connect(engine->job_progress(), &card_progress::progress, [this](int p) { scanProgress.push_back(p); });
    }

    // The type is left at its default. The replays below send such operations as RAM writes, shown
    // as 60.
    static Operation ram(uint32_t address, size_t bytes, uint8_t seed, uint32_t timeoutMs = 100)
    {
        Operation o;
        o.address = address;
        o.timeoutMs = timeoutMs;
        o.data = card_files::pattern(bytes, seed);
        return o;
    }

    // The operations card 2 of the second net holds in the recovery file: a
    // 2500-byte RAM write, a register write, a 2000-byte RAM write.
    static std::vector<Operation> card2Operations()
    {
        Operation regs;
        regs.target = 2;
        // Register 0x0010 (low byte first), a count of 2 and two values. The replay shows this as
        // "A0 @16 +2" and it sets registers 0x10 and 0x11.
        regs.data = {0x10, 0x00, 2, 0xAB, 0xCD};
        return {ram(0x1000, 2500, 7), regs, ram(0x8000, 2000, 3)};
    }

    // One screen: net 0 on port 0 with 4 cards, net 1 on port 3 with 12;
    // `smartDebug` the screen's smart-debugging operations.
    void writeRecoveryFile(const std::vector<Operation> &smartDebug = {})
    {
        card_files::Net first;
        first.port = 0;
        first.cards.resize(4);
        card_files::Net second;
        second.port = 3;
        second.cards.resize(12);
        // Card 1 of the second net holds one 10-byte RAM write.
        second.cards[1] = {ram(0x2000, 10, 1)};
        second.cards[2] = card2Operations();
        card_files::Screen screen;
        // The identifier the check searches for on each net.
        screen.configId = kIdentifier;
        screen.nets = {first, second};
        screen.smartDebug = smartDebug;
        // Written as the single recovery file in its folder. A second file makes the check send
        // nothing.
        write("/data/rcvrecovery/JXFX", card_files::packedFile({screen}).bytes);
    }

    void litForCheck(const std::map<std::string, int> &faults = {})
    {
        // The lit chains match the file: port 0 with 4 cards and port 3 with 12.
        litWith({{0, 0, 4}, {0, 3, 12}}, faults);
        watchProgress();
    }

    // Runs the started job to its end; the ticks it took.
    int finish(int limit = 6000)
    {
        const int ticks = runUntil([this] { return order()[0].load() == 0; }, limit);
        // The failure message names the step the job was stuck in.
        EXPECT_GE(ticks, 0) << "the job did not end, step " << int(order()[1].load());
        return ticks;
    }

    uint64_t packetsEverywhere()
    {
        // Sums the packet counters over 2 FPGAs with 12 ports each.
        uint64_t n = 0;
        for (int f = 0; f < 2; ++f)
            for (int p = 0; p < 12; ++p)
                n += chain()->packets(f, p);
        return n;
    }

    // The operations card `index` of (f, port) took from position `from` of its log.
    std::vector<std::string> operationsOf(int f, int port, int index, size_t from = 0)
    {
        const std::vector<std::string> all = chain()->card(f, port, index).operations;
        // A start position past the end gives an empty list rather than a bad range.
        return from < all.size() ? std::vector<std::string>(all.begin() + long(from), all.end())
                                 : std::vector<std::string>();
    }

    // Values from check_progress.
    std::vector<int> progress;
    // Values from job_progress.
    std::vector<int> scanProgress;
};

TEST_F(CardRecoveryTest, WithTheFpgasDownEveryRunEndsAtOnce)
{
    // Nothing lit: progress 100 at once, the bytes cleared and event 1
    // after 101 more ticks.
    write("/data/smartmapping/a.jxfile", card_files::scanFile({ram(0, 10, 0)}));
    // Job 2 loads the scan file and job 5 runs the check.
    for (uint8_t op : {2, 5}) {
        SCOPED_TRACE(int(op));
        // A fresh engine is started each round without lighting any chain.
        engine.reset();
        start();
        watchProgress();
        events.clear();
        // The name must lie in an accepted folder, or the start is refused (see
        // ScanFileElsewhereIsRefused).
        g_jxfile_name = QStringLiteral("/data/smartmapping/a.jxfile");
        ASSERT_TRUE(engine->start_job(op, 0));
        // After 2 ticks the job has already reported 100 and waits in step 35.
        tick(2);
        const std::vector<int> &seen = op == 2 ? scanProgress : progress;
        ASSERT_EQ(seen, std::vector<int>{100});
        EXPECT_EQ(order()[1].load(), 35);
        tick(100);
        EXPECT_EQ(order()[0].load(), op) << "100 ticks are not yet 101";
        EXPECT_FALSE(sawSignal(1));
        tick(1);
        EXPECT_EQ(order()[0].load(), 0);
        EXPECT_EQ(order()[1].load(), 0);
        EXPECT_TRUE(sawSignal(1));
        // No chain was lit, so no packet went anywhere.
        EXPECT_EQ(packetsEverywhere(), 0u);
    }
}

TEST_F(CardRecoveryTest, TwoRecoveryFilesEndTheCheckWithNothingSent)
{
    litForCheck({{"fpga0_port3_recover_card", 2}});
    writeRecoveryFile();
    // A second recovery file beside JXFX.
    write("/data/rcvrecovery/JXFX2", {0});
    const uint64_t before = packetsEverywhere();
    ASSERT_TRUE(engine->start_job(5, 0));
    finish();
    EXPECT_EQ(packetsEverywhere(), before);
    // No card was recorded, and event 1 was not raised.
    EXPECT_TRUE(engine->recovery_record().copy().entries.isEmpty());
    EXPECT_FALSE(sawSignal(1));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(CardRecoveryTest, HealthyNetsLeaveTheRecoveryCardAsItWas)
{
    litForCheck();
    writeRecoveryFile();
    // What an earlier check left.
    engine->recovery_record().add(0, 0, 7, 5, 9);
    const size_t port0 = chain()->packetLog(0, 0).size();
    const size_t port3 = chain()->packetLog(0, 3).size();
    ASSERT_TRUE(engine->start_job(5, 0));
    finish();
    const recovery_result::Copy r = engine->recovery_record().copy();
    // With no card found, the recovery net and card keep their earlier values.
    EXPECT_EQ(r.recovery_card, 5);
    EXPECT_EQ(r.recovery_net, 7);
    EXPECT_TRUE(r.entries.isEmpty());
    EXPECT_FALSE(sawSignal(1));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // Every value stays in the range 0 to 100.
    for (int p : progress) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
    }
    // After the start-up: screen 0 of 1 (100/2), the net count (800/35),
    // net 0 of 2 (100/3), its search (1300/35), net 1 (200/3), its search,
    // the end.
    ASSERT_GE(progress.size(), 7u);
    EXPECT_EQ(std::vector<int>(progress.end() - 7, progress.end()), (std::vector<int>{50, 22, 33, 37, 66, 37, 100}));
    // Each net was searched once, with the identifier and the flag.
    for (auto c : {std::make_pair(0, port0), std::make_pair(3, port3)}) {
        const auto log = chain()->packetLog(0, c.first);
        // Exactly one packet per net during the check.
        ASSERT_EQ(log.size(), c.second + 1) << "port " << c.first;
        const Bytes &s = log.back();
        // 30 bytes, the same size as search_cmd_create's packet in card_packets_test.
        ASSERT_EQ(s.size(), 30u);
        EXPECT_EQ(s[9], 0x10);
        // The flag byte at offset 16.
        EXPECT_EQ(s[16], 1);
        EXPECT_EQ(uint32_t(s[17] | s[18] << 8 | s[19] << 16 | uint32_t(s[20]) << 24), kIdentifier);
    }
}

TEST_F(CardRecoveryTest, SilentNetCountsAsHealthyAfterItsWait)
{
    // Net 1's cards would report card 2, but they do not answer: after more
    // than 500 ticks the net counts as healthy.
    litForCheck({{"fpga0_port3_recover_card", 2}, {"fpga0_port3_silent", 1}});
    writeRecoveryFile();
    ASSERT_TRUE(engine->start_job(5, 0));
    const int ticks = finish();
    // The run takes more than the 500-tick wait on top of the rest of the check.
    EXPECT_GT(ticks, 240 + 500);
    EXPECT_TRUE(engine->recovery_record().copy().entries.isEmpty());
    EXPECT_FALSE(sawSignal(1));
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(CardRecoveryTest, CheckFindsACardAndRecoveryReplaysItsOperations)
{
    litForCheck({{"fpga0_port3_recover_card", 2}});
    writeRecoveryFile();
    ASSERT_TRUE(engine->start_job(5, 0));
    finish();
    recovery_result::Copy r = engine->recovery_record().copy();
    // One entry for the card the check found.
    ASSERT_EQ(r.entries, QStringList{QStringLiteral("01/02/03/12")});
    // The mark is set while the list holds an entry.
    EXPECT_TRUE(r.mark);
    EXPECT_EQ(r.recovery_screen, 0);
    EXPECT_EQ(r.recovery_net, 3);
    EXPECT_EQ(r.recovery_card, 2);
    EXPECT_TRUE(sawSignal(1));
    EXPECT_EQ(progress.back(), 100);

    // The self-recovery replays card 2's operations on port 3, to card 2 only.
    events.clear();
    // Operation counts before the recovery, so only the operations it adds are compared.
    const size_t seenOps[3] = {chain()->card(0, 3, 1).operations.size(), chain()->card(0, 3, 2).operations.size(),
                               chain()->card(0, 3, 3).operations.size()};
    const size_t seenPackets = chain()->packetLog(0, 3).size();
    // Job 6 is the self-recovery of the recorded card.
    ASSERT_TRUE(engine->start_job(6, 0));
    finish();
    // 2500 bytes as 1000, 1000, 500 at +0, +1000, +2000; 2000 as 1000, 1000, 0.
    const std::vector<std::string> expected{"60 @4096 +1000", "60 @5096 +1000",  "60 @6096 +500",  "A0 @16 +2",
                                            "60 @32768 +1000", "60 @33768 +1000", "60 @34768 +0"};
    EXPECT_EQ(operationsOf(0, 3, 2, seenOps[1]), expected);
    EXPECT_TRUE(operationsOf(0, 3, 1, seenOps[0]).empty());
    EXPECT_TRUE(operationsOf(0, 3, 3, seenOps[2]).empty());
    // The state dump shows what the card took.
    const std::string dump = sim::StateDump::text();
    EXPECT_NE(dump.find("fpga0.port3.card2.operations"), std::string::npos);
    EXPECT_NE(dump.find("60 @4096 +1000;60 @5096 +1000;60 @6096 +500;A0 @16 +2;60 @32768 +1000"), std::string::npos);
    const sim::CardChainSim::Card card = chain()->card(0, 3, 2);
    const std::vector<uint8_t> data = card_files::pattern(2500, 7);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(card.ram.at(0x1000 + uint32_t(i)), data[i]) << i;
    EXPECT_EQ(card.registers.at(0x10), 0xAB);
    EXPECT_EQ(card.registers.at(0x11), 0xCD);
    const auto log = chain()->packetLog(0, 3);
    ASSERT_EQ(log.size(), seenPackets + 7);
    // Each RAM write is its data plus 19 bytes: 1000 + 19 = 1019 and 500 + 19 = 519. The final
    // empty write is 19 bytes. The register write is 10 header bytes, 5 data bytes and the check
    // byte, 16 in all.
    const size_t sizes[7] = {1019, 1019, 519, 16, 1019, 1019, 19};
    for (size_t i = 0; i < 7; ++i) {
        const Bytes &p = log[seenPackets + i];
        EXPECT_EQ(p.size(), sizes[i]) << i;
        // Every packet goes to card 2 of port 3 alone.
        EXPECT_EQ(le16(p, 0), 0x3002) << "card 2 of port 3, packet " << i;
        EXPECT_TRUE(checkOk(p)) << i;
    }
    // Nothing left to recover: the list is emptied and event 99 raised.
    r = engine->recovery_record().copy();
    EXPECT_TRUE(r.entries.isEmpty());
    EXPECT_FALSE(r.mark);
    EXPECT_TRUE(sawSignal(99));
    // Job 6 is refused once the list is empty.
    EXPECT_FALSE(engine->start_job(6, 0)) << "no card found: nothing to recover";
}

TEST_F(CardRecoveryTest, SelfRecoveryReplaysTheScreensSmartDebuggingDataBeforeTheCardsOwn)
{
    // The screen carries smart-debugging operations: a 1200-byte RAM write
    // and a register write. Recovering card 2 of port 3 replays them to that
    // card, then the card's own operations from the position data.
    litForCheck({{"fpga0_port3_recover_card", 2}});
    Operation regs;
    regs.target = 2;
    // Register 0x0020, a count of 1 and one value: "A0 @32 +1".
    regs.data = {0x20, 0x00, 1, 0x5A};
    writeRecoveryFile({ram(0x500, 1200, 9), regs});
    ASSERT_TRUE(engine->start_job(5, 0));
    finish();
    ASSERT_EQ(engine->recovery_record().copy().entries, QStringList{QStringLiteral("01/02/03/12")});

    events.clear();
    const size_t seenOps[3] = {chain()->card(0, 3, 1).operations.size(), chain()->card(0, 3, 2).operations.size(),
                               chain()->card(0, 3, 3).operations.size()};
    const size_t seenPackets = chain()->packetLog(0, 3).size();
    ASSERT_TRUE(engine->start_job(6, 0));
    finish();
    // 1200 bytes at 0x500 (1280) split as 1000 and 200. Only the 2000-byte write, an exact
    // multiple of 1000, ends with an empty "+0" write.
    const std::vector<std::string> expected{"60 @1280 +1000",  "60 @2280 +200",   "A0 @32 +1",     "60 @4096 +1000",
                                            "60 @5096 +1000",  "60 @6096 +500",   "A0 @16 +2",     "60 @32768 +1000",
                                            "60 @33768 +1000", "60 @34768 +0"};
    EXPECT_EQ(operationsOf(0, 3, 2, seenOps[1]), expected);
    EXPECT_TRUE(operationsOf(0, 3, 1, seenOps[0]).empty());
    EXPECT_TRUE(operationsOf(0, 3, 3, seenOps[2]).empty());
    const sim::CardChainSim::Card card = chain()->card(0, 3, 2);
    const std::vector<uint8_t> data = card_files::pattern(1200, 9);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(card.ram.at(0x500 + uint32_t(i)), data[i]) << i;
    EXPECT_EQ(card.registers.at(0x20), 0x5A);
    const auto log = chain()->packetLog(0, 3);
    // One packet per listed operation.
    ASSERT_EQ(log.size(), seenPackets + expected.size());
    for (size_t i = seenPackets; i < log.size(); ++i)
        EXPECT_EQ(le16(log[i], 0), 0x3002) << "card 2 of port 3, packet " << i - seenPackets;
    EXPECT_TRUE(engine->recovery_record().copy().entries.isEmpty());
    EXPECT_TRUE(sawSignal(99));
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(CardRecoveryTest, ScanFileReplaysEveryKindOfRecord)
{
    // Port 2 holds two cards. Save, user-defined and search go out once for
    // the port; activate and reconfigure go to each card, the last first.
    litWith({{0, 2, 2}});
    watchProgress();
    auto op = [](uint8_t type, Bytes data) {
        Operation o;
        o.type = type;
        o.timeoutMs = 100;
        o.data = std::move(data);
        return o;
    };
    // In the order of the expected packets below, types 2, 3, 5, 7 and 16 go out as save,
    // activate, reconfigure, search and user-defined.
    write("/data/smartmapping/kinds.jxfile",
          card_files::scanFile({op(2, {}), op(3, {0x01, 0x02}), op(5, {0x03}), op(7, {0x04, 0x05}),
                                op(16, {0x33, 0xAA, 0xBB})}));
    g_jxfile_name = QStringLiteral("/data/smartmapping/kinds.jxfile");
    // Byte 8 of the layout record is its port, here FPGA 0 port 2.
    line_type[8] = 2;
    const size_t seen = chain()->packetLog(0, 2).size();
    const size_t seenOps[2] = {chain()->card(0, 2, 0).operations.size(), chain()->card(0, 2, 1).operations.size()};
    ASSERT_TRUE(engine->start_job(2, 0));
    finish();
    // Header: destination, source 0xF000, 0x10, 'g', mode 1, port byte, 0.
    auto packet = [](uint16_t destination, uint8_t portByte, uint8_t operation, const Bytes &data) {
        Bytes b{uint8_t(destination), uint8_t(destination >> 8), 0x00, 0xF0, 0x10, 0x67, 0x01, portByte, 0x00, operation};
        b.insert(b.end(), data.begin(), data.end());
        return withCheck(b);
    };
    const std::vector<Bytes> expected{
        packet(0x0FFF, 0, 0x81, {0xFF, 0x00}),   // save, every card
        packet(0x2001, 3, 0xB4, {0x01, 0x02}),   // activate card 1
        packet(0x2000, 3, 0xB4, {0x01, 0x02}),   // then card 0
        packet(0x2001, 3, 0x84, {0x03}),         // reconfigure card 1
        packet(0x2000, 3, 0x84, {0x03}),         // then card 0
        packet(0x2FFE, 3, 0x10, {0x04, 0x05}),   // search with its data
        packet(0x0FFF, 0, 0x33, {0xAA, 0xBB}),   // user-defined: its first byte the operation
    };
    const auto log = chain()->packetLog(0, 2);
    ASSERT_EQ(log.size(), seen + expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(log[seen + i], expected[i]) << "packet " << i;
    // Each card took every one of the five operations once.
    const std::vector<std::string> each{"81", "B4", "84", "10", "33"};
    EXPECT_EQ(operationsOf(0, 2, 0, seenOps[0]), each);
    EXPECT_EQ(operationsOf(0, 2, 1, seenOps[1]), each);
    EXPECT_EQ(chain()->card(0, 2, 0).saved, 1);
    EXPECT_EQ(chain()->card(0, 2, 1).saved, 1);
    EXPECT_EQ(scanProgress.back(), 100);
    // Event 1 marks a run that ended as a fault.
    EXPECT_FALSE(sawSignal(1)) << "ended with its result, not as a fault";
}

TEST_F(CardRecoveryTest, SilentCardGetsThreeRetriesPerPacket)
{
    litWith({{0, 6, 3}}, {{"fpga0_port6_silent", 1}});
    watchProgress();
    // 1500 bytes go out as two packets: 1000 bytes at 0x100 and 500 bytes at 0x100 + 1000.
    write("/data/smartmapping/a.jxfile", card_files::scanFile({ram(0x100, 1500, 1, 100)}));
    g_jxfile_name = QStringLiteral("/data/smartmapping/a.jxfile");
    line_type[8] = 6;
    const size_t seen = chain()->packetLog(0, 6).size();
    ASSERT_TRUE(engine->start_job(2, 0));
    finish();
    const auto log = chain()->packetLog(0, 6);
    ASSERT_EQ(log.size(), seen + 8) << "two packets, each sent once and again three times";
    for (size_t i = 0; i < 8; ++i) {
        const Bytes &p = log[seen + i];
        // The address is read from bytes 10 to 13, low byte first.
        const uint32_t address = uint32_t(p[10] | p[11] << 8 | p[12] << 16 | uint32_t(p[13]) << 24);
        EXPECT_EQ(address, i < 4 ? 0x100u : 0x100u + 1000) << i;
        // Each packet is its data plus the 19 bytes of RAM-write overhead.
        EXPECT_EQ(p.size(), i < 4 ? 1019u : 519u) << i;
    }
    EXPECT_EQ(scanProgress.back(), 100);
}

TEST_F(CardRecoveryTest, ScanFileFromEitherFolderReachesEveryCardOfThePort)
{
    const std::vector<uint8_t> scan = card_files::scanFile({ram(0x400, 1200, 5)});
    for (const char *path : {"/data/smartmapping/a.jxfile", "/mnt/usb1/b.jxfile"}) {
        SCOPED_TRACE(path);
        engine.reset();
        litWith({{1, 1, 3}, {1, 2, 2}});
        watchProgress();
        write(path, scan);
        g_jxfile_name = QString::fromLatin1(path);
        line_type[8] = 13; // FPGA 1 port 1
        ASSERT_TRUE(engine->start_job(2, 0));
        // Changing the name after the start does not affect the running job; it keeps the file it
        // was started with.
        g_jxfile_name = QStringLiteral("/data/smartmapping/other.jxfile");
        finish();
        const std::vector<uint8_t> data = card_files::pattern(1200, 5);
        for (int c = 0; c < 3; ++c) {
            const sim::CardChainSim::Card card = chain()->card(1, 1, c);
            ASSERT_EQ(card.ram.size(), data.size()) << "card " << c;
            for (size_t i = 0; i < data.size(); ++i)
                ASSERT_EQ(card.ram.at(0x400 + uint32_t(i)), data[i]) << "card " << c << " byte " << i;
        }
        // Port 2 of the same FPGA receives no data.
        EXPECT_TRUE(chain()->card(1, 2, 0).ram.empty()) << "the next port takes nothing";
        const Bytes last = chain()->lastPacket(1, 1);
        // 0x0FFF in the low 12 bits of the destination addresses every card, as in the save-to-all
        // packet.
        EXPECT_EQ(le16(last, 0) & 0x0FFF, 0x0FFF) << "to every card";
        EXPECT_EQ(scanProgress.back(), 100);
        // The file is removed so the next path's round finds only its own file.
        QFile::remove(QString::fromStdString(root.file(path)));
    }
}

TEST_F(CardRecoveryTest, ScanFileElsewhereIsRefused)
{
    litWith({{0, 0, 2}});
    write("/data/rcvrecovery/JXFX", card_files::scanFile({ram(0, 10, 0)}));
    write("/data/other/x.jxfile", card_files::scanFile({ram(0, 10, 0)}));
    // Refused: another folder, paths that leave the folder through .., a subfolder, the folder
    // itself, a relative name and a folder whose name only begins the same way.
    for (const char *path : {"/data/other/x.jxfile", "/data/smartmapping/../rcvrecovery/JXFX", "/mnt/usb1/../../data/rcvrecovery/JXFX",
                             "/data/smartmapping/sub/x.jxfile", "/data/smartmapping/", "a.jxfile", "/data/smartmappingx/a",
                             ""}) {
        SCOPED_TRACE(path);
        g_jxfile_name = QString::fromLatin1(path);
        EXPECT_FALSE(engine->start_job(2, 0));
        // A refused start leaves the job byte at 0.
        EXPECT_EQ(order()[0].load(), 0);
    }
}

TEST_F(CardRecoveryTest, ScanFileLinkedToAFileElsewhereIsNotRead)
{
    litWith({{0, 2, 2}});
    watchProgress();
    write("/data/other/x.jxfile", card_files::scanFile({ram(0, 10, 0)}));
    // A proper file sits in the same folder but is not the one named.
    write("/data/smartmapping/real.jxfile", card_files::scanFile({ram(0, 10, 0)}));
    // A link inside the accepted folder that points to a file outside it.
    ASSERT_EQ(::symlink(root.file("/data/other/x.jxfile").c_str(), root.file("/data/smartmapping/x.jxfile").c_str()), 0);
    g_jxfile_name = QStringLiteral("/data/smartmapping/x.jxfile");
    line_type[8] = 2;
    const size_t seen = chain()->packetLog(0, 2).size();
    ASSERT_TRUE(engine->start_job(2, 0));
    finish();
    // No packet is sent, yet the job still reports 100 and ends as a fault.
    EXPECT_EQ(chain()->packetLog(0, 2).size(), seen);
    EXPECT_EQ(scanProgress.back(), 100);
    EXPECT_TRUE(sawSignal(1)) << "ended as a fault";
}

TEST_F(CardRecoveryTest, TruncatedScanFileEndsAtAHundred)
{
    litWith({{0, 2, 2}});
    watchProgress();
    std::vector<uint8_t> scan = card_files::scanFile({ram(0, 1500, 0)});
    // Only the first packet's 1000 bytes survive whole. Cutting 400 bytes removes part of the
    // second packet's 500.
    scan.resize(scan.size() - 400); // the second packet's data is cut
    write("/data/smartmapping/cut.jxfile", scan);
    g_jxfile_name = QStringLiteral("/data/smartmapping/cut.jxfile");
    line_type[8] = 2;
    const size_t seen = chain()->packetLog(0, 2).size();
    ASSERT_TRUE(engine->start_job(2, 0));
    finish();
    EXPECT_EQ(chain()->packetLog(0, 2).size(), seen + 1) << "only the first packet could be read";
    EXPECT_EQ(scanProgress.back(), 100);
    EXPECT_TRUE(sawSignal(1));
}

TEST_F(CardRecoveryTest, ResultCopiesDuringChecksHoldWholeEntries)
{
    litForCheck({{"fpga0_port3_recover_card", 2}});
    writeRecoveryFile();
    std::atomic<bool> stop{false};
    std::atomic<int> copies{0};
    std::atomic<int> torn{0};
    // Takes copies of the record without pause while the checks rewrite it. Each copy must hold at
    // most one whole entry, with the mark set exactly when an entry is present.
    std::thread gui([&] {
        const QRegularExpression whole(QStringLiteral("^01/02/03/12$"));
        while (!stop.load()) {
            const recovery_result::Copy c = engine->recovery_record().copy();
            bool ok = c.entries.size() <= 1 && c.mark == !c.entries.isEmpty();
            for (const QString &e : c.entries)
                ok = ok && whole.match(e).hasMatch();
            if (!ok)
                ++torn;
            ++copies;
        }
    });
    // The reader runs before the checks start, so that its copies do not
    // depend on when the scheduler gives it a turn.
    const bool reading = waitUntil([&] { return copies.load() > 0; }, 10000, 1);
    // The thread is stopped and joined before FAIL returns. A std::thread that is still joinable
    // when destroyed ends the program.
    if (!reading) {
        stop = true;
        gui.join();
        FAIL() << "the reader made no copy";
    }
    int runs = 0;
    // The loop stops early if a start is refused, and the count is checked after the join.
    for (; runs < 3 && engine->start_job(5, 0); ++runs)
        finish();
    // Joined before the counters are read, so the thread no longer changes them.
    stop = true;
    gui.join();
    ASSERT_EQ(runs, 3) << "a check did not start";
    EXPECT_EQ(torn.load(), 0);
    // The last check leaves the same single entry.
    EXPECT_EQ(engine->recovery_record().copy().entries, QStringList{QStringLiteral("01/02/03/12")});
}

} // namespace
