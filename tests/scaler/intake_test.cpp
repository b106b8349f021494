// Input intake: receiver records and the chip's counters give the port's
// timing and state, the capture of the window that shows it, and its
// background when the signal goes and comes back.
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
    int firstIch() const { return mgr->win_ich[0][0]; }
};

TEST_F(IntakeTest, Input2At1080p60GivesTimingStateAndCapture)
{
    oneWindow(2);
    plug(2, 1920, 1080, 60);
    settleInputs();
    const int p = 1; // input 2 is chip port 1
    EXPECT_EQ(mgr->PI_PORT_INFO[p].htt, 2200);
    EXPECT_EQ(mgr->PI_PORT_INFO[p].vtt, 1125);
    EXPECT_EQ(mgr->PI_PORT_INFO[p].FVM, 3333333);
    EXPECT_EQ(mgr->PI_PORT_INFO[p].ACTHW, 1920);
    EXPECT_EQ(mgr->PI_PORT_INFO[p].nosig, 0);
    EXPECT_EQ(mgr->PI_STATE[p], 4);
    EXPECT_NEAR(mgr->PI_FV[p], 60.0, 0.001);
    EXPECT_EQ(mgr->PI_ACT[p].HST, 192);
    EXPECT_EQ(mgr->PI_ACT[p].HW, 1920);
    EXPECT_EQ(mgr->PI_ACT[p].VST, 41);
    EXPECT_EQ(mgr->PI_ACT[p].VW, 1080);
    // The window's first input channel captures from 7 pixels before the picture.
    ASSERT_EQ(firstIch(), 0);
    EXPECT_EQ(reg(0x10, 0x17, 2), 185u);
    EXPECT_EQ(reg(0x10, 0x19, 2), 1920u);
    EXPECT_EQ(reg(0x10, 0x1B, 2), 42u);
    EXPECT_EQ(reg(0x10, 0x1D, 2), 1080u);
    EXPECT_EQ(reg(0x00, 0x10, 1), 2u) << "channel 0 takes chip port 1";
    // Same size in and out: no shrink, no zoom, the channel shows 1920 pixels.
    EXPECT_EQ(reg(0x11, 0x44, 1), 128u);
    EXPECT_EQ(reg(0x11, 0x47, 2), 0u);
    EXPECT_EQ(reg(0x0A, 0x46, 1), 199u);
    EXPECT_EQ(reg(0x0A, 0x49, 2), 0u);
    EXPECT_EQ(reg(0x08, 0x42, 2), 1920u);
    EXPECT_EQ(reg(0x08, 0x48, 1), 0u) << "background off";
    EXPECT_EQ(g_c331_source_online.load(), 1u);
}

TEST_F(IntakeTest, UnplugTurnsTheBackgroundOnReplugBringsThePictureBack)
{
    oneWindow(2);
    plug(2, 1920, 1080, 60);
    settleInputs();
    ASSERT_EQ(reg(0x08, 0x48, 1), 0u);
    unplug(2);
    settleInputs();
    EXPECT_EQ(mgr->PI_STATE[1], 0);
    EXPECT_EQ(mgr->PI_PORT_INFO[1].nosig, 1);
    EXPECT_EQ(mgr->PI_ACT[1].HW, 0);
    EXPECT_EQ(reg(0x08, 0x48, 1), 1u) << "background on";
    plug(2, 1920, 1080, 60);
    settleInputs();
    EXPECT_EQ(mgr->PI_STATE[1], 4);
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
    EXPECT_EQ(mgr->PI_STATE[1], 0);
    // The measurement stays as the panel set-up left it: all bytes 0xFF, no signal.
    EXPECT_EQ(mgr->PI_PORT_INFO[1].htt, -1);
    EXPECT_EQ(mgr->PI_PORT_INFO[1].vtt, -1);
    EXPECT_EQ(mgr->PI_PORT_INFO[1].FVM, -1);
    EXPECT_EQ(mgr->PI_PORT_INFO[1].nosig, 1);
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
        EXPECT_EQ(mgr->PI_STATE[1], c.state);
        EXPECT_EQ(mgr->PI_PORT_INFO[1].IP, c.ip);
        // An interlaced input is captured by a channel with a de-interlacer.
        EXPECT_LE(firstIch(), 3);
        // 540 field lines are doubled into the input window on channels 0-3.
        EXPECT_EQ(mgr->IWIN[0].VW, 1080);
    }
}

