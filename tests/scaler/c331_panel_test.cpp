// Output panel set-up and window intake, called directly.
#include "scaler_fixture.h"

namespace {

class PanelTest : public ScalerFixture {
protected:
    void SetUp() override
    {
        ScalerFixture::SetUp();
        openChip();
        mgr->load_system_param();
        mgr->define_param();
        for (int w = 0; w < 6; ++w)
            setWindow(model->ram_para, w, 0, 0, 0, 0, 0);
    }
    void panel(int w, int h, int o1w, int o1h, int splice) { mgr->zuvApi_PnlInit2(w, h, o1w, o1h, splice); }
};
} // namespace

TEST_F(PanelTest, TimingTableTellingRows)
{
    const int rows[][2] = {{660, 15000}, {664, 14910}, {800, 12375}, {3144, 3149}, {4640, 2134}, {8280, 1196}};
    int htt, vtt;
    c331_manage::timingTableRow(0, &htt, &vtt);
    EXPECT_EQ(htt, 660);
    EXPECT_EQ(vtt, 15000);
    c331_manage::timingTableRow(c331_manage::timingTableSize() - 1, &htt, &vtt);
    EXPECT_EQ(htt, 8280);
    EXPECT_EQ(vtt, 1196);
    for (const auto &r : rows) {
        c331_manage::timingTableRow((r[0] - 660) / 4, &htt, &vtt);
        EXPECT_EQ(htt, r[0]);
        EXPECT_EQ(vtt, r[1]) << "htt " << r[0];
    }
}

TEST_F(PanelTest, OneOrTwoChannels)
{
    panel(1920, 1080, 1920, 1080, 0);
    EXPECT_EQ(mgr->pnl.use1och, 1);
    EXPECT_EQ(mgr->pnl.arrang, 5u);
    EXPECT_EQ(mgr->pnl.och.HTT, 1940);
    EXPECT_EQ(mgr->pnl.och.VTT, 5104);
    EXPECT_EQ(mgr->pnl.och.height, 1080);
    panel(7680, 2160, 7680, 2160, 0);
    EXPECT_EQ(mgr->pnl.use1och, 1);
    panel(7000, 3000, 7000, 3000, 0);
    EXPECT_EQ(mgr->pnl.use1och, 0);
    EXPECT_EQ(mgr->pnl.arrang, 6u);
    EXPECT_EQ(mgr->pnl.och.width, 3500);
    // An output area 8192 wide needs two channels whatever the product.
    panel(8192, 100, 8192, 100, 0);
    EXPECT_EQ(mgr->pnl.use1och, 0);
    EXPECT_EQ(mgr->pnl.och.width, 4096);
    EXPECT_EQ(mgr->pnl.och.HTT, 4172);
    EXPECT_EQ(mgr->pnl.och.VTT, 2373);
    // Targets past the table's last row are taken as they are.
    panel(20000, 100, 20000, 100, 0);
    EXPECT_EQ(mgr->pnl.och.HTT, 10000 + 76);
    EXPECT_EQ(mgr->pnl.och.VTT, 100 + 76);
}

TEST_F(PanelTest, VerticalSplitBlankingByHeight)
{
    // V is the larger of the two areas' heights.
    panel(1000, 7900 * 2, 1000, 7900, 2);
    EXPECT_EQ(mgr->pnl.och.VSW, 3);
    EXPECT_GE(mgr->pnl.och.VTT - 7900, 38);
    panel(1000, 7901 * 2, 1000, 7901, 2);
    EXPECT_EQ(mgr->pnl.och.VSW, 12);
    EXPECT_EQ(mgr->pnl.och.VFP, 16);
}

TEST_F(PanelTest, SpliceAreas)
{
    panel(1920, 1080, 1920, 600, 2);
    EXPECT_EQ(mgr->pnl.vsize1, 600);
    EXPECT_EQ(mgr->pnl.vsize2, 480);
    EXPECT_EQ(mgr->pnl.hsize1, 1920);
    panel(1920, 1080, 1920, 600, 8); // 8 modulo 6 is V
    EXPECT_EQ(mgr->pnl.splice, 2u);
    EXPECT_EQ(mgr->pnl.vsize1, 600);
    panel(1920, 1080, 1920, 600, 5);
    EXPECT_EQ(mgr->pnl.hsize1 + mgr->pnl.hsize2 + mgr->pnl.vsize1 + mgr->pnl.vsize2, 0);
    panel(3840, 1080, 1000, 1080, 3);
    EXPECT_EQ(mgr->pnl.hsize1, 1000);
    EXPECT_EQ(mgr->pnl.hsize2, 2840);
    EXPECT_EQ(mgr->pnl.xoffs, 1840);
    EXPECT_EQ(c331_manage::zuvApi_inputCvtC331(6), 255);
    EXPECT_EQ(c331_manage::zuvApi_inputCvtC331(0), 3);
    EXPECT_EQ(c331_manage::zuvApi_inputCvtC331(4), 5);
}

