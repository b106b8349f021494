// The card search: sweeps over the linked ports, the booking of answers,
// the check that clears silent ports, the total count.
#include "card_fixture.h"

namespace {

using CardSearchTest = CardTest;

// The 30-byte search command of `port` (the port within its FPGA).
Bytes searchCommand(uint8_t port)
{
    Bytes b{0xFE, uint8_t(0x0F | (port & 3) << 4), 0x00, 0xF0, 0x10, 0xAA, 0xFF, uint8_t(port + 1), 0x00, 0x10};
    b.resize(17, 0);                      // 10-15 zero, 16 flag 0
    b.insert(b.end(), {0, 0, 0, 0});      // identifier
    b.insert(b.end(), {0xFF, 0x00});
    b.insert(b.end(), {0, 0, 0, 0, 0, 0}); // value, two zero bytes
    return withCheck(b);
}

TEST_F(CardSearchTest, SweepsBookEveryCabledPortsCount)
{
    lightUp();
    cable({{0, 0, 4}, {0, 3, 2}, {1, 1, 3}});
    tick(400); // five sweeps
    EXPECT_EQ(record(0, 0), 4);
    EXPECT_EQ(record(0, 3), 2);
    EXPECT_EQ(record(1, 1), 3);
    EXPECT_EQ(chipRecord(0, 0), 4);
    EXPECT_EQ(chipRecord(0, 3), 2);
    EXPECT_EQ(chipRecord(1, 1), 3);
    for (int f = 0; f < 2; ++f)
        for (int p = 0; p < 16; ++p)
            if (!((f == 0 && (p == 0 || p == 3)) || (f == 1 && p == 1))) {
                EXPECT_EQ(record(f, p), 0) << f << "/" << p;
            }
    EXPECT_EQ(engine->total_card_count(), 9);
    EXPECT_EQ(engine->ports().get_port_card_num(13), 3);
    // What went out on the port is the search command.
    EXPECT_EQ(chain()->lastPacket(0, 3), searchCommand(3));
    EXPECT_EQ(chain()->lastPacket(1, 1), searchCommand(1));
    // One pass every 80 ticks: five passes, each port of a pair with one
    // linked port searched in each.
    EXPECT_GE(chain()->packets(0, 3), 4u);
    EXPECT_LE(chain()->packets(0, 3), 6u);
}

TEST_F(CardSearchTest, SilencedPortReadsZeroAfterTheNextCheckOthersKeepTheirs)
{
    lightUp();
    cable({{0, 0, 4}, {0, 3, 2}, {1, 1, 3}});
    tick(250);
    ASSERT_EQ(record(0, 3), 2);
    cable({{0, 0, 4}, {0, 3, 2}, {1, 1, 3}}, {{"fpga0_port3_silent", 1}});
    // Searched in the next pass, cleared at the check of the pass after.
    int cleared = -1;
    for (int t = 1; t <= 200 && cleared < 0; ++t) {
        tick();
        if (record(0, 3) == 0)
            cleared = t;
        ASSERT_EQ(record(0, 0), 4) << t;
        ASSERT_EQ(record(1, 1), 3) << t;
    }
    EXPECT_GT(cleared, 0);
    EXPECT_EQ(chipRecord(0, 3), 0);
    tick(80);
    EXPECT_EQ(engine->total_card_count(), 7);
}

TEST_F(CardSearchTest, CheckClearsOnlyThePortSearchedInASilentPair)
{
    start();
    // FPGA 1 ports 4 and 5 (pair 2) and FPGA 0 port 0 hold counts.
    engine->ports().set_port_record(1, 4, 2, 0);
    engine->ports().set_port_record(1, 5, 3, 0);
    engine->ports().set_port_record(0, 0, 6, 0);
    // Pass over the even ports: FPGA 1 port 4 searched, its pair silent;
    // FPGA 0 port 0 searched and answered.
    search().search_port_mask = 1u << (4 + 16) | 1u << 0;
    search().search_answer_mask = card_search::kCheckRequested | 1u << 0;
    search().CHECK_search_cmd_status();
    EXPECT_EQ(record(1, 4), 0);
    EXPECT_EQ(record(1, 5), 3) << "not searched in that pass";
    EXPECT_EQ(record(0, 0), 6);
    EXPECT_EQ(search().search_port_mask.load(), 0u);
    EXPECT_EQ(search().search_answer_mask.load(), 0u);
    EXPECT_EQ(engine->total_card_count(), 9);
    // An odd pass over port 5: cleared in turn. Without the check bit nothing happens.
    search().search_port_mask = 1u << (5 + 16);
    search().search_answer_mask = card_search::kOddPass;
    search().CHECK_search_cmd_status();
    EXPECT_EQ(record(1, 5), 3);
    search().search_answer_mask = card_search::kCheckRequested | card_search::kOddPass;
    search().CHECK_search_cmd_status();
    EXPECT_EQ(record(1, 5), 0);
}

TEST_F(CardSearchTest, PassesAlternateBetweenThePortsOfAPair)
{
    lightUp();
    cable({{1, 4, 2}, {1, 5, 3}});
    const uint64_t even = chain()->packets(1, 4), odd = chain()->packets(1, 5);
    tick(80 * 6);
    EXPECT_EQ(chain()->packets(1, 4) - even, 3u);
    EXPECT_EQ(chain()->packets(1, 5) - odd, 3u);
    EXPECT_EQ(record(1, 4), 2);
    EXPECT_EQ(record(1, 5), 3);
}

TEST_F(CardSearchTest, AnswerThatLeftThePortToTheAddressIsBookedByItsGroup)
{
    start();
    // Byte 7 = 0, source 0x3123, taken from the block of pair 2 (group 1):
    // port number 4 * 1 + 3 + 1 = 8, i.e. port 7.
    Bytes answer = withCheck({0x00, 0xF0, 0x23, 0x31, 0x10, 0xAA, 0xFF, 0x00, 0x00, 0x10, 0x00, 0x05, 0x01, 0x09});
    search().Search_concurrent_back_result(answer.data(), uint32_t(answer.size()), 1, 0);
    EXPECT_EQ(answer[7], 8);
    EXPECT_EQ(record(0, 7), 0x0105);
    EXPECT_EQ(status(0, 7), 0x09);
    // Port numbers outside 1-16 are ignored.
    for (uint8_t number : {17, 200}) {
        Bytes other = answer;
        other[7] = number;
        search().Search_concurrent_back_result(other.data(), uint32_t(other.size()), 1, 1);
    }
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(record(1, p), 0) << p;
}

TEST_F(CardSearchTest, BadCheckByteAnswersAreAcknowledgedAndTheirPortCleared)
{
    lightUp();
    cable({{0, 6, 5}});
    tick(250);
    ASSERT_EQ(record(0, 6), 5);
    cable({{0, 6, 5}}, {{"fpga0_port6_bad_check", 1}});
    tick(250);
    EXPECT_EQ(record(0, 6), 0);
    EXPECT_EQ(fpga(0)->pendingAnswers(3), 0u) << "every answer taken";
}

TEST_F(CardSearchTest, ShortAnswerWithAGoodCheckByteKeepsItsPortButBooksNothing)
{
    // The cards' answers end before the count; with a good check byte the
    // pair answered, so its port is not cleared, but nothing is booked: the
    // count from before stays although the chain now holds more cards.
    const struct {
        const char *what;
        bool badCheck;
        uint16_t count;
    } cases[] = {
        {"good check byte", false, 5},
        {"bad check byte", true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        engine.reset();
        lightUp();
        cable({{0, 6, 5}});
        tick(250);
        ASSERT_EQ(record(0, 6), 5);
        std::map<std::string, int> faults{{"fpga0_port6_short", 1}};
        if (c.badCheck)
            faults["fpga0_port6_bad_check"] = 1;
        cable({{0, 6, 7}}, faults);
        const uint64_t searched = chain()->packets(0, 6);
        tick(250);
        ASSERT_GE(chain()->packets(0, 6), searched + 2) << "searched in the passes since";
        EXPECT_EQ(record(0, 6), c.count);
        EXPECT_EQ(chipRecord(0, 6), c.count);
        EXPECT_EQ(fpga(0)->pendingAnswers(3), 0u) << "every answer taken";
    }
}

TEST_F(CardSearchTest, UnpluggedPortIsClearedAtOnceAndHostActivityStopsTheSweep)
{
    lightUp();
    cable({{0, 0, 4}, {0, 9, 2}});
    tick(250);
    ASSERT_EQ(record(0, 9), 2);
    // Unplugged: the link watch sees it within a quarter second.
    cable({{0, 0, 4}});
    tick(30);
    EXPECT_EQ(record(0, 9), 0);
    EXPECT_EQ(chipRecord(0, 9), 0);
    EXPECT_EQ(record(0, 0), 4);
    // A host frame every 50 ticks: no search goes out.
    const uint64_t before = chain()->packets(0, 0);
    for (int i = 0; i < 8; ++i) {
        pc_cmd_valid = 1;
        pc_cmd_time = G_timeTicks.load();
        tick(50);
    }
    EXPECT_EQ(chain()->packets(0, 0), before);
    // A port marked searched (port 5 is not cabled, so no sweep marks it).
    search().search_port_mask = 1u << 5;
    tick(81);
    EXPECT_EQ(pc_cmd_valid.load(), 0);
    EXPECT_EQ(search().search_port_mask.load() & (1u << 5), 0u) << "forgotten when the host went quiet";
    tick(160);
    EXPECT_GT(chain()->packets(0, 0), before);
}

} // namespace
