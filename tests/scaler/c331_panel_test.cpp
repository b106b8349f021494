// Output panel set-up and window intake: a panel change of the block sets up
// the output channels and takes the block's windows in again. Checked where
// it reaches the chip (timing, channel enables, what each channel shows) and
// in the output geometry it publishes into the block.
#include "window_fixture.h"

namespace {

class PanelTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        bringUp();
    }
    // A panel change of the block (the shadow differs only in the splice
    // word, so the panel is set up also when the values stay): the panel
    // set-up with its intake of the block's windows, and the output apply.
    void panel(int w, int h, int o1w, int o1h, int splice)
    {
        apply([&](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &shadow) {
            setPanel(cur, w, h, o1w, o1h, splice);
            shadow = cur;
            shadow.setU16(RamPara::SPLICE_MODE, static_cast<uint16_t>(cur.u16(RamPara::SPLICE_MODE) ^ 1));
        });
        settle();
    }
    uint16_t published(size_t off) const { return model->ram_para.u16(off); }
    // Output channel totals as the panel set-up wrote them.
    uint32_t htotal() const { return *written(0x08, 0x0A, 2) + 2; }
    uint32_t vtotal() const { return *written(0x08, 0x0C, 2) + 2; }
    // The channel's height as the panel set-up wrote it (08:46 holds it + 1
    // until the window apply writes the window's height there).
    uint32_t channelHeight() const { return *firstWritten(0x08, 0x46, 2) - 1; }
    // The default window set: one window over the whole 1920 x 1080 screen
    // on channel 0, standing for window 0 of the block.
    void expectDefaultSet() const
    {
        expectChannelsOn({0});
        EXPECT_EQ(shownArea(0), (Area{0, 1920, 0, 1080}));
        EXPECT_EQ(mgr->winPlace(0), 0);
        for (int w = 1; w < 6; ++w)
            EXPECT_EQ(mgr->winPlace(w), -1) << w;
    }
};
} // namespace

TEST_F(PanelTest, TimingTableTellingRows)
{
    const int rows[][2] = {{660, 15000}, {664, 14910}, {800, 12375}, {3144, 3149}, {4640, 2134}, {8280, 1196}};
    int htt, vtt;
    c331_panel_setup::timingTableRow(0, &htt, &vtt);
    EXPECT_EQ(htt, 660);
    EXPECT_EQ(vtt, 15000);
    c331_panel_setup::timingTableRow(c331_panel_setup::timingTableSize() - 1, &htt, &vtt);
    EXPECT_EQ(htt, 8280);
    EXPECT_EQ(vtt, 1196);
    for (const auto &r : rows) {
        c331_panel_setup::timingTableRow((r[0] - 660) / 4, &htt, &vtt);
        EXPECT_EQ(htt, r[0]);
        EXPECT_EQ(vtt, r[1]) << "htt " << r[0];
    }
}

TEST_F(PanelTest, OneOrTwoChannels)
{
    // 1920 x 1080: one channel per output, two channels across (a window over
    // both is taken), totals (1940, 5104), channel height 1080.
    setWindow(model->ram_para, 0, 1, 0, 0, 3840, 1080, 2);
    panel(1920, 1080, 1920, 1080, 0);
    EXPECT_TRUE(mgr->smallCanvas());
    EXPECT_EQ(htotal(), 1940u);
    EXPECT_EQ(vtotal(), 5104u);
    EXPECT_EQ(channelHeight(), 1080u);
    EXPECT_EQ(published(RamPara::OCH_H), 1080);
    expectChannelsOn({0, 1});
    EXPECT_EQ(shownArea(1), (Area{0, 1920, 0, 1080}));
    panel(7680, 2160, 7680, 2160, 0);
    EXPECT_TRUE(mgr->smallCanvas());
    // 7000 x 3000: two channels per output, four across of 3500.
    setWindow(model->ram_para, 0, 1, 0, 0, 14000, 3000, 2);
    panel(7000, 3000, 7000, 3000, 0);
    EXPECT_FALSE(mgr->smallCanvas());
    EXPECT_EQ(published(RamPara::OCH_W), 3500);
    expectChannelsOn({0, 1, 2, 3});
    EXPECT_EQ(shownArea(3), (Area{0, 3500, 0, 3000}));
    // An output area 8192 wide needs two channels whatever the product.
    setWindow(model->ram_para, 0, 0, 0, 0, 0, 0, 2);
    panel(8192, 100, 8192, 100, 0);
    EXPECT_FALSE(mgr->smallCanvas());
    EXPECT_EQ(published(RamPara::OCH_W), 4096);
    EXPECT_EQ(htotal(), 4172u);
    EXPECT_EQ(vtotal(), 2373u);
    // Targets past the table's last row are taken as they are.
    panel(20000, 100, 20000, 100, 0);
    EXPECT_EQ(htotal(), 10000u + 76);
    EXPECT_EQ(vtotal(), 100u + 76);
}

