#include "fpga_engine_fixture.h"
#include "fpga/card_engine.h"
#include "fpga/card_search.h"

#include <chrono>

namespace {

using LedHandshakeTest = FpgaEngineTest;

TEST_F(LedHandshakeTest, StepsTakeTheirTicksAndReleaseTheScaler)
{
    lightUp();
    ASSERT_TRUE(fpga_manage::start_led_handshake());
    EXPECT_EQ(engine->led().para(), 1);
    EXPECT_EQ(engine->led().setup(), 0);
    const uint32_t first = G_timeTicks.load() + 1;
    tick();
    EXPECT_EQ(engine->led().setup(), 1);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0x04) << "black at step 0";
    EXPECT_EQ(fpga(1)->reg(0) & 0x04, 0x04);
    // Step 1 waits 11 ticks, step 2 another 31.
    const int released = runUntil([this] { return engine->led().para() == 0; }, 200);
    ASSERT_GE(released, 0);
    EXPECT_GE(G_timeTicks.load() - first, 42u);
    EXPECT_EQ(fpga(0)->reg(3) & 0x20, 0) << "output enable off";
    EXPECT_EQ(engine->led().setup(), 0);

    // The scaler side set up its panel.
    const int resetsBefore = fpga(0)->resetCount();
    engine->led_panel_ready();
    EXPECT_EQ(engine->led().para(), 2);
    tick();
    EXPECT_EQ(engine->led().para(), 0);
    EXPECT_EQ(FpgaPadLines::instance()->word(FpgaPadLines::FPGA0_RST), 0);
    EXPECT_EQ(FpgaPadLines::instance()->word(FpgaPadLines::FPGA1_RST), 0);
    EXPECT_EQ(fpga(0)->resetCount(), resetsBefore + 1);
    tick(50);
    EXPECT_EQ(FpgaPadLines::instance()->word(FpgaPadLines::FPGA0_RST), 0) << "held for more than 50 ticks";
    tick(1);
    EXPECT_EQ(FpgaPadLines::instance()->word(FpgaPadLines::FPGA0_RST), 16);
    EXPECT_EQ(engine->bus().reg(0, 80), 0);
    EXPECT_FALSE(engine->get_fpga_status());
    // A full bring-up follows and the picture comes back.
    ASSERT_GE(runUntil([this] { return bothLit(); }), 0);
    EXPECT_EQ(engine->bus().reg(0, 80), 3);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0);
}

TEST_F(LedHandshakeTest, AStartPutsTheStepBackWhereverTheRefreshLeftIt)
{
    // The hand-shake and the output refresh share the step word: a writer's
    // start in the middle of a refresh (step 100, unknown to the hand-shake)
    // begins the hand-shake at its own first step.
    lightUp();
    engine->led().request_output_refresh();
    ASSERT_GE(runUntil([this] { return engine->led().setup() == 100; }, 200), 0);
    ASSERT_TRUE(fpga_manage::start_led_handshake());
    EXPECT_EQ(engine->led().setup(), 0);
    tick();
    EXPECT_EQ(engine->led().setup(), 1);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0x04) << "black at step 0";
    ASSERT_GE(runUntil([this] { return engine->led().para() == 0; }, 200), 0);
    EXPECT_EQ(engine->led().setup(), 0);
}

TEST_F(LedHandshakeTest, StartOnlyWhileBothFpgasRun)
{
    start();
    clockUp(true, false);
    tick(400);
    ASSERT_EQ(engine->bus().reg(0, 80), 3);
    ASSERT_NE(engine->bus().reg(1, 80), 3);
    EXPECT_FALSE(fpga_manage::start_led_handshake());
    tick(100);
    EXPECT_EQ(engine->led().para(), 0);
    EXPECT_EQ(engine->led().setup(), 0);
}

TEST_F(LedHandshakeTest, OutputRefreshTogglesAndShows)
{
    lightUp();
    engine->screen().SCREEN_fpgactrl_status(0);
    fpga(0)->clearAccesses();
    engine->led().request_output_refresh();
    const int taken = runUntil([this] { return engine->led().freeze() == 0; }, 400);
    ASSERT_GE(taken, 5 * 21) << "five steps of 21 ticks after the first";
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0) << "shown at the end";
    EXPECT_EQ(fpga(1)->reg(23) & 0x21, 0x01);
    // Register 23 bit 5 was set and cleared again on both FPGAs.
    bool set = false, cleared = false;
    for (const auto &a : fpga(0)->accesses()) {
        if (!a.ram && !a.read && a.address == 23 && a.mask == 0x20) {
            if (a.data[0] & 0x20)
                set = true;
            else if (set)
                cleared = true;
        }
    }
    EXPECT_TRUE(set);
    EXPECT_TRUE(cleared);
}

TEST_F(LedHandshakeTest, OutputRefreshGivesUpWaitingForTheLock)
{
    lightUp();
    sim::FpgaSim::Faults f;
    f.noLock = true;
    fpga(1)->setFaults(f);
    engine->read_from_register(22, 1);
    engine->led().request_output_refresh();
    const int taken = runUntil([this] { return engine->led().freeze() == 0; }, 8000);
    ASSERT_GE(taken, 500 * 11) << "500 polls of the lock, more than 10 ticks apart";
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0) << "the picture is shown anyway";
}

TEST_F(LedHandshakeTest, FpgasHeldInResetAreNotReadyAndTheSearchWaitsForTheirBringUp)
{
    lightUp();
    card_search &search = engine->cards()->search();
    const uint32_t first = search.sweeps();
    ASSERT_GE(runUntil([&] { return search.sweeps() != first; }, 200), 0);
    // The next sweep falls due (80 ticks after this one) while the reset of
    // the hand-shake is held (50 ticks).
    tick(40);
    const uint32_t sweeps = search.sweeps();
    const uint64_t sent0 = fpga(0)->packetsSent();
    // Reads of the transmitters' ready registers (129 and 145): a wait for a
    // transmitter polls them every millisecond for up to 3 s.
    auto readyPolls = [this] {
        return fpga(0)->regReads(129) + fpga(0)->regReads(145) + fpga(1)->regReads(129) + fpga(1)->regReads(145);
    };
    const uint64_t polls0 = readyPolls();
    engine->led_panel_ready();
    tick();
    ASSERT_EQ(FpgaPadLines::instance()->word(FpgaPadLines::FPGA0_RST), 0);
    EXPECT_FALSE(engine->get_fpga_status());
    tick(49);
    const uint64_t polls = readyPolls() - polls0;
    ASSERT_EQ(FpgaPadLines::instance()->word(FpgaPadLines::FPGA1_RST), 0) << "still held";
    EXPECT_FALSE(engine->get_fpga_status());
    EXPECT_EQ(search.sweeps(), sweeps) << "no sweep over FPGAs held in reset";
    EXPECT_EQ(polls, 0u) << "a wait for a transmitter of a held FPGA";

    // Once both are released and lit again the search runs as before.
    ASSERT_GE(runUntil([] { return FpgaPadLines::instance()->word(FpgaPadLines::FPGA1_RST) != 0; }, 10), 0);
    ASSERT_GE(runUntil([this] { return bothLit(); }), 0);
    EXPECT_TRUE(engine->get_fpga_status());
    EXPECT_GE(runUntil([&] { return search.sweeps() != sweeps; }, 200), 0);
    EXPECT_GT(fpga(0)->packetsSent(), sent0);
}

} // namespace