TEST_F(PanelTest, NoEnabledWindowGivesTheDefaultLayout)
{
    panel(1920, 1080, 1920, 1080, 4);
    EXPECT_EQ(mgr->wincnt, 1);
    EXPECT_EQ(mgr->gMwin.pwin, mgr->default_rects);
    EXPECT_EQ(mgr->gWininfo[0].x, 0);
    EXPECT_EQ(mgr->gWininfo[0].y, 0);
    EXPECT_EQ(mgr->gWininfo[0].w, 1920);
    EXPECT_EQ(mgr->gWininfo[0].h, 1080);
    EXPECT_EQ(mgr->gWininfo[0].on, 1);
    EXPECT_EQ(mgr->gWininfo[0].rotate, 0);
    // The default window stands for window 0 of the block.
    EXPECT_EQ(mgr->winPlace(0), 0);
    for (int w = 1; w < 6; ++w)
        EXPECT_EQ(mgr->winPlace(w), -1);
}

TEST_F(PanelTest, DefaultSetShowsWindowZerosSource)
{
    // Crop record 3 is of input 4.
    model->ram_para.setU16(RamPara::cropRecord(3) + RamPara::CROP_ID, 0x8004);
    struct Case {
        const char *name;
        int on0, source, mirror;
        bool window1OffCanvas;
        int input, port, cropEn, crop;
    } cases[] = {
        {"no window on, input 0", 0, 0, 0, false, 0, 3, 0, 0},
        {"low three bits of the low byte", 0, 0x010B, 0, false, 3, 0, 0, 0},
        {"crop record 3 of input 4", 0, 0x8000 | 3, 0, false, 4, 5, 1, 3},
        {"window 1 off the canvas, mirrored window 0 on input 5", 1, 5, 1, true, 5, 4, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setWindow(model->ram_para, 0, c.on0, 0, 0, 960, 540, c.source);
        model->ram_para.setU16(RamPara::window(0) + RamPara::WIN_MIRROR, static_cast<uint16_t>(c.mirror));
        setWindow(model->ram_para, 1, c.window1OffCanvas ? 1 : 0, 3841, 0, 100, 100, 2);
        panel(1920, 1080, 1920, 1080, 4);
        ASSERT_EQ(mgr->wincnt, 1);
        ASSERT_EQ(mgr->gMwin.pwin, mgr->default_rects);
        EXPECT_EQ(mgr->gWininfo[0].w, 1920) << "the preset, not window 0's rectangle";
        EXPECT_EQ(mgr->winPlace(0), 0);
        EXPECT_EQ(mgr->winPlace(1), -1);
        EXPECT_EQ(mgr->gWininfo[0].input, c.input);
        EXPECT_EQ(mgr->PM_INPUT[0], c.port);
        EXPECT_EQ(mgr->PM_INPUT_OFFSET_EN[0], c.cropEn);
        EXPECT_EQ(mgr->gWininfo[0].crop, c.crop);
        EXPECT_EQ(mgr->gWininfo[0].rotate, 0);
        EXPECT_EQ(mgr->PM_WIN_HMIRROR[0], 0);
    }
}

TEST_F(PanelTest, IntakeTakesTheLowThreeBitsOfTheInputByte)
{
    // Crop record 5 names input byte 0x0C.
    model->ram_para.setU16(RamPara::cropRecord(5) + RamPara::CROP_ID, 0x800C);
    struct Case {
        int source, input, port;
    } cases[] = {{0x0003, 3, 0}, {0x000B, 3, 0}, {0x0204, 4, 5}, {0x8000 | 5, 4, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source));
        setWindow(model->ram_para, 0, 1, 0, 0, 960, 540, c.source);
        panel(1920, 1080, 1920, 1080, 4);
        ASSERT_EQ(mgr->gMwin.pwin, mgr->win_rects) << "the window set is taken";
        EXPECT_EQ(mgr->gWininfo[0].w, 960);
        EXPECT_EQ(mgr->gWininfo[0].input, c.input);
        EXPECT_EQ(mgr->PM_INPUT[0], c.port);
    }
}

