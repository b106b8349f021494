/*
 * Drives the engine's bring-up and light-on over simulated clocks and ticks, from clock start to a
 * lit screen. Faults are injected through the FPGA sim's knobs: a missing clock, link errors, a
 * parameter-RAM mismatch and a link that never locks. Most tests call start() and clockUp() and
 * then set BringUp::g_source_online to 2, since light-on keeps the screen black until then. Later
 * tests cover a stored parameter image from flash, an engine whose pad lines cannot be requested,
 * the link-mask report, the threaded run and the link watch that retrains bad lanes.
 */
#include "core/bring_up.h"
#include "fpga_engine_fixture.h"
#include "wait_until.h"

namespace {

using BringupTest = FpgaEngineTest;

TEST_F(BringupTest, BothFpgasReachLightOn)
{
    start();
    clockUp();
    // Clock state 2 on both sides is the starting point here; an FPGA whose clock never starts
    // shows 0 instead.
    EXPECT_EQ(BringUp::g_clk_state[0].load(), 2);
    EXPECT_EQ(BringUp::g_clk_state[1].load(), 2);
    BringUp::g_source_online = 2;
    // The tick count is checked as non-negative before its size is compared.
    const int ticks = runUntil([this] { return bothLit(); });
    ASSERT_GE(ticks, 0);
    EXPECT_GT(ticks, 100);  // the light-on waits add up to well over a second
    EXPECT_EQ(BringUp::g_fpga_lcd_on.load(), 1);
    EXPECT_TRUE(sawSignal(12));
    EXPECT_TRUE(engine->get_fpga_status());
    for (int i = 0; i < 2; ++i) {
        // Register 80 at 3 and bring-up state 7 are the finishing values the failure tests compare
        // against.
        EXPECT_EQ(engine->bus().reg(static_cast<uint8_t>(i), 80), 3);
        EXPECT_EQ(engine->bus().bringupState(static_cast<uint8_t>(i)), 7);
        EXPECT_TRUE(engine->ramCheckOk(static_cast<uint8_t>(i)));
        EXPECT_EQ(fpga(i)->reg(0) & 0x04, 0) << "fpga " << i << " shows the picture";
        EXPECT_EQ(fpga(i)->reg(3) & 0xE0, 0xE0) << "V-by-One steps and output enable";
        EXPECT_EQ(fpga(i)->reg(2) & 0x09, 0x09) << "parameters loaded, light-on";
        EXPECT_EQ(fpga(i)->reg(23) & 0x0B, 0x01);
        EXPECT_EQ(fpga(i)->reg(41) & 0x01, 0x01);
        // The default image went to the parameter RAM with this FPGA's port numbers.
        const auto ram = fpga(i)->ram(1, 0, 1024);
        EXPECT_EQ(ram[4], 0x76);
        EXPECT_EQ(ram[13], 0x05);
        // Port numbers count across both FPGAs, twelve each: FPGA 0 gets 1-12 in bytes 276-287 and
        // FPGA 1 gets 13-24.
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(ram[276 + k], 12 * i + 1 + k);
        EXPECT_EQ(ram[296], 0x76);
        EXPECT_EQ(ram[359], 0x01);
        // Port areas of the default: 1280 x 512 at 0, 0.
        EXPECT_EQ(ram[12] | (ram[13] << 8), 1280);
        EXPECT_EQ(ram[14] | (ram[15] << 8), 512);
    }
    // The version bytes reached the protocol's page.
    EXPECT_EQ(page(fpga_mirrors::Page::Cmd, 15), 0x25);
    EXPECT_EQ(page(fpga_mirrors::Page::Cmd, 24), 1);
    EXPECT_EQ(page(fpga_mirrors::Page::Cmd, 25), 17);
    EXPECT_EQ(page(fpga_mirrors::Page::Extend, 29), 1);
}

TEST_F(BringupTest, LightOnWaitsForTheSources)
{
    start();
    clockUp();
    // Light-on holds at state 16 while no source is online: after 200 more ticks lcd-on is already
    // 1 but register 0 keeps bit 0x04 set.
    ASSERT_GE(runUntil([this] { return lightonState(0) == 16 && lightonState(1) == 16; }), 0);
    tick(200);
    EXPECT_EQ(engine->bus().lightonState(0), 16);
    EXPECT_EQ(BringUp::g_fpga_lcd_on.load(), 1);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0x04) << "still black";
    BringUp::g_source_online = 2;
    ASSERT_GE(runUntil([this] { return bothLit(); }, 100), 0);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0);
}

