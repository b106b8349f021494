// Picture operations and channel timing controls, called directly.
#include "window_fixture.h"

#include <chrono>

using Kind = sim::ScalerChip::FrameKind;

namespace {
// Fixture for picture operations called directly: SetUp brings the chip up and then empties the
// chip's log, so `written()` sees only what the operation under test sends.
class OpsTest : public ScalerFixture {
protected:
    void SetUp() override
    {
        ScalerFixture::SetUp();
        bringUp();
        chip->clearLog();
    }
};

// Operations that depend on input 2's signal.
class SignalOpsTest : public Input2WindowFixture {};
} // namespace

TEST_F(OpsTest, BrightnessValues)
{
    const struct {
        unsigned short in;
        uint32_t reg;
    } cases[] = {{50, 0}, {49, 0xFEC}, {51, 20}, {100, 1024}, {0, 0xC00}, {150, 0xFEC}};
    for (const auto &c : cases) {
        chip->clearLog();
        mgr->picture().c331_SetBrightness(c.in);
        // Each of the eight channel banks (0x0C, 0x1C, … 0x7C) must get the same value in both
        // registers 0x3A and 0x3E.
        for (int ch = 0; ch < 8; ++ch) {
            EXPECT_EQ(written(0x0C + 0x10 * ch, 0x3A, 2), c.reg) << c.in;
            EXPECT_EQ(written(0x0C + 0x10 * ch, 0x3E, 2), c.reg) << c.in;
        }
    }
}

TEST_F(OpsTest, ContrastSaturationAndColourValues)
{
    mgr->picture().c331_SetContrast(101);
    // Contrast 101 is expected to be written to channel 0 as 0.
    EXPECT_EQ(written(0x0C, 0x28, 2), 0u);
    mgr->picture().c331_SetSaturation(100);
    // Saturation 100 is written as 1023, and bit 0 of 0x7C:0x14 is set along with it.
    EXPECT_EQ(written(0x7C, 0x1D, 2), 1023u);
    EXPECT_EQ(chip->reg(0x7C, 0x14) & 1, 1);
    // The colour temperature packs four bytes into one word, low byte 0 and the other three 64.
    // Each of them must come out as 4096 in registers 0x5B, 0x63 and 0x6B.
    mgr->picture().c331_SetColorTemp(0 | 64 << 8 | 64 << 16 | 64 << 24);
    EXPECT_EQ(written(0x0C, 0x5B, 2), 4096u);
    EXPECT_EQ(written(0x0C, 0x63, 2), 4096u);
    EXPECT_EQ(written(0x0C, 0x6B, 2), 4096u);
    for (int a = 0x59; a <= 0x60; ++a)
        EXPECT_EQ(chip->reg(0x00, a) & 0x20, 0x20) << std::hex << a;
}

TEST_F(OpsTest, PictureWritesAreHeldTogether)
{
    mgr->picture().c331_SetContrast(70);
    const auto w = chip->writes();
    ASSERT_FALSE(w.empty());
    // 00:22 goes to 0xFF (hold) before the first channel write and back to 0x99 after the last.
    size_t hold = w.size(), firstChannel = w.size(), release = 0, lastChannel = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        // Only the first write of 0xFF to 00:22 counts as the hold; the last write of 0x99 counts
        // as the release.
        if (w[i].bank == 0x00 && w[i].reg == 0x22 && w[i].value == 0xFF && hold == w.size())
            hold = i;
        if (w[i].bank == 0x00 && w[i].reg == 0x22 && w[i].value == 0x99)
            release = i;
        // Masking the bank with 0x0F matches the contrast register of every channel bank, not only
        // 0x0C.
        if ((w[i].bank & 0x0F) == 0x0C && w[i].reg == 0x28) {
            firstChannel = std::min(firstChannel, i);
            lastChannel = i;
        }
    }
    EXPECT_LT(hold, firstChannel);
    EXPECT_GT(release, lastChannel);
}

