// Window geometry, scaling, input channel allocation, dot-by-dot memory,
// shrink filters and stitching, called directly on the engine.
#include "window_fixture.h"

namespace {

class GeometryTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        openChip();
        mgr->load_system_param();
        mgr->define_param();
        mgr->load_param();
        // Start from no window shown and no crop (the defaults show some).
        for (int w = 0; w < 6; ++w) {
            hide(w);
            mgr->PM_INPUT_OFFSET_EN[w] = 0;
        }
    }
    // Window w shown (one piece) on chip port p.
    void show(int w, int port, int dbd = 0)
    {
        mgr->PM_WIN_SHAPE[w][0] = mgr->PM_WIN_SHAPE[w][1] = 1;
        mgr->PM_INPUT[w] = port;
        mgr->PM_WIN_DBD_MODE[w] = dbd;
        mgr->g_chg_dbd[w] = 1;
    }
    void hide(int w) { mgr->PM_WIN_SHAPE[w][0] = mgr->PM_WIN_SHAPE[w][1] = 0; }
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
        c331_manage::calc_scaling({0, c.in, 0, c.in}, {0, c.out, 0, c.out}, &s);
        EXPECT_EQ(s.hmode, c.mode);
        EXPECT_EQ(s.hshrink, c.shrink);
        EXPECT_EQ(s.hzoom, c.zoom);
        EXPECT_EQ(s.vmode, c.mode);
        EXPECT_EQ(s.vzoom, c.zoom);
    }
}

TEST_F(GeometryTest, ActiveAreasOverTwoColumns)
{
    mgr->PS_ACTHW = 960;
    mgr->PS_ACTVW = 1080;
    mgr->PM_WIN_SHAPE[0][0] = 2;
    mgr->PM_WIN_SHAPE[0][1] = 1;
    _ImageWindowDef2_St oact[8];
    mgr->calc_oact({100, 1500, 0, 1080}, oact, 0);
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
}

TEST_F(GeometryTest, InputWindowOfFieldsAndCrops)
{
    const int p = 1;
    show(0, p);
    mgr->PI_ACT[p] = {192, 1920, 20, 540};
    mgr->PI_STATE[p] = 5;
    mgr->PI_PORT_INFO[p].IP = 1;
    mgr->win_ich[0][0] = 0;
    mgr->calc_iwin2(0);
    EXPECT_EQ(mgr->IWIN[0].VW, 1080) << "fields doubled on a channel with a de-interlacer";
    mgr->win_ich[0][0] = 4;
    mgr->calc_iwin2(0);
    EXPECT_EQ(mgr->IWIN[0].VW, 540);
    // Crops: a left margin reaching the width restarts at 0; no width left shows all.
    mgr->PI_PORT_INFO[p].IP = 0;
    mgr->PI_STATE[p] = 4;
    mgr->PI_ACT[p] = {192, 1920, 41, 1080};
    mgr->PM_INPUT_OFFSET_EN[0] = 1;
    const int margins[][4] = {{1920, 0, 0, 0}, {1000, 1000, 0, 0}, {100, 200, 10, 20}};
    const int want[][4] = {{0, 1920 - 1920, 0, 1080}, {1000, 1920, 0, 1080}, {100, 1620, 10, 1050}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            mgr->PM_INPUT_OFFSET[0][j] = margins[i][j];
        mgr->calc_iwin2(0);
        EXPECT_EQ(mgr->IWIN[0].HST, want[i][0]) << i;
        EXPECT_EQ(mgr->IWIN[0].VST, want[i][2]) << i;
        EXPECT_EQ(mgr->IWIN[0].VW, want[i][3]) << i;
    }
    // 1920 - 1920 - 0 is below 1: the full width.
    mgr->PM_INPUT_OFFSET[0][0] = 1920;
    mgr->PM_INPUT_OFFSET[0][1] = 0;
    mgr->calc_iwin2(0);
    EXPECT_EQ(mgr->IWIN[0].HW, 1920);
}