TEST_F(BringupTest, FpgaWhoseClockNeverStartsIsLeftAlone)
{
    start();
    // Only FPGA 0's clock starts here, so FPGA 1's clock state stays 0.
    clockUp(true, false);
    EXPECT_EQ(BringUp::g_clk_state[1].load(), 0);
    BringUp::g_source_online = 2;
    // After 1500 ticks FPGA 0 has finished its bring-up but light-on stops at 3, while FPGA 1's
    // bring-up never began.
    tick(1500);
    EXPECT_EQ(engine->bus().bringupState(0), 7);
    EXPECT_EQ(engine->bus().lightonState(0), 3) << "waits for the other FPGA's link check";
    EXPECT_EQ(engine->bus().bringupState(1), 0);
    EXPECT_EQ(BringUp::g_fpga_lcd_on.load(), 0);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0x04) << "stays black";
    EXPECT_FALSE(engine->get_fpga_status());
    EXPECT_TRUE(fpga(1)->accesses().empty()) << "nothing is sent to the unclocked FPGA";
}

TEST_F(BringupTest, TransientVboErrorIsRetriedWithOneReset)
{
    sim::FpgaSim::Faults f;
    // One reset clears the fault, so FPGA 0 resets exactly once and still lights up along with
    // FPGA 1.
    f.vboErrorResets = 1;
    fpga(0)->setFaults(f);
    start();
    clockUp();
    BringUp::g_source_online = 2;
    ASSERT_GE(runUntil([this] { return bothLit(); }), 0);
    EXPECT_EQ(fpga(0)->resetCount(), 1);
    EXPECT_EQ(fpga(1)->resetCount(), 0);
    EXPECT_EQ(BringUp::g_fpga_lcd_on.load(), 1);
}

TEST_F(BringupTest, PersistentVboErrorNeverLightsUp)
{
    sim::FpgaSim::Faults f;
    // A negative count keeps the link error for good.
    f.vboErrorResets = -1;
    fpga(1)->setFaults(f);
    start();
    clockUp();
    BringUp::g_source_online = 2;
    tick(3000);
    // Two resets during the training, then the link never locks and the
    // light-on resets it again and again.
    EXPECT_GE(fpga(1)->resetCount(), 3);
    EXPECT_LT(engine->bus().lightonState(1), 7);
    EXPECT_EQ(BringUp::g_fpga_lcd_on.load(), 0);
    // FPGA 0 stays at light-on state 3, waiting on FPGA 1, and never clears its black bit.
    EXPECT_EQ(engine->bus().lightonState(0), 3);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0x04);
}

TEST_F(BringupTest, ParameterRamMismatchResetsTheFpga)
{
    sim::FpgaSim::Faults f;
    f.ramMismatch = true;
    fpga(1)->setFaults(f);
    start();
    clockUp();
    BringUp::g_source_online = 2;
    // Each failed check of FPGA 1's parameter RAM resets it, while FPGA 0's check still passes.
    tick(1500);
    EXPECT_FALSE(engine->ramCheckOk(1));
    EXPECT_GE(fpga(1)->resetCount(), 2) << "reset after every failed check";
    EXPECT_EQ(BringUp::g_fpga_lcd_on.load(), 0);
    EXPECT_TRUE(engine->ramCheckOk(0));
    // Clearing the fault lets the next bring-up through.
    fpga(1)->setFaults(sim::FpgaSim::Faults());
    ASSERT_GE(runUntil([this] { return bothLit(); }), 0);
    EXPECT_EQ(BringUp::g_fpga_lcd_on.load(), 1);
}

TEST_F(BringupTest, LinkThatNeverLocksResetsEveryTwentyPolls)
{
    sim::FpgaSim::Faults f;
    f.noLock = true;
    fpga(0)->setFaults(f);
    start();
    clockUp();
    BringUp::g_source_online = 2;
    // Within 1200 ticks a link that never locks gets at least two resets and lcd-on stays 0.
    tick(1200);
    EXPECT_GE(fpga(0)->resetCount(), 2);
    EXPECT_EQ(BringUp::g_fpga_lcd_on.load(), 0);
}

TEST_F(BringupTest, StoredParameterImageIsLoaded)
{
    // The image is one marker byte followed by 1024 bytes of parameter RAM. The 0xAA copy in flash
    // slot 2 reaches FPGA 0, while the 0x55 copy in slot 3 is ignored, so FPGA 1 gets the default
    // image.
    std::vector<uint8_t> image(1 + 1024, 0);
    image[0] = 0xAA;
    uint8_t *p = image.data() + 1;
    p[8] = 100;      // port 0 x
    p[12] = 0x00;    // port 0 width 0x0280
    p[13] = 0x02;
    p[60] = 0x80;    // output width 1920
    p[61] = 0x07;
    p[100] = 7;      // port 0 card count, cleared on load (bytes 96-127)
    p[200] = 0x42;
    writeFlash(2, fpga_manage::kParaFlashAddress, image);
    std::vector<uint8_t> other(image);
    other[0] = 0x55;  // not a stored block
    writeFlash(3, fpga_manage::kParaFlashAddress, other);
    // LED_X at 1 shifts port 0's x from 100 to 101, and the expected output width is 1952, the
    // next multiple of 32 above 1920.
    setBlock16(RamPara::LED_X, 1);
    lightUp();
    const auto ram0 = fpga(0)->ram(1, 0, 1024);
    EXPECT_EQ(ram0[200], 0x42);
    EXPECT_EQ(ram0[8], 101) << "port x moved by the screen offset";
    EXPECT_EQ(ram0[12] | (ram0[13] << 8), 0x0200);
    EXPECT_EQ(ram0[60] | (ram0[61] << 8), 1952) << "output width rounded up to 32";
    EXPECT_EQ(ram0[100], 0);
    // Port numbering is applied on top of a stored image too: 1 for FPGA 0 and 13 for FPGA 1.
    EXPECT_EQ(ram0[276], 1);
    const auto ram1 = fpga(1)->ram(1, 0, 1024);
    EXPECT_EQ(ram1[4], 0x76) << "default image";
    EXPECT_EQ(ram1[200], 0);
    EXPECT_EQ(ram1[276], 13);
}