TEST_F(PanelTest, VerticalSplitBlankingByHeight)
{
    // V is the larger of the two areas' heights. The vertical sync width is
    // 03:45 + 1; the front porch what the total leaves below the channel's
    // height and the sync and back porch before it (08:2C).
    auto vfp = [&] { return static_cast<int>(vtotal()) - static_cast<int>(channelHeight()) - static_cast<int>(chip->value(0x08, 0x2C, 2)); };
    panel(1000, 7900 * 2, 1000, 7900, 2);
    EXPECT_EQ(chip->reg(0x03, 0x45) + 1, 3);
    EXPECT_GE(static_cast<int>(vtotal()) - 7900, 38);
    panel(1000, 7901 * 2, 1000, 7901, 2);
    EXPECT_EQ(chip->reg(0x03, 0x45) + 1, 12);
    EXPECT_EQ(vfp(), 16);
}

TEST_F(PanelTest, SpliceAreas)
{
    struct Case {
        const char *name;
        int ledW, ledH, out1w, out1h, splice;
        int ochW, ochH, ledX, ledY, numV;
    } cases[] = {
        // V: areas of 600 and 480 lines; the channel is the larger, output 1
        // fills it.
        {"V split, out1 600", 1920, 1080, 1920, 600, 2, 1920, 600, 0, 0, 2},
        // V: areas of 400 and 680: output 1 starts 280 lines down.
        {"V split, out1 400", 1920, 1080, 1920, 400, 2, 1920, 680, 0, 280, 2},
        {"splice 8 is V", 1920, 1080, 1920, 600, 8, 1920, 600, 0, 0, 2},
        // H: areas of 1000 and 2840 columns; output 1 ends in the middle of
        // the two channels.
        {"H split, out1 1000", 3840, 1080, 1000, 1080, 3, 2840, 3416, 1840, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel(c.ledW, c.ledH, c.out1w, c.out1h, c.splice);
        EXPECT_EQ(published(RamPara::OCH_W), c.ochW);
        EXPECT_EQ(published(RamPara::OCH_H), c.ochH);
        EXPECT_EQ(published(RamPara::LED_X), c.ledX);
        EXPECT_EQ(published(RamPara::LED_Y), c.ledY);
        EXPECT_EQ(published(RamPara::OCH_NUM_V), c.numV);
    }
    // Splice 5 sets no output areas: no width, and no height to find a
    // timing for (the first row, also for a screen 20000 lines high).
    panel(1920, 20000, 1920, 1080, 5);
    EXPECT_EQ(published(RamPara::OCH_W), 0);
    EXPECT_EQ(htotal(), 660u);
    EXPECT_EQ(vtotal(), 15000u);
    EXPECT_EQ(c331_input_intake::zuvApi_inputCvtC331(6), 255);
    EXPECT_EQ(c331_input_intake::zuvApi_inputCvtC331(0), 3);
    EXPECT_EQ(c331_input_intake::zuvApi_inputCvtC331(4), 5);
}

TEST_F(PanelTest, NoEnabledWindowGivesTheDefaultLayout)
{
    panel(1920, 1080, 1920, 1080, 4);
    expectDefaultSet();
    EXPECT_EQ(chip->reg(0x08, 0x22), 0) << "not mirrored";
}

TEST_F(PanelTest, DefaultSetShowsWindowZerosSource)
{
    // Every input carries 1920 x 1080. Crop record 3 is the right half of
    // input 4; crop record 0, which a crop wrongly taken would name, the top
    // left 100 x 100.
    RAM_PARA_BLOCK &b = model->ram_para;
    setCrop(b, 3, 4, 960, 0, 960, 1080);
    setCrop(b, 0, 2, 0, 0, 100, 100);
    for (int i = 0; i < 6; ++i)
        plug(i, 1920, 1080, 60);
    struct Case {
        const char *name;
        int on0, source, mirror;
        bool window1OffCanvas;
        int port;
        bool crop;
    } cases[] = {
        {"no window on, input 0", 0, 0, 0, false, 3, false},
        {"low three bits of the low byte", 0, 0x010B, 0, false, 0, false},
        {"crop record 3 of input 4", 0, 0x8000 | 3, 0, false, 5, true},
        {"window 1 off the canvas, mirrored window 0 on input 5", 1, 5, 1, true, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setWindow(b, 0, c.on0, 0, 0, 960, 540, c.source);
        b.setU16(RamPara::window(0) + RamPara::WIN_MIRROR, static_cast<uint16_t>(c.mirror));
        setWindow(b, 1, c.window1OffCanvas ? 1 : 0, 3841, 0, 100, 100, 2);
        panel(1920, 1080, 1920, 1080, 4);
        settleInputs();
        // The preset over the screen, not window 0's rectangle.
        expectDefaultSet();
        EXPECT_EQ(portOf(0), c.port);
        const uint32_t base = 0x2000u * static_cast<uint32_t>(ichOf(0));
        EXPECT_EQ(hzoom(0), c.crop ? ratio(960, 1920) : 0u);
        EXPECT_EQ(readStart(0), base + (c.crop ? 960u * 4 : 0u));
        EXPECT_EQ(chip->reg(0x08, 0x22), 0) << "not mirrored";
    }
}

TEST_F(PanelTest, IntakeTakesTheLowThreeBitsOfTheInputByte)
{
    // Crop record 5 names input byte 0x0C.
    model->ram_para.setU16(RamPara::cropRecord(5) + RamPara::CROP_ID, 0x800C);
    struct Case {
        int source, port;
    } cases[] = {{0x0003, 0}, {0x000B, 0}, {0x0204, 5}, {0x8000 | 5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source));
        setWindow(model->ram_para, 0, 1, 0, 0, 960, 540, c.source);
        panel(1920, 1080, 1920, 1080, 4);
        EXPECT_EQ(shownArea(0), (Area{0, 960, 0, 540})) << "the window set is taken";
        EXPECT_EQ(portOf(0), c.port);
    }
}

TEST_F(PanelTest, LayersAreMadeUnique)
{
    // Three windows on panel position 0 (channels 0, 1, 2 by window), with
    // priorities 3, 3 and 7: layers 3, 0 (the lowest free) and 1 (7 modulo
    // 6). The mixer lists them from overlay layer 5 - 3 up to 5 - 0:
    // channels 0, 2, 1.
    setWindow(model->ram_para, 0, 1, 0, 0, 960, 540, 2, 3);
    setWindow(model->ram_para, 1, 1, 960, 0, 960, 540, 3, 3);
    setWindow(model->ram_para, 2, 1, 0, 540, 960, 540, 1, 7);
    panel(1920, 1080, 1920, 1080, 4);
    ASSERT_EQ(shownArea(1), (Area{960, 960, 0, 540})) << "window 1 on channel 1";
    ASSERT_EQ(shownArea(2), (Area{0, 960, 540, 540})) << "window 2 on channel 2";
    EXPECT_EQ(mixer(0), 0x8u | 0xAu << 4 | 0x9u << 8);
}

TEST_F(PanelTest, CanvasEdgePassesOnePixelMoreFailsTheSet)
{
    // Copy splice, one channel: the canvas is 2 x 1920 wide, 1080 high.
    setWindow(model->ram_para, 0, 1, 1920, 0, 1920, 1080, 2);
    panel(1920, 1080, 1920, 1080, 4);
    EXPECT_EQ(mgr->winPlace(0), 0);
    expectChannelsOn({1});
    EXPECT_EQ(shownArea(1), (Area{0, 1920, 0, 1080}));
    setWindow(model->ram_para, 0, 1, 1921, 0, 1920, 1080, 2);
    panel(1920, 1080, 1920, 1080, 4);
    expectDefaultSet();
}

TEST_F(PanelTest, DisabledWindowBeforeAnEnabledOneKeepsTheMap)
{
    setWindow(model->ram_para, 2, 1, 100, 100, 640, 360, 4);
    setWindow(model->ram_para, 4, 1, 0, 0, 1920, 1080, 2);
    model->ram_para.setU16(RamPara::window(4) + RamPara::WIN_MIRROR, 1);
    panel(1920, 1080, 1920, 1080, 4);
    EXPECT_EQ(mgr->winPlace(2), 0);
    EXPECT_EQ(mgr->winPlace(4), 1);
    EXPECT_EQ(mgr->winPlace(0), -1);
    // Window 2 (input 4, chip port 5) keeps channel 0, window 4 (input 2,
    // chip port 1) borrows channel 1; only window 4 is mirrored.
    expectChannelsOn({0, 1});
    EXPECT_EQ(shownArea(0), (Area{100, 640, 100, 360}));
    EXPECT_EQ(portOf(0), 5);
    EXPECT_EQ(chip->reg(0x08, 0x22), 0);
    EXPECT_EQ(shownArea(1), (Area{0, 1920, 0, 1080}));
    EXPECT_EQ(portOf(1), 1);
    EXPECT_EQ(chip->reg(0x18, 0x22), 1);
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
        expectDefaultSet();
    }
}

