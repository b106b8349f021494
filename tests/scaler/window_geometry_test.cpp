// Window geometry and scaling: scaling ratios, active areas over the output
// channels, input windows of fields and crops, dot-by-dot, shrink filters,
// stitching and the pieces of a window over a two-by-two arrangement. The
// calculations are checked where they reach the chip, for layouts laid out
// through the parameter block; the pure rules also on their own.
#include "window_fixture.h"

namespace {

class GeometryTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        bringUp();
    }

    struct Win {
        int x, y, w, h, source;
        int flags = 0;
    };
    // Panel and windows laid out through the block (a full re-layout), then
    // the inputs taken up.
    void layout(int ledW, int ledH, int out1w, int out1h, int splice, const std::vector<Win> &wins)
    {
        apply([&](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &shadow) {
            setPanel(cur, ledW, ledH, out1w, out1h, splice);
            for (int w = 0; w < 6; ++w) {
                const bool on = w < static_cast<int>(wins.size());
                const Win v = on ? wins[static_cast<size_t>(w)] : Win{0, 0, 0, 0, 0};
                setWindow(cur, w, on ? 1 : 0, v.x, v.y, v.w, v.h, v.source, w, v.flags);
                shadow.setU16(RamPara::window(w) + RamPara::WIN_ON, on ? 0 : 1);
            }
        });
        settle();
        settleInputs();
    }
};

TEST_F(GeometryTest, ScalingModesAndRatios)
{
    struct Case {
        int in, out;
        uint32_t mode, shrink, zoom;
    } cases[] = {
        {1920, 1920, 0, 0, 0},       // equal: no zoom of 65537
        {1920, 1280, 1, 43680, 0},   // ((1280 - 1) * 65536) / 1919 + 1
        {1280, 1920, 2, 0, 43680},   // ((1280 - 1) * 65536) / 1919 + 1
        {1920, 960, 1, 32751, 0},
        {0, 1920, 0, 0, 0},
        {1920, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
        _ScalingSt s{};
        c331_window_plan::calc_scaling({0, c.in, 0, c.in}, {0, c.out, 0, c.out}, &s);
        EXPECT_EQ(s.hmode, c.mode);
        EXPECT_EQ(s.hshrink, c.shrink);
        EXPECT_EQ(s.hzoom, c.zoom);
        EXPECT_EQ(s.vmode, c.mode);
        EXPECT_EQ(s.vzoom, c.zoom);
    }
}

TEST_F(GeometryTest, ActiveAreasOverTwoColumns)
{
    _ImageWindowDef2_St oact[8];
    c331_window_plan::activeAreas({100, 1500, 0, 1080}, 2, 1, 960, 1080, oact);
    EXPECT_EQ(oact[0].HST, 100);
    EXPECT_EQ(oact[0].HW, 860);
    EXPECT_EQ(oact[0].first_col, 1);
    EXPECT_EQ(oact[0].last_col, 0);
    EXPECT_EQ(oact[1].HST, 0);
    EXPECT_EQ(oact[1].HW, 640);
    EXPECT_EQ(oact[1].first_col, 0);
    EXPECT_EQ(oact[1].last_col, 1);
    EXPECT_EQ(oact[0].VW, 1080);
    EXPECT_EQ(oact[0].first_row, 1);
    EXPECT_EQ(oact[0].last_row, 1);
    // On the chip: a 960 x 1080 LED screen gives output channels 960 wide; a
    // window 100 pixels into the first and 1500 wide paints both.
    plug(2, 1920, 1080, 60);
    layout(960, 1080, 960, 1080, 0, {{100, 0, 1500, 1080, 2}});
    EXPECT_EQ(shownArea(0), (Area{100, 860, 0, 1080}));
    EXPECT_EQ(shownArea(1), (Area{0, 640, 0, 1080}));
}

TEST_F(GeometryTest, InputWindowOfFields)
{
    // Five 960 x 540 windows on an interlaced 1920 x 1080 input (540 lines a
    // field). Channels 0-3 have the de-interlacer: the first four windows
    // take them, the fifth gets channel 4.
    plug(2, 1920, 1080, 60, true);
    layout(1920, 1080, 1920, 1080, 0,
           {{0, 0, 960, 540, 2}, {960, 0, 960, 540, 2}, {0, 540, 960, 540, 2}, {960, 540, 960, 540, 2},
            {1920, 0, 960, 540, 2}});
    int high = 0;
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE("output channel " + std::to_string(c));
        ASSERT_TRUE(channelOn(c));
        const int k = ichOf(c);
        EXPECT_EQ(hshrink(k), ratio(960, 1920));
        if (k <= 3) {
            // Fields doubled: 1080 input lines shrunk into 540.
            EXPECT_EQ(vshrink(k), ratio(540, 1080)) << "input channel " << k;
        } else {
            // Without a de-interlacer the 540 field lines are shown as they are.
            EXPECT_EQ(k, 4);
            EXPECT_EQ(vshrink(k), 0u);
            EXPECT_EQ(vzoom(c), 0u);
            ++high;
        }
    }
    EXPECT_EQ(high, 1);
}