TEST_F(BringupTest, EngineWithoutPadLinesStaysIdle)
{
    // With the pad request failing, initialize returns 255 and nothing reaches the bus, even after
    // the clocks start and 300 ticks pass.
    platform::HostSoc::instance().setPadRequestFails(true);
    engine = std::make_unique<fpga_manage>();
    EXPECT_EQ(engine->initialize(), 255);
    engine->softinit();
    clockUp();
    tick(300);
    EXPECT_EQ(engine->bus().bringupState(0), 0);
    EXPECT_FALSE(engine->get_fpga_status());
    EXPECT_EQ(engine->get_wlan_state(), 0u);
    EXPECT_TRUE(fpga(0)->accesses().empty());
}

TEST_F(BringupTest, WlanStateReportsRunningFpgas)
{
    lightUp();
    // Scenario default: cards on ports 0 and 1 of FPGA 0.
    EXPECT_EQ(engine->get_wlan_state(), 0x003u);
    // The answer holds FPGA 0's link mask in the low twelve bits and FPGA 1's above them, so 0x801
    // shows up as 0x801 << 12 once the link watch has read it.
    fpga(1)->setLinkMask(0x801);
    const size_t accesses = fpga(1)->accesses().size();
    EXPECT_EQ(engine->get_wlan_state(), 0x003u) << "answered from what the link watch read last";
    EXPECT_EQ(fpga(1)->accesses().size(), accesses) << "no bus access for the answer";
    events.clear();
    tick(26);
    EXPECT_TRUE(sawSignal(11)) << "link masks changed, seen within 25 ticks";
    EXPECT_EQ(engine->get_wlan_state(), 0x003u | (0x801u << 12));
}

TEST_F(BringupTest, ThreadWaitsForTicksAndRuns)
{
    start();
    clockUp();
    BringUp::g_source_online = 2;
    // The engine runs on its own thread, which moves on only as G_timeTicks advances; stop ends it
    // before the result is checked.
    engine->initialize_start();
    // A tick a millisecond until both are lit.
    const bool lit = waitUntil(
        [&] {
            ++G_timeTicks;
            return bothLit();
        },
        10000, 1);
    engine->stop();
    EXPECT_TRUE(lit);
}

} // namespace

namespace {

using VboWatchTest = FpgaEngineTest;

TEST_F(VboWatchTest, BadLanesRetrainTheLink)
{
    lightUp();
    fpga(1)->clearAccesses();
    sim::FpgaSim::Faults f;
    f.badLanes = true;
    fpga(1)->setFaults(f);
    // Retraining shows up as a register-3 write on FPGA 1 under mask 0xC0 with both of those bits
    // cleared.
    ASSERT_GE(runUntil([this] {
        for (const auto &a : fpga(1)->accesses())
            if (!a.ram && !a.read && a.address == 3 && a.mask == 0xC0 && (a.data[0] & 0xC0) == 0)
                return true;
        return false;
    }, 200), 0) << "lanes sampled bad: training bits cleared";
    fpga(1)->setFaults(sim::FpgaSim::Faults());
    // Forty fault-free ticks are enough for the training bits to come back without resetting FPGA
    // 1.
    tick(40);
    EXPECT_EQ(fpga(1)->reg(3) & 0xC0, 0xC0) << "steps A and B set again";
    EXPECT_EQ(fpga(0)->reg(3) & 0xC0, 0xC0) << "the other FPGA was left alone";
    EXPECT_EQ(fpga(1)->resetCount(), 0);
}

TEST_F(VboWatchTest, HealthyLinksAreOnlySampled)
{
    lightUp();
    fpga(0)->clearAccesses();
    // Over 120 healthy ticks FPGA 0 sees no writes to register 3, and register 40 is read at least
    // 16 times, two looks of eight samples each.
    tick(120);
    int reg40 = 0;
    for (const auto &a : fpga(0)->accesses()) {
        EXPECT_TRUE(a.read || a.address != 3) << "no retraining";
        if (a.read && a.address == 40)
            ++reg40;
    }
    EXPECT_GE(reg40, 16) << "eight samples per look";
}

} // namespace