TEST_F(GeometryTest, DotByDotShowsPixelForPixel)
{
    const int p = 1;
    show(0, p, 1);
    mgr->PI_ACT[p] = {192, 1920, 41, 1080};
    mgr->PI_DBD_SIZE[p][0] = 1920;
    mgr->PI_DBD_SIZE[p][1] = 1080;
    mgr->PS_ACTHW = 1280;
    mgr->PS_ACTVW = 1080;
    for (int j = 0; j < 4; ++j)
        mgr->PM_WIN_OFFSET[0][j] = 0;
    mgr->calc_iwin2(0);
    mgr->calc_owin2(0);
    EXPECT_EQ(mgr->IWIN[0].HW, 1280);
    EXPECT_EQ(mgr->OWIN[0].HW, 1280);
}

TEST_F(GeometryTest, SingleChannelsAreTakenInTheirOrder)
{
    for (int w = 0; w < 6; ++w) {
        show(w, w % 4);
        ASSERT_EQ(mgr->set_input(w, w % 4), 0);
        EXPECT_EQ(mgr->win_ich[w][0], w) << "window " << w;
    }
    // Channels 0 and 2 held, 1 and 3 free: the next one gets 1.
    for (int c = 0; c < 8; ++c)
        mgr->ich_owner[c] = (c == 1 || c == 3) ? -1 : 5;
    EXPECT_EQ(mgr->check_ich(0, 0), 1);
}

TEST_F(GeometryTest, VByOnePairs)
{
    show(0, 5);
    ASSERT_EQ(mgr->set_input(0, 5), 0);
    EXPECT_EQ(mgr->win_ich[0][0], 4);
    EXPECT_EQ(mgr->win_ich[0][1], 5);
    // Only (0, 1) free.
    for (int c = 0; c < 8; ++c)
        mgr->ich_owner[c] = c < 2 ? -1 : 3;
    EXPECT_EQ(mgr->check_ich(0, 1), 0);
}

TEST_F(GeometryTest, DemandOfEightPassesNineFails)
{
    show(0, 4); // 2
    show(1, 5); // 2
    show(2, 0, 22); // 2
    show(3, 2); // 1
    show(4, 3); // 1
    EXPECT_EQ(mgr->check_ich_all(0), 8);
    show(5, 1); // 9
    EXPECT_EQ(mgr->check_ich_all(5), -1);
    EXPECT_EQ(mgr->set_input(5, 1), 2);
}

TEST_F(GeometryTest, InterlacedPortMovesAProgressiveHolder)
{
    for (int w = 0; w < 4; ++w) {
        show(w, w);
        mgr->ich_owner[w] = w;
    }
    mgr->rebuildIchLists();
    show(4, 1);
    mgr->PI_PORT_INFO[1].IP = 1;
    mgr->PM_INPUT[4] = 1;
    mgr->PM_INPUT[1] = 2; // holder of channel 1 progressive
    mgr->PI_PORT_INFO[0].IP = 0;
    ASSERT_EQ(mgr->adjust_ich(1, 0, 4), 0);
    EXPECT_EQ(mgr->ich_owner[0], 4) << "the interlaced window gets channel 0";
    EXPECT_EQ(mgr->ich_owner[4], 0) << "its holder moved to the first free channel above";
    EXPECT_EQ(mgr->g_chg_input[0], 2) << "and is reprogrammed";
}

TEST_F(GeometryTest, DotByDotMemoryBlocks)
{
    show(0, 3, 1);
    ASSERT_EQ(mgr->set_input(0, 3), 0);
    mgr->PI_ACT_FULL[3] = {0, 2560, 0, 1080};
    EXPECT_EQ(mgr->check_dbd_input(0, 3), 0);
    EXPECT_EQ(mgr->set_dbd_mem(0, 0), 0);
    EXPECT_EQ(mgr->win_dbd_blk[0][0], -1) << "the channel's own memory";
    mgr->PI_ACT_FULL[3] = {0, 2561, 0, 1080};
    EXPECT_EQ(mgr->check_dbd_input(0, 3), 1);
    EXPECT_EQ(mgr->set_dbd_mem(0, 0), 0);
    EXPECT_EQ(mgr->win_dbd_blk[0][0], 0);
    EXPECT_EQ(mgr->win_dbd_blk[0][1], -1);
    EXPECT_EQ(mgr->win_dbd_pitch[0], (2561 + 319) / 320);
    // Downward modes take blocks from the top; not enough free blocks fails and frees.
    show(1, 0, 41);
    mgr->g_chg_dbd[1] = 1;
    // Four single channels, one choice at a time, none needing a move:
    // 1 (2 free, 1 free), 2 (1 now taken), 3, then 4 (4 and 6 free).
    ASSERT_EQ(mgr->set_input(1, 0), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mgr->win_ich[1][i], i + 1) << i;
    EXPECT_EQ(mgr->set_dbd_mem(0, 1), 0);
    EXPECT_EQ(mgr->win_dbd_blk[1][0], 5);
    EXPECT_EQ(mgr->win_dbd_blk[1][3], 2);
    show(2, 0, 40);
    mgr->ich_owner[7] = 2;
    mgr->rebuildIchLists();
    EXPECT_EQ(mgr->set_dbd_mem(0, 2), -1) << "one block left for four";
    EXPECT_EQ(mgr->dbd_blk_use[1], -1) << "the taken block is released";
}

