// Smart mapping, the save to the cards' flash and the mapping switch, ticks
// by hand.
#include "card_fixture.h"

namespace {

// Fixture that records every progress value a job reports, each paired with the tick count at that
// moment. It also writes the 12-byte layout record that the jobs read from line_type.
class CardJobsTest : public CardTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so the engine and chains exist before the recorded progress
        // is emptied for this test.
        CardTest::SetUp();
        progress.clear();
    }
    // Each emission appends (value, G_timeTicks), so tests can measure the ticks between two
    // steps, such as the 201 to 203 gap before 100. Call it once per engine: a second connection
    // would record every value twice.
    void watchProgress()
    {
        QObject::connect(engine->job_progress(), &card_progress::progress,
                         [this](int p) { progress.push_back({p, G_timeTicks.load()}); });
    }
    // Packs the record little-endian: width, height, x offset and y offset take two bytes each,
    // low byte first, then one byte each for port, rows, columns and pattern. For example, w 128
    // gives 0x80, 0x00.
    void setLayout(uint16_t w, uint16_t h, uint16_t xo, uint16_t yo, uint8_t port, uint8_t rows, uint8_t cols, uint8_t pattern)
    {
        const uint8_t b[12] = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), uint8_t(xo), uint8_t(xo >> 8),
                               uint8_t(yo), uint8_t(yo >> 8), port, rows, cols, pattern};
        for (int i = 0; i < 12; ++i)
            line_type[i] = b[i];
    }
    // Drops the tick counts so that whole sequences of values can be compared.
    std::vector<int> values() const
    {
        std::vector<int> v;
        for (const auto &p : progress)
            v.push_back(p.first);
        return v;
    }
    // Packets the chain of (f, port) took from index `from` of its log on.
    Bytes packetAt(int f, int port, size_t index) { return chain()->packetLog(f, port).at(index); }

    // Pairs of (progress value, G_timeTicks when emitted), in emission order.
    std::vector<std::pair<int, uint32_t>> progress;
};

TEST_F(CardJobsTest, SmartMappingOfThreeCardsUnderPattern2)
{
    // FPGA 1, port 2, three cards. The global port in the layout is 12 · FPGA + port, so 12 + 2 =
    // 14.
    litWith({{1, 2, 3}});
    watchProgress();
    // Port 14 = FPGA 1 port 2; one row of three 128 x 64 cabinets, offsets.
    setLayout(128, 64, 16, 8, 14, 1, 3, 2);
    // The log length before the start, so the checks below index only the packets this job sends.
    const size_t seen = chain()->packetLog(1, 2).size();
    ASSERT_TRUE(engine->start_job(1, 0));
    // The page may change its record meanwhile: the job keeps its copy.
    setLayout(1, 1, 0, 0, 3, 9, 9, 7);
    // The job has ended once byte 0 of the work order is back to 0. A negative result means the
    // 1000-tick limit ran out first.
    ASSERT_GE(runUntil([this] { return order()[0].load() == 0; }, 1000), 0);
    // The three cards step by 25. Then 75 is reported a second time, and 90 and 100 close the job.
    EXPECT_EQ(values(), (std::vector<int>{25, 50, 75, 75, 90, 100}));
    ASSERT_EQ(progress.size(), 6u);
    // The last step comes about 201 ticks after 90. The range 201 to 203 allows for where the wait
    // starts within a tick.
    EXPECT_GE(progress[5].second - progress[4].second, 201u);
    EXPECT_LE(progress[5].second - progress[4].second, 203u);
    const auto log = chain()->packetLog(1, 2);
    // One position packet per card plus one closing packet.
    ASSERT_EQ(log.size(), seen + 4);
    for (int i = 0; i < 3; ++i) {
        const Bytes &p = log[seen + size_t(i)];
        // 22 bytes of packet and the check byte.
        ASSERT_EQ(p.size(), 23u);
        // The low bits of the destination carry the card index i.
        EXPECT_EQ(le16(p, 0), 0x2000 | i) << "card " << i << " of port 2's chain";
        // The port byte is one more than the chain's port 2.
        EXPECT_EQ(p[7], 3);
        // The same operation byte that the RAM-write builder puts at offset 9.
        EXPECT_EQ(p[9], 0x60);
        // The x offset plus column · width. For example, card 2 gives 16 + 256 = 272.
        EXPECT_EQ(le16(p, 18), 16 + 128 * i);
        // With one row, pattern 2 puts every card at row offset 0, so y is the y offset alone.
        EXPECT_EQ(le16(p, 20), 8);
        EXPECT_TRUE(checkOk(p));
        const sim::CardChainSim::Card card = chain()->card(1, 2, i);
        EXPECT_TRUE(card.positioned);
        EXPECT_EQ(card.x, 16 + 128 * i);
        EXPECT_EQ(card.y, 8);
    }
    // Matches the packet that ram_reset_cmd_create(o, 1, 0xFFFF, 2) builds, as checked in
    // card_packets_test.
    EXPECT_EQ(log[seen + 3], withCheck({0xFE, 0x2F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x03, 0x00, 0xA0, 0x01, 0xFF, 0x01, 0xFF}));
    // The step byte is cleared along with the job byte.
    EXPECT_EQ(order()[1].load(), 0);
}