TEST_F(PanelTest, LayersAreMadeUnique)
{
    setWindow(model->ram_para, 0, 1, 0, 0, 960, 540, 2, 3);
    setWindow(model->ram_para, 1, 1, 960, 0, 960, 540, 3, 3);
    setWindow(model->ram_para, 2, 1, 0, 540, 960, 540, 1, 7);
    panel(1920, 1080, 1920, 1080, 4);
    ASSERT_EQ(mgr->wincnt, 3);
    EXPECT_EQ(mgr->gWininfo[0].layer, 3);
    EXPECT_EQ(mgr->gWininfo[1].layer, 0);
    EXPECT_EQ(mgr->gWininfo[2].layer, 1);
}

TEST_F(PanelTest, CanvasEdgePassesOnePixelMoreFailsTheSet)
{
    // Copy splice, one channel: the canvas is 2 x 1920 wide, 1080 high.
    setWindow(model->ram_para, 0, 1, 1920, 0, 1920, 1080);
    panel(1920, 1080, 1920, 1080, 4);
    EXPECT_EQ(mgr->winPlace(0), 0);
    EXPECT_EQ(mgr->gWininfo[0].x, 1920);
    setWindow(model->ram_para, 0, 1, 1921, 0, 1920, 1080);
    panel(1920, 1080, 1920, 1080, 4);
    EXPECT_EQ(mgr->gMwin.pwin, mgr->default_rects) << "default set";
    EXPECT_EQ(mgr->gWininfo[0].x, 0);
}

TEST_F(PanelTest, DisabledWindowBeforeAnEnabledOneKeepsTheMap)
{
    setWindow(model->ram_para, 2, 1, 100, 100, 640, 360, 4);
    setWindow(model->ram_para, 4, 1, 0, 0, 1920, 1080, 2);
    model->ram_para.setU16(RamPara::window(4) + RamPara::WIN_MIRROR, 1);
    panel(1920, 1080, 1920, 1080, 4);
    ASSERT_EQ(mgr->wincnt, 2);
    EXPECT_EQ(mgr->winPlace(2), 0);
    EXPECT_EQ(mgr->winPlace(4), 1);
    EXPECT_EQ(mgr->winPlace(0), -1);
    EXPECT_EQ(mgr->PM_INPUT[0], 5); // window 2 shows input 4 (chip port 5)
    EXPECT_EQ(mgr->PM_INPUT[1], 1);
    EXPECT_EQ(mgr->PM_WIN_HMIRROR[1], 1);
    EXPECT_EQ(mgr->PM_WIN_HMIRROR[0], 0);
}