TEST_F(PanelTest, OutputChannelAllocation)
{
    // Copy splice, two channels across 1920 each.
    setWindow(model->ram_para, 0, 1, 0, 0, 1920, 1080, 2, 0);    // right edge on the 0|1 boundary
    setWindow(model->ram_para, 1, 1, 100, 100, 640, 360, 3, 1);  // on the same position
    setWindow(model->ram_para, 2, 1, 1000, 0, 2000, 1080, 1, 2); // crosses both
    panel(1920, 1080, 1920, 1080, 4);
    // Channels 0 and 1 are in use (window 2 covers both positions). Window 0
    // keeps channel 0 (one piece, its right edge on the boundary). Window 1
    // shares position 0 with window 0: it borrows the lowest free channel, 2.
    // Window 2's first piece shares channel 0 with window 0 and borrows
    // channel 3, its second keeps channel 1.
    expectChannelsOn({0, 1, 2, 3});
    EXPECT_EQ(shownArea(0), (Area{0, 1920, 0, 1080}));
    EXPECT_EQ(portOf(0), 1) << "window 0 (input 2)";
    EXPECT_EQ(shownArea(2), (Area{100, 640, 100, 360}));
    EXPECT_EQ(portOf(2), 0) << "window 1 (input 3)";
    EXPECT_EQ(shownArea(3), (Area{1000, 920, 0, 1080})) << "window 2, piece 0";
    EXPECT_EQ(shownArea(1), (Area{0, 1080, 0, 1080})) << "window 2, piece 1";
    EXPECT_EQ(portOf(3), 2);
    EXPECT_EQ(ichOf(1), ichOf(3));
    // Channels 0, 2 and 3 are overlaid onto position 0, from overlay layer 5
    // - 2 up to 5 - 0; channel 1 alone makes position 1.
    EXPECT_EQ(mixer(0), 0xBu | 0xAu << 4 | 0x8u << 8);
    EXPECT_EQ(mixer(1), 0x9u);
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
    expectChannelsOn({0, 1, 2, 3});
    EXPECT_EQ(shownArea(0), (Area{0, 1920, 0, 1080})) << "window 0, piece 0";
    EXPECT_EQ(shownArea(1), (Area{0, 1920, 0, 1080})) << "window 0, piece 1";
    EXPECT_EQ(ichOf(1), ichOf(0));
    EXPECT_EQ(shownArea(2), (Area{80, 640, 100, 360})) << "window 1";
    EXPECT_EQ(portOf(2), 0);
    EXPECT_EQ(shownArea(3), (Area{100, 640, 100, 360})) << "window 2";
    EXPECT_EQ(portOf(3), 2);
    // Position 0: channels 0 and 3 (window 2 above window 0); position 1:
    // channels 1 and 2 (window 1 above window 0).
    EXPECT_EQ(mixer(0), 0xBu | 0x8u << 4);
    EXPECT_EQ(mixer(1), 0xAu | 0x9u << 4);
}

TEST_F(PanelTest, WindowOverThreePositionsOfFourAcross)
{
    // 7000 x 3000 copy: four channels of 3500 across. A window from 100 to
    // 8100 has pieces 0, 1, 2 on channels 0, 1, 2.
    setWindow(model->ram_para, 0, 1, 100, 0, 8000, 3000, 2, 0);
    panel(7000, 3000, 7000, 3000, 4);
    expectChannelsOn({0, 1, 2});
    EXPECT_EQ(shownArea(0), (Area{100, 3400, 0, 3000}));
    EXPECT_EQ(shownArea(1), (Area{0, 3500, 0, 3000}));
    EXPECT_EQ(shownArea(2), (Area{0, 1100, 0, 3000}));
}