TEST_F(CardJobsTest, SmartMappingPlacesCardsBeyondTheLayoutOnFurtherRows)
{
    // Three cards on a layout of one row of two 100 x 50 cabinets, left to
    // right from the top (pattern 10: x = c·w, y = r·h), offsets 7 and 9: the
    // third card starts a second row.
    litWith({{0, 5, 3}});
    setLayout(100, 50, 7, 9, 5, 1, 2, 10);
    ASSERT_TRUE(engine->start_job(1, 0));
    ASSERT_GE(runUntil([this] { return order()[0].load() == 0; }, 1000), 0);
    // The third card wraps to row 1, column 0: x = 7 + 0 · 100 = 7, y = 9 + 1 · 50 = 59.
    const std::pair<int, int> expected[3] = {{7, 9}, {107, 9}, {7, 59}};
    for (int i = 0; i < 3; ++i) {
        const sim::CardChainSim::Card card = chain()->card(0, 5, i);
        EXPECT_TRUE(card.positioned) << "card " << i;
        EXPECT_EQ(std::make_pair(int(card.x), int(card.y)), expected[i]) << "card " << i;
    }
}

TEST_F(CardJobsTest, SilentCardIsPassedOverAfter1200Ticks)
{
    // Two cards on a port whose cards never answer.
    litWith({{0, 4, 2}}, {{"fpga0_port4_silent", 1}});
    watchProgress();
    setLayout(64, 64, 0, 0, 4, 1, 2, 10);
    const size_t seen = chain()->packetLog(0, 4).size();
    ASSERT_TRUE(engine->start_job(1, 0));
    std::vector<uint32_t> sentAt;
    // Records the tick at which each new packet appears in the log. It stops after two packets or
    // 1400 ticks.
    for (int t = 0; t < 1400 && sentAt.size() < 2; ++t) {
        tick();
        if (chain()->packetLog(0, 4).size() > seen + sentAt.size())
            sentAt.push_back(G_timeTicks.load());
    }
    ASSERT_EQ(sentAt.size(), 2u);
    // The second card is sent to only after the 1200-tick wait for the first card's answer runs
    // out.
    EXPECT_GE(sentAt[1] - sentAt[0], 1201u);
    EXPECT_LE(sentAt[1] - sentAt[0], 1204u);
    // While waiting the progress ticks on, 1, 2, ... every 101 ticks.
    const std::vector<int> v = values();
    // With two cards, the whole-step values are 33 and 66. In between, the wait counts 1 to 11,
    // since 11 · 101 = 1111 ticks still lies inside the 1200-tick wait.
    ASSERT_GE(v.size(), 13u);
    EXPECT_EQ(v[0], 33);
    for (int k = 1; k <= 11; ++k)
        EXPECT_EQ(v[size_t(k)], k);
    EXPECT_EQ(v[12], 66);
}

TEST_F(CardJobsTest, PortWithoutCardsEndsWith90And100)
{
    // Cards exist only on port 0, while the layout names port 7. The job finds no cards and sends
    // nothing to either port.
    litWith({{0, 0, 1}});
    watchProgress();
    setLayout(64, 64, 0, 0, 7, 1, 1, 1);
    const uint64_t before = chain()->packets(0, 0) + chain()->packets(0, 7);
    ASSERT_TRUE(engine->start_job(1, 0));
    ASSERT_GE(runUntil([this] { return order()[0].load() == 0; }, 400), 0);
    EXPECT_EQ(values(), (std::vector<int>{90, 100}));
    // The same wait of about 201 ticks between 90 and 100 as in the three-card case.
    EXPECT_GE(progress[1].second - progress[0].second, 201u);
    EXPECT_EQ(chain()->packets(0, 0) + chain()->packets(0, 7), before);
}