TEST_F(OpsTest, PatternRefusedWithTwoWindows)
{
    // Windows 0 and 1 on: two windows.
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { setWindow(cur, 1, 1, 1920, 0, 1920, 1080); });
    settle();
    ASSERT_TRUE(channelOn(1)) << "two windows shown";
    chip->clearLog();
    // With two windows shown the pattern is refused with -1, and no register is touched.
    EXPECT_EQ(mgr->picture().c331_SetPattern(1), -1);
    EXPECT_TRUE(chip->writes().empty());
    EXPECT_FALSE(mgr->zuvApi_IsPatternGen());
    // Window 0 alone again, 1920 wide.
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { setWindow(cur, 1, 0, 1920, 0, 1920, 1080); });
    settle();
    ASSERT_FALSE(channelOn(1));
    chip->clearLog();
    EXPECT_EQ(mgr->picture().c331_SetPattern(7), 0);
    EXPECT_EQ(written(0x08, 0x57, 1), 0x0Eu);
    EXPECT_EQ(written(0x08, 0x5B, 2), 0x0Eu); // window 0 is 1920 wide: not wide
    EXPECT_EQ(written(0x08, 0x5F, 2), 1u);
    // Pattern 9 maps to index 8, which only clears 08:57; the pattern generator is still reported
    // as on afterwards.
    EXPECT_EQ(mgr->picture().c331_SetPattern(9), 0); // index 8: cleared only
    EXPECT_EQ(chip->reg(0x08, 0x57), 0);
    EXPECT_TRUE(mgr->zuvApi_IsPatternGen());
}

TEST_F(SignalOpsTest, ForcedBackgroundEndsWithEnablesPerSignal)
{
    plug(2, 1920, 1080, 60);
    settleInputs();
    ASSERT_EQ(mgr->portIntake(1).measure.nosig, 0);
    mgr->panel().g_force_bkcolor = 1;
    chip->clearLog();
    // Forced colour 1 is turned into 2. The background colour is zeroed in banks 0x08 and 0x78,
    // and the enable at 08:48 follows whether window 0's port has a signal.
    mgr->picture().zuvApi_forceColorDisable(mgr->c331Fd());
    EXPECT_EQ(mgr->panel().g_force_bkcolor, 2);
    EXPECT_EQ(written(0x08, 0x49, 3), 0u);
    EXPECT_EQ(written(0x78, 0x49, 3), 0u);
    EXPECT_EQ(written(0x08, 0x48, 1), 0u); // window 0's port has a signal
    unplug(2);
    settleInputs();
    ASSERT_EQ(mgr->portIntake(1).measure.nosig, 1);
    chip->clearLog();
    mgr->picture().zuvApi_forceColorDisable(mgr->c331Fd());
    // With no signal on the port (nosig 1), the background enable stays on.
    EXPECT_EQ(written(0x08, 0x48, 1), 1u);
}

