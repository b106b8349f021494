// Input intake: receiver records and the chip's counters give the port's
// timing and state, the capture of the window that shows it, and its
// background when the signal goes and comes back.
#include "core/bring_up.h"
#include "window_fixture.h"

namespace {

class IntakeTest : public WindowFixture {
protected:
    // One window over the first output channel showing `input`.
    void oneWindow(int input)
    {
        setWindow(model->ram_para, 0, 1, 0, 0, 1920, 1080, input);
        bringUp();
    }
    // The window's first input channel.
    int firstIch() const { return ichOf(0); }
};

TEST_F(IntakeTest, Input2At1080p60GivesTimingStateAndCapture)
{
    oneWindow(2);
    plug(2, 1920, 1080, 60);
    settleInputs();
    const int p = 1; // input 2 is chip port 1
    const c331_manage::PortIntake in = mgr->portIntake(p);
    EXPECT_EQ(in.measure.htt, 2200);
    EXPECT_EQ(in.measure.vtt, 1125);
    EXPECT_EQ(in.measure.FVM, 3333333);
    EXPECT_EQ(in.measure.ACTHW, 1920);
    EXPECT_EQ(in.measure.nosig, 0);
    EXPECT_EQ(in.state, 4);
    EXPECT_NEAR(in.fieldRate, 60.0, 0.001);
    // The window's first input channel takes chip port 1 and captures the
    // active picture (from pixel 44 + 148 = 192, line 5 + 36 = 41) from 7
    // pixels before and one line after its start.
    ASSERT_EQ(firstIch(), 0);
    EXPECT_EQ(portOfIch(0), p);
    EXPECT_EQ(reg(0x00, 0x10, 1), 2u) << "channel 0 takes chip port 1";
    EXPECT_EQ(capture(0), (Area{192 - 7, 1920, 41 + 1, 1080}));
    // Same size in and out: no shrink, no zoom, the channel shows 1920 pixels.
    EXPECT_EQ(reg(0x11, 0x44, 1), 128u);
    EXPECT_EQ(hshrink(0), 0u);
    EXPECT_EQ(reg(0x0A, 0x46, 1), 199u);
    EXPECT_EQ(hzoom(0), 0u);
    EXPECT_EQ(reg(0x08, 0x42, 2), 1920u);
    EXPECT_EQ(reg(0x08, 0x48, 1), 0u) << "background off";
    EXPECT_EQ(BringUp::g_c331_source_online.load(), 1u);
}

TEST_F(IntakeTest, UnplugTurnsTheBackgroundOnReplugBringsThePictureBack)
{
    oneWindow(2);
    plug(2, 1920, 1080, 60);
    settleInputs();
    ASSERT_EQ(reg(0x08, 0x48, 1), 0u);
    const int k = firstIch();
    unplug(2);
    settleInputs();
    EXPECT_EQ(mgr->portIntake(1).state, 0);
    EXPECT_EQ(mgr->portIntake(1).measure.nosig, 1);
    EXPECT_EQ(capture(k).hw, 0) << "no active picture to capture";
    EXPECT_EQ(reg(0x08, 0x48, 1), 1u) << "background on";
    plug(2, 1920, 1080, 60);
    settleInputs();
    EXPECT_EQ(mgr->portIntake(1).state, 4);
    EXPECT_EQ(reg(0x08, 0x48, 1), 0u) << "background off again";
    EXPECT_EQ(reg(0x10 + 0x10 * firstIch(), 0x19, 2), 1920u);
}

TEST_F(IntakeTest, NoRecordOrUnstableRecordIsNotMeasured)
{
    oneWindow(2);
    // Counters show a picture, but the receiver record is not stable yet.
    sim::Scenario::InputTiming t{true, 1920, 1080, 60, false};
    chip->setInputTiming(1, sim::ScalerBoard::timingOf(t, 1));
    settleInputs(3);
    const c331_manage::PortIntake in = mgr->portIntake(1);
    EXPECT_EQ(in.state, 0);
    // The measurement stays as the panel set-up left it: all bytes 0xFF, no signal.
    EXPECT_EQ(in.measure.htt, -1);
    EXPECT_EQ(in.measure.vtt, -1);
    EXPECT_EQ(in.measure.FVM, -1);
    EXPECT_EQ(in.measure.nosig, 1);
}

TEST_F(IntakeTest, FormatStates)
{
    struct Case {
        const char *name;
        int w, h, hz;
        bool interlaced;
        int state, ip;
    } cases[] = {
        {"1080p60", 1920, 1080, 60, false, 4, 0},
        {"1080i60", 1920, 1080, 60, true, 5, 1},
        {"1080i50", 1920, 1080, 50, true, 6, 1},
    };
    oneWindow(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plug(2, c.w, c.h, c.hz, c.interlaced);
        settleInputs();
        EXPECT_EQ(mgr->portIntake(1).state, c.state);
        EXPECT_EQ(mgr->portIntake(1).measure.IP, c.ip);
        // An interlaced input is captured by a channel with a de-interlacer.
        const int k = firstIch();
        EXPECT_LE(k, 3);
        // 540 field lines are doubled into the input window on channels 0-3:
        // the window shows 1080 lines in 1080, neither shrunk nor zoomed.
        EXPECT_EQ(vshrink(k), 0u);
        EXPECT_EQ(vzoom(0), 0u);
    }
}

TEST_F(IntakeTest, VByOneInputTakesAPairAndHalvesTheActiveWindow)
{
    oneWindow(4);
    plug(4, 3840, 2160, 60);
    settleInputs();
    const int p = 5; // input 4 is chip port 5
    EXPECT_EQ(mgr->portIntake(p).state, 1) << "two pixels per clock";
    EXPECT_EQ(mgr->portIntake(p).actFull.HW, 3840);
    ASSERT_EQ(firstIch(), 4);
    EXPECT_EQ(reg(0x00, 0x14, 1), 12u) << "chip port 5";
    EXPECT_EQ(reg(0x00, 0x15, 1), 14u) << "second half, eight lanes";
    // The pair splits the picture: dual control on, from the halved start
    // (192 / 2) over twice the halved width.
    EXPECT_EQ(reg(0x03, 0x08 + 9 * 2, 1), 3u);
    EXPECT_EQ(reg(0x03, 0x09 + 9 * 2, 2), 96u);
    EXPECT_EQ(reg(0x03, 0x0B + 9 * 2, 2), 3840u);
}

TEST_F(IntakeTest, DualSplitFollowsTheInputFormat)
{
    // A V-by-One input always takes a pair of input channels; the pair splits
    // the picture only at two pixels per clock (state 3 or less). Input 4 is
    // chip port 5; its window takes the pair 4, 5 (dual control of pair 2).
    struct Case {
        const char *name;
        int w, h, lanes;
        int state;
        uint32_t control, width1, width2;
    } cases[] = {
        {"1080p on four lanes, two pixels per clock", 1920, 1080, 4, 1, 3, 960, 960},
        {"720p on two lanes, one pixel per clock", 1280, 720, 2, 4, 0, 1280, 0},
    };
    oneWindow(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plug(4, c.w, c.h, 60);
        SourceHdminfo::update(4, [&c](HDMI_INFO &r) { r.lane = uint32_t(c.lanes); });
        sim::ScalerInputTiming t = chip->inputTiming(5);
        t.lanes = c.lanes;
        chip->setInputTiming(5, t);
        settleInputs();
        ASSERT_EQ(mgr->portIntake(5).state, c.state);
        ASSERT_EQ(firstIch(), 4);
        ASSERT_EQ(portOfIch(4), 5);
        EXPECT_EQ(reg(0x03, 0x08 + 9 * 2, 1), c.control);
        EXPECT_EQ(reg(0x50, 0x19, 2), c.width1) << "first channel's capture width";
        EXPECT_EQ(reg(0x60, 0x19, 2), c.width2) << "second channel's capture width";
    }
}

TEST_F(IntakeTest, CropOffsetsFollowTheInputTiming)
{
    // Crop record 3 of input 2: x 100, y 50, 800 x 600, shown over a 1920 x
    // 1080 output channel.
    setCrop(model->ram_para, 3, 2, 100, 50, 800, 600);
    setWindow(model->ram_para, 0, 1, 0, 0, 1920, 1080, 0x8000 | 3);
    bringUp();
    // The output reads the crop from its start (4 memory units a pixel, 64 x
    // 1024 a line) and zooms its 800 x 600 pixels to 1920 x 1080.
    auto expectCrop = [&](const char *what) {
        SCOPED_TRACE(what);
        const uint32_t base = 0x2000u * static_cast<uint32_t>(ichOf(0));
        EXPECT_EQ(readStart(0), base + 100u * 4 + 50u * 64 * 1024);
        EXPECT_EQ(hzoom(0), ratio(800, 1920));
        EXPECT_EQ(vzoom(0), ratio(600, 1080));
        EXPECT_EQ(hshrink(ichOf(0)), 0u);
    };
    plug(2, 1920, 1080, 60);
    settleInputs();
    expectCrop("1920 x 1080 input");
    // A smaller input: the right and bottom offsets follow it, the same crop
    // is shown.
    plug(2, 1280, 720, 60);
    settleInputs();
    ASSERT_EQ(capture(ichOf(0)).hw, 1280) << "the window was applied again";
    expectCrop("1280 x 720 input");
}

} // namespace