TEST_F(GeometryTest, ShrinkFilterSets)
{
    struct Case {
        int ratio, set;
    } cases[] = {{65535, 44}, {32768, 4}, {0, 44}, {13107, 1}, {65000, 38}};
    for (const Case &c : cases) {
        chip->clearLog();
        mgr->set_lut_hshrnk(0, c.ratio, 2, 1);
        EXPECT_EQ(writesTo(0x00, 0x79), std::vector<uint8_t>{static_cast<uint8_t>(c.set)}) << c.ratio;
        EXPECT_EQ(writesTo(0x00, 0x7A), (std::vector<uint8_t>{0x83 + 8, 0x87 + 8})) << c.ratio;
    }
    chip->clearLog();
    mgr->set_lut_vzoom_4sym(0, 100, 8);
    mgr->set_lut_hshrnk(0, 100, 8, 0);
    EXPECT_TRUE(chip->writes().empty()) << "channel 8 does not exist";
}

TEST_F(GeometryTest, Stitching)
{
    int win = 0, other = 0;
    EXPECT_EQ(mgr->check_stitching_win(&win, &other), 0);
    EXPECT_EQ(other, -1);
    mgr->PM_WIN_STITCHING[1] = 0;
    win = 0;
    EXPECT_EQ(mgr->check_stitching_win(&win, &other), 1);
    EXPECT_EQ(other, 1);
    win = 1;
    EXPECT_EQ(mgr->check_stitching_win(&win, &other), 2);
    EXPECT_EQ(win, 0) << "led by window 0";
    // An entry outside the table leads nothing.
    mgr->PM_WIN_STITCHING[2] = 9;
    win = 2;
    EXPECT_EQ(mgr->check_stitching_win(&win, &other), 0);
}

TEST_F(GeometryTest, OneColumnTwoRowWindowOfTheTwoByTwoArrangement)
{
    mgr->pnl.arrang = 7;
    mgr->pnl.och_HCnt = 2;
    mgr->pnl.och_VCnt = 2;
    mgr->pnl.och.width = 100;
    mgr->pnl.och.height = 100;
    mgr->wincnt = 2;
    mgr->gWininfo[0] = ST_WIN_INFO{};
    mgr->gWininfo[0].x = 10;
    mgr->gWininfo[0].w = 50;
    mgr->gWininfo[0].h = 200;
    // A window whose corner lies outside every position gets no pieces
    // (it does not inherit the previous window's start).
    mgr->gWininfo[1] = ST_WIN_INFO{};
    mgr->gWininfo[1].x = 500;
    mgr->gWininfo[1].w = 10;
    mgr->gWininfo[1].h = 10;
    mgr->zuvApi_MultiWinChAlloc(1);
    EXPECT_EQ(mgr->gWininfo[0].totalh, 1);
    EXPECT_EQ(mgr->gWininfo[0].totalv, 2);
    EXPECT_EQ(mgr->gWininfo[0].ochPosLst[0], 0);
    EXPECT_EQ(mgr->gWininfo[0].ochPosLst[1], 2);
    EXPECT_EQ(mgr->gWininfo[1].totalh * mgr->gWininfo[1].totalv, 0);
}

} // namespace