TEST_F(IntakeTest, VByOneInputTakesAPairAndHalvesTheActiveWindow)
{
    oneWindow(4);
    plug(4, 3840, 2160, 60);
    settleInputs();
    const int p = 5; // input 4 is chip port 5
    EXPECT_EQ(mgr->PI_STATE[p], 1) << "two pixels per clock";
    EXPECT_EQ(mgr->PI_ACT[p].HST, 96);
    EXPECT_EQ(mgr->PI_ACT[p].HW, 1920);
    EXPECT_EQ(mgr->PI_ACT_FULL[p].HW, 3840);
    ASSERT_EQ(mgr->win_ich[0][0], 4);
    EXPECT_EQ(mgr->win_ich[0][1], 5);
    EXPECT_EQ(reg(0x00, 0x14, 1), 12u) << "chip port 5";
    EXPECT_EQ(reg(0x00, 0x15, 1), 14u) << "second half, eight lanes";
    // The pair splits the picture: dual control on with start and double width.
    EXPECT_EQ(reg(0x03, 0x08 + 9 * 2, 1), 3u);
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
        {
            QMutexLocker lock(&Utils::_source_hdminfo_mutex);
            records[4].lane = c.lanes;
        }
        sim::ScalerInputTiming t = chip->inputTiming(5);
        t.lanes = c.lanes;
        chip->setInputTiming(5, t);
        settleInputs();
        ASSERT_EQ(mgr->PI_STATE[5], c.state);
        ASSERT_EQ(mgr->win_ich[0][0], 4);
        ASSERT_EQ(mgr->win_ich[0][1], 5);
        EXPECT_EQ(reg(0x03, 0x08 + 9 * 2, 1), c.control);
        EXPECT_EQ(reg(0x50, 0x19, 2), c.width1) << "first channel's capture width";
        EXPECT_EQ(reg(0x60, 0x19, 2), c.width2) << "second channel's capture width";
    }
}

TEST_F(IntakeTest, CropOffsetsFollowTheInputTiming)
{
    // Crop record 3 of input 2: x 100, y 50, 800 x 600.
    RAM_PARA_BLOCK &b = model->ram_para;
    const size_t rec = RamPara::cropRecord(3);
    b.setU16(rec + RamPara::CROP_ID, 0x8000 | 2);
    b.setU16(rec + RamPara::CROP_X, 100);
    b.setU16(rec + RamPara::CROP_Y, 50);
    b.setU16(rec + RamPara::CROP_W, 800);
    b.setU16(rec + RamPara::CROP_H, 600);
    setWindow(b, 0, 1, 0, 0, 1920, 1080, 0x8000 | 3);
    bringUp();
    plug(2, 1920, 1080, 60);
    settleInputs();
    EXPECT_EQ(mgr->PM_INPUT_OFFSET_EN[0], 1);
    EXPECT_EQ(mgr->PM_INPUT_OFFSET[0][0], 100);
    EXPECT_EQ(mgr->PM_INPUT_OFFSET[0][1], 1920 - 900);
    EXPECT_EQ(mgr->PM_INPUT_OFFSET[0][2], 50);
    EXPECT_EQ(mgr->PM_INPUT_OFFSET[0][3], 1080 - 650);
    EXPECT_EQ(mgr->IWIN[0].HST, 100);
    EXPECT_EQ(mgr->IWIN[0].HW, 800);
    // A smaller input: the right and bottom offsets follow it.
    plug(2, 1280, 720, 60);
    settleInputs();
    EXPECT_EQ(mgr->PM_INPUT_OFFSET[0][1], 1280 - 900);
    EXPECT_EQ(mgr->PM_INPUT_OFFSET[0][3], 720 - 650);
}

} // namespace