TEST_F(CardJobsTest, SaveAndSwitchGoOnlyToPortsWithCards)
{
    // FPGA 0 port 1 with two cards, and FPGA 1 port 11 (global 23) with one card.
    litWith({{0, 1, 2}, {1, 11, 1}});
    watchProgress();
    // Port 0 of each FPGA has no cards, so its packet count must not change during the jobs.
    const uint64_t quiet[] = {chain()->packets(0, 0), chain()->packets(1, 0)};
    auto logSize = [this](int f, int p) { return chain()->packetLog(f, p).size(); };
    size_t at1 = logSize(0, 1), at23 = logSize(1, 11);
    ASSERT_TRUE(engine->start_job(3, 0));
    ASSERT_GE(runUntil([this] { return order()[0].load() == 0; }, 1000), 0);
    // Global ports 1 and 23: 1 * 100 / 25 = 4, 23 * 100 / 25 = 92.
    EXPECT_EQ(values(), (std::vector<int>{4, 92, 95, 100}));
    // The save packet for port 1 carries port byte 0x02. Port 11 of FPGA 1 carries 0x0C, which is
    // its local port plus one.
    EXPECT_EQ(packetAt(0, 1, at1), withCheck({0xFF, 0x0F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x02, 0x00, 0x81, 0xFF, 0x00}));
    EXPECT_EQ(packetAt(1, 11, at23), withCheck({0xFF, 0x0F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x0C, 0x00, 0x81, 0xFF, 0x00}));
    // Every card on both ports records one save.
    EXPECT_EQ(chain()->card(0, 1, 0).saved, 1);
    EXPECT_EQ(chain()->card(0, 1, 1).saved, 1);
    EXPECT_EQ(chain()->card(1, 11, 0).saved, 1);
    EXPECT_EQ(chain()->packets(0, 0), quiet[0]);
    EXPECT_EQ(chain()->packets(1, 0), quiet[1]);
    // The mapping switch on, then off.
    for (uint32_t value : {9u, 0u}) {
        // Emptied for each run, so that every run's values are compared on their own.
        progress.clear();
        // Only port 1's log position is updated; port 23 is checked through its card state
        // instead.
        at1 = logSize(0, 1);
        ASSERT_TRUE(engine->start_job(4, value));
        ASSERT_GE(runUntil([this] { return order()[0].load() == 0; }, 1000), 0);
        EXPECT_EQ(values(), (std::vector<int>{4, 92, 95, 100}));
        // The last byte is the job's value, as mapping_enable_cmd_create builds it from the work
        // order.
        EXPECT_EQ(packetAt(0, 1, at1),
                  withCheck({0xFF, 0x0F, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x02, 0x00, 0xA0, 0x03, 0x0F, 0x01, uint8_t(value)}));
        EXPECT_EQ(chain()->card(0, 1, 1).mapping, value);
        EXPECT_EQ(chain()->card(1, 11, 0).mapping, value);
    }
}

TEST_F(CardJobsTest, SaveWithNoCardsAnywhereEmits95Then100)
{
    litWith({});
    watchProgress();
    // With no card anywhere, only the closing values are reported.
    ASSERT_TRUE(engine->start_job(3, 0));
    ASSERT_GE(runUntil([this] { return order()[0].load() == 0; }, 600), 0);
    EXPECT_EQ(values(), (std::vector<int>{95, 100}));
}

TEST_F(CardJobsTest, HostActivityFreezesTheStepsUntil80QuietTicks)
{
    // One silent card: the save waits 100 * 1 + 1200 ticks for its answer.
    litWith({{0, 2, 1}}, {{"fpga0_port2_silent", 1}});
    // One silent card: per the comment above, the save step waits for its answer.
    ASSERT_TRUE(engine->start_job(3, 0));
    // Step 3 is the wait for the card's answer.
    ASSERT_GE(runUntil([this] { return order()[1].load() == 3; }, 100), 0);
    // A host frame every 50 ticks for 2000 ticks: the wait does not run out.
    for (int i = 0; i < 40; ++i) {
        // A host frame is marked by the valid flag and its tick time. Frames 50 ticks apart never
        // leave the 80 quiet ticks the step needs to run on.
        pc_cmd_valid = 1;
        pc_cmd_time = G_timeTicks.load();
        tick(50);
        ASSERT_EQ(order()[1].load(), 3) << i;
    }
    // Quiet from here: the mark goes after 81 ticks, the time-out counts
    // from then.
    const int released = runUntil([] { return pc_cmd_valid.load() == 0; }, 100);
    // The last frame came 50 ticks before this wait began, and the mark clears 81 ticks after a
    // frame, so at least 31 ticks remain.
    EXPECT_GE(released, 30);
    const uint32_t from = G_timeTicks.load();
    ASSERT_GE(runUntil([this] { return order()[1].load() != 3; }, 2000), 0);
    // 1300 = 100 · 1 + 1200. The count starts when the mark clears, not when the job started.
    EXPECT_GE(G_timeTicks.load() - from, 1300u);
    EXPECT_LE(G_timeTicks.load() - from, 1303u);
}

TEST_F(CardJobsTest, StartIsRefusedWhileAJobOrTheUpgradeRuns)
{
    litWith({{0, 2, 1}}, {{"fpga0_port2_silent", 1}});
    ASSERT_TRUE(engine->start_job(3, 0));
    // Jobs 1, 3 and 4 are all refused while the save runs.
    for (uint8_t op : {1, 3, 4})
        EXPECT_FALSE(engine->start_job(op, 9)) << int(op);
    // The refused starts leave the running job's byte unchanged.
    EXPECT_EQ(order()[0].load(), 3);
    // Clearing the job byte by hand shows that the next refusal comes from the upgrade alone.
    order()[0] = 0;
    ASSERT_TRUE(engine->start_usb_upgrade());
    EXPECT_FALSE(engine->start_job(4, 9));
    EXPECT_EQ(order()[0].load(), 0);
    upgradeRunsOut();
    // The job value is stored whole, as a 32-bit word at offset 16 of the work order. This is
    // where mapping_enable_cmd_create reads it.
    ASSERT_TRUE(engine->start_job(4, 0x12345609));
    EXPECT_EQ(order().u32(16), 0x12345609u);
    // The step is still 0 right after the start.
    EXPECT_EQ(order()[1].load(), 0);
}

} // namespace