TEST_F(OpsTest, RegisterUpdateHoldModes)
{
    // One row per mode holds the expected bytes of 00:22 to 00:28. The fifth row is reached by
    // passing 9, not 4.
    const uint8_t rows[5][7] = {{0, 0, 0, 0, 0, 0, 0},
                                {0x99, 0x99, 0x21, 0x43, 0x55, 0x77, 0x99},
                                {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                {0xFF, 0xFF, 0x21, 0x43, 0x55, 0x77, 0xFF},
                                {0x99, 0x99, 0xFF, 0xFF, 0xFF, 0xFF, 0x99}};
    for (int mode = 0; mode < 5; ++mode) {
        mgr->regs().set_rtct(mgr->c331Fd(), mode == 4 ? 9 : mode);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(chip->reg(0x00, 0x22 + i), rows[mode][i]) << "mode " << mode;
        // Bit 0 of 00:29 must be left clear in every mode.
        EXPECT_EQ(chip->reg(0x00, 0x29) & 1, 0);
    }
}

TEST_F(OpsTest, PictEnable)
{
    // An argument of 4 sends nothing to the chip; 2 sets or clears bit 0x100 of the 16-bit value
    // at 00:18, following the second argument.
    mgr->intake().set_pict(mgr->c331Fd(), 1, 4);
    EXPECT_TRUE(chip->frames().empty());
    mgr->intake().set_pict(mgr->c331Fd(), 1, 2);
    EXPECT_EQ(chip->value(0x00, 0x18, 2) & 0x100, 0x100u);
    mgr->intake().set_pict(mgr->c331Fd(), 0, 2);
    EXPECT_EQ(chip->value(0x00, 0x18, 2) & 0x100, 0u);
}

TEST_F(SignalOpsTest, VboInputTakesTheReceiverRecord)
{
    // Input 4 (receiver 1, chip port 5) on eight lanes, horizontal sync
    // positive, vertical negative; its record is taken in by an intake.
    plug(4, 3840, 2160, 60);
    SourceHdminfo::update(4, [](HDMI_INFO &r) {
        r.lane = 8;
        r.Hpol = 1;
        r.Vpol = 0;
    });
    intake();
    // 00:39 is preloaded with 0x55 so the test can see that the VBO set-up for receiver 1 keeps
    // that byte.
    chip->poke(0x00, 0x39, 0x55);
    mgr->intake().set_VBOInput(mgr->c331Fd(), 1);
    EXPECT_EQ(chip->value(0x00, 0x20, 2), 0x404u);
    EXPECT_EQ(chip->reg(0x00, 0x3A), 0x02);
    EXPECT_EQ(chip->reg(0x00, 0x39), 0x55) << "the other receiver's byte is kept";
    EXPECT_EQ(chip->value(0x06, 0x3E, 2), 0x2222u);
}

TEST_F(OpsTest, FrequencyRangeBoundaryAndBoundedPoll)
{
    // 50,000,000 exactly leaves bit 0x08 of 02:4C clear; one hertz below it sets the bit.
    mgr->intake().set_VBORXfrange(mgr->c331Fd(), 0, 0, 50000000.0);
    EXPECT_EQ(chip->reg(0x02, 0x4C) & 0x08, 0);
    mgr->intake().set_VBORXfrange(mgr->c331Fd(), 0, 0, 49999999.0);
    EXPECT_EQ(chip->reg(0x02, 0x4C) & 0x08, 0x08);
    // No lock and no measure: the poll gives up after its bound.
    chip->setUnlocked(true);
    chip->clearLog();
    mgr->intake().set_VBORXfrange(mgr->c331Fd(), 1, 0, 1e8);
    size_t reads = 0;
    for (const auto &f : chip->frames())
        reads += f.kind == Kind::Read && f.bank == 0xAE;
    // The bounded poll makes 250 rounds of three reads each from bank 0xAE, 750 reads in all.
    EXPECT_EQ(reads, 250u * 3);
    // Receiver 2 does not exist; the call only has to return.
    mgr->intake().set_VBORXfrange(mgr->c331Fd(), 2, 0, 1e8); // no such receiver
}

TEST_F(OpsTest, SyncWaitIsBounded)
{
    // With the sync stalled, the wait gives up after 46 reads of 05:23, and it must leave 05:08
    // and 00:29 at zero.
    chip->setSyncStalled(true);
    mgr->inputs().wait1_pivs(mgr->c331Fd(), 3);
    size_t reads = 0;
    for (const auto &f : chip->frames())
        reads += f.kind == Kind::Read && f.bank == 0x05 && f.reg == 0x23;
    EXPECT_EQ(reads, 46u);
    EXPECT_EQ(chip->reg(0x05, 0x08), 0);
    EXPECT_EQ(chip->reg(0x00, 0x29), 0);
}

TEST_F(SignalOpsTest, SyncWaitOfTheApplyFollowsTheChangedWindowsInput)
{
    // The output apply waits twice for an input vertical sync: on the first
    // input channel of the changed window whose input is slowest below 120 Hz,
    // or, with no such input, 45 ms each. Window 0 changes from input 2 to
    // input 3, whose rate the case sets. The channel's processing set-up
    // waits twice for its own sync in every case.
    struct Case {
        const char *name;
        double hz;
        bool waits;
    } cases[] = {
        {"60 Hz", 60.0, true},
        {"120 Hz, measured a hair below", 120.0, true},
        {"measured a hair above 120 Hz", 120.0003, false},
        {"150 Hz", 150.0, false},
    };
    plug(2, 1920, 1080, 60);
    plug(3, 1920, 1080, 60);
    settleInputs();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only input 0's refresh rate changes per case; resolution and the other timing values are
        // kept.
        sim::ScalerInputTiming t = chip->inputTiming(0);
        t.refreshHz = c.hz;
        chip->setInputTiming(0, t);
        settleInputs();
        const auto t0 = std::chrono::steady_clock::now();
        apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 3); });
        const auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_EQ(portOf(0), 0) << "input 3 shown";
        int waits = 0;
        // Writes of the channel's own bit to 05:08 are counted. Four means the apply's two waits
        // plus the set-up's two; two means only the set-up waited.
        for (uint8_t v : writesTo(0x05, 0x08))
            waits += v == (1u << ichOf(0)) ? 1 : 0;
        EXPECT_EQ(waits, c.waits ? 4 : 2);
        if (!c.waits) {
            // With no input slow enough to wait on, the apply sleeps two times 45 ms, so at least
            // 90 ms pass.
            EXPECT_GE(took, std::chrono::milliseconds(90)) << "two 45 ms pauses";
        }
        settle();
        // Window 0 is switched back to input 2 so that the next case starts from the same state.
        apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 2); });
        settle();
    }
}