TEST_F(GeometryTest, InputWindowOfCrops)
{
    // A 1920 x 1080 window on a 1920 x 1080 input showing crop records of it:
    // the input window starts at the crop (reset to 0 when its left margin
    // reaches the width) and is the crop's size (the full size when no width
    // or height is left).
    plug(2, 1920, 1080, 60);
    layout(1920, 1080, 1920, 1080, 0, {{0, 0, 1920, 1080, 2}});
    struct Case {
        const char *name;
        int x, y, w, h;
        Area iwin;
    } cases[] = {
        {"left margin of the full width", 1920, 0, 0, 1080, {0, 1920, 0, 1080}},
        {"no width left", 1000, 0, 0, 1080, {1000, 1920, 0, 1080}},
        {"margins 100, 200, 10, 20", 100, 10, 1620, 1050, {100, 1620, 10, 1050}},
    };
    int k = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        apply([&](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
            setCrop(cur, k, 2, c.x, c.y, c.w, c.h);
            cur.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, static_cast<uint16_t>(0x8000 | k));
        });
        settle();
        ++k;
        // The output channel reads from the window's start (4 memory units a
        // pixel, 64 x 1024 a line) and zooms its size to the 1920 x 1080 window.
        const uint32_t base = 0x2000u * static_cast<uint32_t>(ichOf(0));
        EXPECT_EQ(readStart(0), base + static_cast<uint32_t>(c.iwin.hst) * 4 + static_cast<uint32_t>(c.iwin.vst) * 65536);
        EXPECT_EQ(hzoom(0), c.iwin.hw < 1920 ? ratio(c.iwin.hw, 1920) : 0u);
        EXPECT_EQ(vzoom(0), c.iwin.vw < 1080 ? ratio(c.iwin.vw, 1080) : 0u);
        EXPECT_EQ(hshrink(ichOf(0)), 0u);
    }
}

TEST_F(GeometryTest, DotByDotShowsPixelForPixel)
{
    // A 1280 x 1080 LED screen: output channels 1280 wide. A 1920 input in a
    // window over one channel, dot-by-dot: both widths become 1280.
    plug(2, 1920, 1080, 60);
    layout(1280, 1080, 1280, 1080, 0, {{0, 0, 1280, 1080, 2, RamPara::FLAG_DOT_BY_DOT}});
    EXPECT_EQ(shownArea(0), (Area{0, 1280, 0, 1080}));
    EXPECT_EQ(hzoom(0), 0u);
    EXPECT_EQ(vzoom(0), 0u);
    EXPECT_EQ(hshrink(ichOf(0)), 0u) << "not shrunk to the window";
    // Without dot-by-dot the input is shrunk into the window.
    layout(1280, 1080, 1280, 1080, 0, {{0, 0, 1280, 1080, 2}});
    EXPECT_EQ(hshrink(ichOf(0)), ratio(1280, 1920));
}

TEST_F(GeometryTest, ShrinkFilterSets)
{
    struct Case {
        int ratio, set;
    } cases[] = {{65535, 44}, {32768, 4}, {0, 44}, {13107, 1}, {65000, 38}};
    for (const Case &c : cases) {
        chip->clearLog();
        mgr->inputs().set_lut_hshrnk(0, c.ratio, 2, 1);
        EXPECT_EQ(writesTo(0x00, 0x79), std::vector<uint8_t>{static_cast<uint8_t>(c.set)}) << c.ratio;
        EXPECT_EQ(writesTo(0x00, 0x7A), (std::vector<uint8_t>{0x83 + 8, 0x87 + 8})) << c.ratio;
    }
    chip->clearLog();
    mgr->output().set_lut_vzoom_4sym(0, 100, 8);
    mgr->inputs().set_lut_hshrnk(0, 100, 8, 0);
    EXPECT_TRUE(chip->writes().empty()) << "channel 8 does not exist";
}

TEST_F(GeometryTest, Stitching)
{
    int32_t table[6] = {0, 1, 2, 3, 4, 5};
    int win = 0, other = 0;
    EXPECT_EQ(c331_window_plan::check_stitching_win(table, &win, &other), 0);
    EXPECT_EQ(other, -1);
    table[1] = 0;
    win = 0;
    EXPECT_EQ(c331_window_plan::check_stitching_win(table, &win, &other), 1);
    EXPECT_EQ(other, 1);
    win = 1;
    EXPECT_EQ(c331_window_plan::check_stitching_win(table, &win, &other), 2);
    EXPECT_EQ(win, 0) << "led by window 0";
    // An entry outside the table leads nothing.
    table[2] = 9;
    win = 2;
    EXPECT_EQ(c331_window_plan::check_stitching_win(table, &win, &other), 0);
}

TEST_F(GeometryTest, OneColumnTwoRowWindowOfTheTwoByTwoArrangement)
{
    // An 8192 x 2160 LED screen split top and bottom needs two channels per
    // output: two channels of 4096 x 1080 across and two down. Window 0 (50
    // wide, both rows) has one piece per row: positions 0 and 2. Window 1 lies
    // on the canvas's right edge with no width: its corner is in no position,
    // so it gets no pieces (it does not inherit window 0's start).
    layout(8192, 2160, 8192, 1080, 2, {{10, 0, 50, 2160, 2}, {8192, 0, 0, 10, 2}});
    ASSERT_FALSE(mgr->smallCanvas());
    expectChannelsOn({0, 2});
    EXPECT_EQ(shownArea(0), (Area{10, 50, 0, 1080}));
    EXPECT_EQ(shownArea(2), (Area{10, 50, 0, 1080}));
    EXPECT_EQ(ichOf(2), ichOf(0)) << "both pieces of window 0";
}

} // namespace
