// The receiving-card records of the output ports, the job step of the
// management pass, the upgrade pass of the thread and the start entries.
#include "fpga_engine_fixture.h"

#include "fpga/card_engine.h"
#include "fpga/card_search.h"

#include <array>

namespace {

using CardEngineTest = FpgaEngineTest;

// Card count (u16) and status byte of ports 0-15 in the parameter RAM.
constexpr std::array<uint16_t, 16> kCount = {100, 102, 108, 110, 560, 564, 568, 572,
                                             640, 644, 648, 652, 656, 660, 664, 668};
constexpr std::array<uint16_t, 16> kStatus = {104, 106, 112, 114, 562, 566, 570, 574,
                                              642, 646, 650, 654, 658, 662, 666, 670};

TEST_F(CardEngineTest, RecordOffsetsOfEveryPort)
{
    for (uint8_t port = 0; port < 16; ++port) {
        EXPECT_EQ(port_params::countOffset(port), kCount[port]) << int(port);
        EXPECT_EQ(port_params::statusOffset(port), kStatus[port]) << int(port);
    }
}

TEST_F(CardEngineTest, CountsAreReadFromEachPortsRecord)
{
    start();
    for (int f = 0; f < 2; ++f) {
        editPara(f, [f](uint8_t *p) {
            for (int port = 0; port < 16; ++port) {
                put16(p, kCount[port], static_cast<uint16_t>(0x100 * (f + 1) + port));
                p[kStatus[port]] = 0xEE; // status bytes do not count
            }
        });
    }
    // Global ports: 0-11 FPGA 0, 12-23 FPGA 1; above 23 nothing.
    for (int g = 0; g < 24; ++g)
        EXPECT_EQ(engine->ports().get_port_card_num(static_cast<uint8_t>(g)), 0x100 * (g / 12 + 1) + g % 12) << g;
    EXPECT_EQ(engine->ports().get_port_card_num(24), 0);
    EXPECT_EQ(engine->ports().get_port_card_num(255), 0);
    // Sums over ports 0-15 (12-15 included): 16 * 0x100 * (f + 1) + (0 + ... + 15).
    EXPECT_EQ(engine->ports().check_netport_card(0), 0x1000 + 120);
    EXPECT_EQ(engine->ports().check_netport_card(1), 0x2000 + 120);
    // The total is taken when a search pass ends.
    EXPECT_EQ(engine->total_card_count(), 0);
    engine->cards()->search().search_answer_mask = card_search::kCheckRequested | 0xFFFF;
    engine->cards()->search().CHECK_search_cmd_status();
    EXPECT_EQ(engine->total_card_count(), 0x3000 + 240);
}

TEST_F(CardEngineTest, SumsWrapAtSixteenBits)
{
    start();
    for (int f = 0; f < 2; ++f)
        editPara(f, [](uint8_t *p) {
            for (int port = 0; port < 16; ++port)
                put16(p, kCount[port], 0x1001);
        });
    // 16 * 0x1001 = 0x10010.
    EXPECT_EQ(engine->ports().check_netport_card(0), 0x0010);
    engine->cards()->search().search_answer_mask = card_search::kCheckRequested | 0xFFFF;
    engine->cards()->search().CHECK_search_cmd_status();
    EXPECT_EQ(engine->total_card_count(), 0x0020);
}

TEST_F(CardEngineTest, PortLosingItsLinkHasOnlyItsRecordCleared)
{
    lightUp();
    for (uint8_t lost = 0; lost < 12; ++lost) {
        SCOPED_TRACE(int(lost));
        // Every port of FPGA 1 holds cards, in the mirror and in the chip.
        editPara(1, [this](uint8_t *p) {
            for (int port = 0; port < 16; ++port) {
                put16(p, kCount[port], static_cast<uint16_t>(port + 3));
                p[kStatus[port]] = static_cast<uint8_t>(0x40 + port);
                engine->write_fpga_ram(p + kCount[port], kCount[port], 2, 1, 1);
                engine->write_fpga_ram(p + kStatus[port], kStatus[port], 1, 1, 1);
            }
        });
        // Ports 0-11 linked but `lost`; 12-15 have no link bit and keep theirs.
        fpga(1)->setLinkMask(static_cast<uint16_t>(0x0FFF & ~(1u << lost)));
        engine->ports().update_eth_state(1);
        const auto p = para(1);
        for (int port = 0; port < 16; ++port) {
            const bool cleared = port == lost;
            const uint16_t count = cleared ? 0 : static_cast<uint16_t>(port + 3);
            const uint8_t status = cleared ? 0 : static_cast<uint8_t>(0x40 + port);
            EXPECT_EQ(p[kCount[port]] | p[kCount[port] + 1] << 8, count) << "mirror port " << port;
            EXPECT_EQ(p[kStatus[port]], status) << "mirror port " << port;
            EXPECT_EQ(fpga(1)->ram(1, kCount[port], 2), (std::vector<uint8_t>{uint8_t(count), 0})) << "chip port " << port;
            EXPECT_EQ(fpga(1)->ram(1, kStatus[port], 1), (std::vector<uint8_t>{status})) << "chip port " << port;
        }
    }
}

TEST_F(CardEngineTest, StartEntriesRefuseWhatCannotRunAndSetNothing)
{
    start();
    std::array<uint8_t, 36> before{};
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = order()[i].load();
    // No such job; a scan load without an accepted scan file; a self-recovery
    // before any check found a card.
    g_jxfile_name = QStringLiteral("/data/other/x.jxfile");
    for (int op : {0, 2, 6, 7, 255}) {
        for (uint32_t arg : {0u, 9u, 0xFFFFFFFFu})
            EXPECT_FALSE(engine->start_job(static_cast<uint8_t>(op), arg)) << op << " " << arg;
    }
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(order()[i].load(), before[i]) << i;
}

TEST_F(CardEngineTest, OneJobOrTheUpgradeAtATime)
{
    start();
    // A running job refuses every other start, the upgrade's too.
    ASSERT_TRUE(engine->start_job(5, 0));
    EXPECT_EQ(order()[0].load(), 5);
    EXPECT_FALSE(engine->start_job(3, 0));
    EXPECT_FALSE(engine->start_usb_upgrade());
    EXPECT_FALSE(upgrading());
    order()[0] = 0;
    // A running upgrade refuses the jobs and a second upgrade.
    ASSERT_TRUE(engine->start_usb_upgrade());
    EXPECT_TRUE(upgrading());
    for (int op : {1, 2, 3, 4, 5, 6})
        EXPECT_FALSE(engine->start_job(static_cast<uint8_t>(op), 0)) << op;
    EXPECT_FALSE(engine->start_usb_upgrade());
    EXPECT_EQ(order()[0].load(), 0);
}

TEST_F(CardEngineTest, HostMarkEndsAfterQuietWhateverTheJob)
{
    // The periodic checks (no job) and every job end a host's activity mark
    // once 80 ticks passed after its last frame; no job step runs meanwhile.
    start();
    for (uint8_t job : {0, 1, 2, 3, 4, 5, 6, 7, 255}) {
        SCOPED_TRACE(int(job));
        order()[0] = job;
        order()[1] = 0;
        pc_cmd_valid = 1;
        pc_cmd_time = G_timeTicks.load();
        tick(80);
        EXPECT_EQ(pc_cmd_valid.load(), 1) << "80 ticks are not yet more than 80";
        EXPECT_EQ(order()[1].load(), 0) << "no job step while the host is active";
        tick(1);
        EXPECT_EQ(pc_cmd_valid.load(), 0);
    }
}

TEST_F(CardEngineTest, UpgradeRequestTakesTheThreadsPasses)
{
    start();
    clockUp();
    auto passes = [this](int n) {
        for (int i = 0; i < n; ++i) {
            ++G_timeTicks;
            engine->thread_pass();
        }
    };
    // With nothing on the stick the upgrade is over after its four steps;
    // those passes are the upgrade's: nothing reaches the FPGAs.
    ASSERT_TRUE(engine->start_usb_upgrade());
    passes(3);
    EXPECT_TRUE(upgrading());
    passes(1);
    EXPECT_FALSE(upgrading());
    EXPECT_TRUE(sawSignal(104));
    EXPECT_EQ(engine->bus().bringupState(0), 0);
    EXPECT_EQ(engine->bus().reg(0, 31), 0);
    // The bring-up reads the version after 301 management passes.
    passes(400);
    EXPECT_NE(engine->bus().bringupState(0), 0);
    EXPECT_NE(engine->bus().reg(0, 31), 0);
}

} // namespace