TEST_F(PanelTest, BadWindowRecordsFallBackToTheDefault)
{
    struct Case {
        const char *name;
        int source, mirror;
    } cases[] = {{"input 6", 6, 0}, {"rotate 4", 2, 4}, {"crop past the table", 0x8000 | 41, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setWindow(model->ram_para, 0, 1, 0, 0, 960, 540, c.source);
        model->ram_para.setU16(RamPara::window(0) + RamPara::WIN_MIRROR, static_cast<uint16_t>(c.mirror));
        panel(1920, 1080, 1920, 1080, 4);
        EXPECT_EQ(mgr->gMwin.pwin, mgr->default_rects);
        EXPECT_EQ(mgr->gWininfo[0].w, 1920);
    }
}

TEST_F(PanelTest, OutputChannelAllocation)
{
    // Copy splice, two channels across 1920 each.
    setWindow(model->ram_para, 0, 1, 0, 0, 1920, 1080, 2, 0);      // right edge on the 0|1 boundary
    setWindow(model->ram_para, 1, 1, 100, 100, 640, 360, 3, 1);    // on the same position
    setWindow(model->ram_para, 2, 1, 1000, 0, 2000, 1080, 1, 2);   // crosses both
    panel(1920, 1080, 1920, 1080, 4);
    ASSERT_EQ(mgr->wincnt, 3);
    EXPECT_EQ(mgr->gWininfo[0].totalh, 1);
    EXPECT_EQ(mgr->gWininfo[0].ochLst[0], 0);
    // Channels 0 and 1 are in use (window 2 covers both positions). Window 1
    // shares position 0 with window 0: it borrows the lowest free channel, 2.
    EXPECT_EQ(mgr->gWininfo[1].ochPosLst[0], 0);
    EXPECT_EQ(mgr->gWininfo[1].ochLst[0], 2);
    EXPECT_EQ(mgr->och_borrowed[2], 1);
    EXPECT_EQ(mgr->PM_OVERLAY[2], 1u);
    EXPECT_EQ(mgr->PM_OVERLAY[0], 1u);
    // Window 2 crosses positions 0 and 1; its first piece shares channel 0
    // with window 0 and borrows channel 3, its second keeps channel 1.
    EXPECT_EQ(mgr->gWininfo[2].totalh, 2);
    EXPECT_EQ(mgr->gWininfo[2].ochLst[0], 3);
    EXPECT_EQ(mgr->gWininfo[2].ochLst[1], 1);
    EXPECT_EQ(mgr->PM_WIN_NUM[1], 2);
    EXPECT_EQ(mgr->PM_AREA_NUM[1], 1);
    EXPECT_EQ(mgr->PM_WIN_NUM[3], 2);
    EXPECT_EQ(mgr->PM_AREA_NUM[3], 0);
    // Used channels are switched on, the others off.
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(chip->reg(0x00, 0x08 + c) & 1, mgr->PM_WIN_NUM[c] != 6 ? 1 : 0) << c;
}

TEST_F(PanelTest, SharingWalksTheWindowPairsBeforeThePieces)
{
    // Copy splice, two channels across. Window 0 covers both positions;
    // window 1 lies on position 1, window 2 on position 0. The pair (0, 1)
    // is settled before the pair (0, 2): window 1 borrows channel 2, window 2
    // then channel 3.
    setWindow(model->ram_para, 0, 1, 0, 0, 3840, 1080, 2, 0);
    setWindow(model->ram_para, 1, 1, 2000, 100, 640, 360, 3, 1);
    setWindow(model->ram_para, 2, 1, 100, 100, 640, 360, 1, 2);
    panel(1920, 1080, 1920, 1080, 4);
    ASSERT_EQ(mgr->wincnt, 3);
    ASSERT_EQ(mgr->gWininfo[0].totalh, 2);
    EXPECT_EQ(mgr->gWininfo[0].ochLst[0], 0);
    EXPECT_EQ(mgr->gWininfo[0].ochLst[1], 1);
    EXPECT_EQ(mgr->gWininfo[1].ochLst[0], 2);
    EXPECT_EQ(mgr->gWininfo[2].ochLst[0], 3);
    const int32_t winNum[8] = {0, 0, 1, 2, 6, 6, 6, 6};
    const int32_t areaNum[8] = {0, 1, 0, 0, 8, 8, 8, 8};
    const uint32_t overlay[8] = {1, 2, 2, 1, 5, 6, 7, 8};
    const int32_t borrowed[8] = {255, 255, 1, 1, 255, 255, 255, 255};
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        EXPECT_EQ(mgr->PM_WIN_NUM[c], winNum[c]);
        EXPECT_EQ(mgr->PM_AREA_NUM[c], areaNum[c]);
        EXPECT_EQ(mgr->PM_OVERLAY[c], overlay[c]);
        EXPECT_EQ(mgr->och_borrowed[c], borrowed[c]);
    }
}

TEST_F(PanelTest, WindowOverThreePositionsOfFourAcross)
{
    // 7000 x 3000 copy: four channels of 3500 across.
    setWindow(model->ram_para, 0, 1, 100, 0, 8000, 3000, 2, 0);
    panel(7000, 3000, 7000, 3000, 4);
    ASSERT_EQ(mgr->pnl.arrang, 6u);
    ASSERT_EQ(mgr->wincnt, 1);
    EXPECT_EQ(mgr->gWininfo[0].totalh, 3);
    EXPECT_EQ(mgr->gWininfo[0].totalv, 1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(mgr->gWininfo[0].ochLst[k], k);
        EXPECT_EQ(mgr->PM_AREA_NUM[k], k);
    }
}
