// How the output apply hides a change: one window changing its source with
// fade on fades out and in; anything more freezes the output channels while
// they are reprogrammed. Checked on the simulated scaler's write log. Also the
// window flags: freeze together with fade or dot-by-dot applies all of them.
#include "window_fixture.h"

namespace {

class FreezeFadeTest : public WindowFixture {
protected:
    static constexpr int kFadeIn = 2;
    static constexpr int kFadeOut = 3;

    void SetUp() override
    {
        WindowFixture::SetUp();
        RAM_PARA_BLOCK &b = model->ram_para;
        for (int w = 0; w < 2; ++w) {
            b.setU16(RamPara::fade(w), kFadeIn);
            b.setU16(RamPara::fade(w) + 2, kFadeOut);
        }
        setWindow(b, 0, 1, 0, 0, 1920, 1080, 2, 0, RamPara::FLAG_FADE);
        setWindow(b, 1, 1, 1920, 0, 1920, 1080, 3, 1, 0);
        setPanel(b, 1920, 1080, 1920, 1080, 0);
        plug(2, 1920, 1080, 60);
        plug(3, 1280, 720, 60);
        bringUp();
        settleInputs();
    }

    // Count of fade steps in the log (each ends with 00:23 := 203).
    int fadeSteps() const
    {
        int n = 0;
        for (uint8_t v : writesTo(0x00, 0x23))
            n += v == 203 ? 1 : 0;
        return n;
    }
    bool held() const
    {
        for (int k = 0; k < 8; ++k)
            for (uint8_t v : writesTo(0x10 + 0x10 * k, 0x09))
                if (v == 2)
                    return true;
        return false;
    }
};

TEST_F(FreezeFadeTest, OneSourceChangeWithFadeFadesOutAndInWithoutFreezing)
{
    const uint32_t runs = mgr->counters().outputs;
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 3); });
    EXPECT_EQ(mgr->counters().outputs, runs + 1);
    EXPECT_EQ(fadeSteps(), (kFadeOut + 1) + (kFadeIn + 1));
    EXPECT_FALSE(held()) << "no input channel held";
    EXPECT_TRUE(writesTo(0x16, 0x6C).empty()) << "no read-bank freeze";
    // The window's coefficient over its layer (combination 1, layer 1 of
    // mixer group 0): 128 down to 0 over three frames, then up again.
    const std::vector<uint8_t> coef = writesTo(0x0E, 0x11 + 5 * 1 + 1);
    EXPECT_EQ(coef, (std::vector<uint8_t>{128, 86, 43, 0, 0, 64, 128}));
    const std::vector<uint8_t> under = writesTo(0x0E, 0x11 + 5 * 1 + 0);
    EXPECT_EQ(under, (std::vector<uint8_t>{0, 42, 85, 128, 128, 64, 0}));
    // Faded out before the new capture is programmed, in after the output side.
    const int k = mgr->win_ich[0][0];
    ASSERT_GE(k, 0);
    const long capture = indexOf(0x10 + 0x10 * k, 0x19);
    const long outputSide = indexOf(0x08, 0x42, true);
    const long out0 = indexOf(0x00, 0x23), in1 = indexOf(0x00, 0x23, true);
    ASSERT_GE(capture, 0);
    EXPECT_LT(out0, capture);
    EXPECT_GT(in1, outputSide);
    // The new source is shown: input 3 (chip port 0) on the window's channel.
    EXPECT_EQ(reg(0x00, 0x10 + k, 1), 0u);
    EXPECT_EQ(reg(0x10 + 0x10 * k, 0x19, 2), 1280u);
}