TEST_F(SignalOpsTest, ForcedBackgroundReachesBothInputBackgrounds)
{
    // Window 0 shows chip port 1 on output channel 0, with a signal: unforced,
    // its background is off and black.
    plug(2, 1920, 1080, 60);
    settleInputs();
    ASSERT_EQ(mgr->portIntake(1).state, 4);
    struct Case {
        uint8_t force;
        uint32_t colour, enable;
    };
    // Force 1 gives a green background that is enabled. Force 2 and force 0 both give black with
    // the background off, because the port has a signal.
    for (const Case &c : {Case{1, 0x00FF00, 1}, Case{2, 0, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE("g_force_bkcolor " + std::to_string(c.force));
        mgr->panel().g_force_bkcolor = c.force;
        chip->clearLog();
        mgr->intake().set_input_bkg(mgr->c331Fd(), 1, 0);
        EXPECT_EQ(written(0x08, 0x49, 3), c.colour) << "port background";
        EXPECT_EQ(written(0x08, 0x48, 1), c.enable) << "port background";
        chip->clearLog();
        // The window path and the port path must write the same colour and the same enable to
        // channel 0's bank.
        mgr->output().set_input_bkg2(mgr->c331Fd(), 0, 0);
        EXPECT_EQ(written(0x08, 0x49, 3), c.colour) << "window background";
        EXPECT_EQ(written(0x08, 0x48, 1), c.enable) << "window background";
    }
}

TEST_F(SignalOpsTest, InputBackgroundFollowsTheSignal)
{
    // Window 0 shows chip port 1 on output channel 0; nothing is plugged yet.
    ASSERT_EQ(mgr->portIntake(1).state, 0);
    chip->clearLog();
    mgr->intake().set_input_bkg(mgr->c331Fd(), 1, 0);
    // Without a signal the port background is switched on.
    EXPECT_EQ(written(0x08, 0x48, 1), 1u);
    plug(2, 1920, 1080, 60);
    settleInputs();
    ASSERT_EQ(mgr->portIntake(1).state, 4);
    chip->clearLog();
    mgr->intake().set_input_bkg(mgr->c331Fd(), 1, 0);
    EXPECT_EQ(written(0x08, 0x48, 1), 0u);
    chip->clearLog();
    // A third argument of 1 turns the background on even with a signal present. Bank 0x18 stays
    // unwritten, so only channel 0 is touched.
    mgr->intake().set_input_bkg(mgr->c331Fd(), 1, 1);
    EXPECT_EQ(written(0x08, 0x48, 1), 1u);
    EXPECT_EQ(written(0x18, 0x48, 1), std::nullopt);
}