TEST_F(FreezeFadeTest, TwoSourceChangesFreezeOnceAndUnfreeze)
{
    const uint32_t runs = mgr->counters().outputs;
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 3);
        cur.setU16(RamPara::window(1) + RamPara::WIN_SOURCE, 2);
    });
    EXPECT_EQ(mgr->counters().outputs, runs + 1) << "one apply for both changes";
    EXPECT_EQ(fadeSteps(), 0);
    EXPECT_TRUE(held());
    // Each shown channel first keeps reading one buffer, at the end its normal order again.
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const auto lo = writesTo(0x16 + 0x10 * c, 0x6C), hi = writesTo(0x16 + 0x10 * c, 0x6D);
        ASSERT_GE(lo.size(), 2u);
        ASSERT_GE(hi.size(), 2u);
        EXPECT_EQ(lo.front() >> 4, lo.front() & 0xF);
        EXPECT_EQ(hi.front(), lo.front());
        const int32_t *s = mgr->PM_WIN_ORDER[c];
        EXPECT_EQ(lo.back(), static_cast<uint8_t>((s[1] * 16 & 0x70) + (s[0] & 7)));
        EXPECT_EQ(hi.back(), static_cast<uint8_t>(((s[2] << 8 & 0x700) + (s[3] << 12 & 0x7000)) >> 8));
        EXPECT_EQ(mgr->win_frozen[c], 0);
    }
    // Freeze before the capture, unfreeze after the output side.
    EXPECT_LT(indexOf(0x16, 0x6C), indexOf(0x10 + 0x10 * mgr->win_ich[0][0], 0x19));
    EXPECT_GT(indexOf(0x16, 0x6C, true), indexOf(0x08, 0x42, true));
}

TEST_F(FreezeFadeTest, OneSourceChangeWithoutFadeFreezes)
{
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(1) + RamPara::WIN_SOURCE, 2); });
    EXPECT_EQ(fadeSteps(), 0);
    EXPECT_TRUE(held());
}

TEST_F(FreezeFadeTest, RelayoutAlwaysFreezesAlsoWithFade)
{
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(0) + RamPara::WIN_X, 10); });
    EXPECT_EQ(fadeSteps(), 0);
    EXPECT_TRUE(held());
    EXPECT_EQ(reg(0x08, 0x40, 2), static_cast<uint32_t>(mgr->PS_ACTHST + 10));
}

TEST_F(FreezeFadeTest, FreezeTogetherWithFadeAppliesBoth)
{
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, RamPara::FLAG_FREEZE | RamPara::FLAG_FADE);
    });
    EXPECT_EQ(mgr->gWininfo[1].flags & 2, 2);
    EXPECT_EQ(mgr->PM_WIN_FADE_EN[1], 1);
    const int och = mgr->gWininfo[1].ochLst[0];
    EXPECT_EQ(reg(0x10 + 0x10 * och, 0x09, 1), 2u) << "window 1 held";
    settle();
    // Unfreeze again.
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, RamPara::FLAG_FADE);
    });
    EXPECT_EQ(mgr->gWininfo[1].flags & 2, 0);
    EXPECT_EQ(reg(0x10 + 0x10 * och, 0x09, 1), 1u);
}

TEST_F(FreezeFadeTest, FreezeTogetherWithDotByDotAppliesBothAndStaysFrozen)
{
    const uint32_t runs = mgr->counters().outputs;
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, RamPara::FLAG_FREEZE | RamPara::FLAG_DOT_BY_DOT);
    });
    EXPECT_EQ(mgr->PM_WIN_DBD_MODE[1], 1) << "single-input dot-by-dot";
    EXPECT_EQ(mgr->counters().outputs, runs + 1) << "the window was reprogrammed";
    EXPECT_EQ(mgr->gWininfo[1].flags & 2, 2);
    const int och = mgr->gWininfo[1].ochLst[0];
    EXPECT_EQ(reg(0x10 + 0x10 * och, 0x09, 1), 2u) << "still held after the reprogramming";
    // Dot-by-dot: the 1280 x 720 input is shown pixel for pixel.
    EXPECT_EQ(mgr->OWIN[1].HW, 1280);
    EXPECT_EQ(mgr->OWIN[1].VW, 720);
}

TEST_F(FreezeFadeTest, FreezeOfAWindowWithoutSignalIsRefused)
{
    unplug(3);
    settleInputs();
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, RamPara::FLAG_FREEZE);
    });
    EXPECT_EQ(mgr->gWininfo[1].flags & 2, 0);
    EXPECT_FALSE(held());
}

TEST_F(FreezeFadeTest, BlackShowsTheBackgroundOfTheWindowOnly)
{
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, RamPara::FLAG_BLACK);
    });
    EXPECT_EQ(reg(0x18, 0x48, 1), 1u);
    EXPECT_EQ(reg(0x08, 0x48, 1), 0u);
    settle();
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, 0); });
    EXPECT_EQ(reg(0x18, 0x48, 1), 0u);
}

} // namespace
