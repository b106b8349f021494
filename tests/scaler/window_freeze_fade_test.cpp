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
    // Window 1 lies on panel position 1 alone: its own output channel 1.
    static constexpr int kOch1 = 1;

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
    const int k = ichOf(0);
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
        // At the end the channel reads its buffers in the order in which its
        // window's input channel writes them (the first four selectors).
        const int k = ichOf(c);
        EXPECT_EQ(lo.back(), reg(0x16 + 0x10 * k, 0x66, 1));
        EXPECT_EQ(hi.back(), reg(0x16 + 0x10 * k, 0x67, 1));
        EXPECT_NE(lo.back() >> 4, lo.back() & 0xF) << "no longer held on one buffer";
    }
    // Freeze before the capture, unfreeze after the output side.
    EXPECT_LT(indexOf(0x16, 0x6C), indexOf(0x10 + 0x10 * ichOf(0), 0x19));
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
    EXPECT_EQ(shownArea(0).hst, 10);
}

TEST_F(FreezeFadeTest, FreezeTogetherWithFadeAppliesBoth)
{
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, RamPara::FLAG_FREEZE | RamPara::FLAG_FADE);
    });
    EXPECT_EQ(reg(0x10 + 0x10 * kOch1, 0x09, 1), 2u) << "window 1 held";
    // The fade switch of the same change was taken: window 1's next source
    // change fades, and the window stays held through it.
    settle();
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(1) + RamPara::WIN_SOURCE, 2); });
    EXPECT_EQ(fadeSteps(), (kFadeOut + 1) + (kFadeIn + 1));
    EXPECT_EQ(reg(0x10 + 0x10 * kOch1, 0x09, 1), 2u) << "still held";
    settle();
    // Unfreeze again.
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, RamPara::FLAG_FADE);
    });
    EXPECT_EQ(reg(0x10 + 0x10 * kOch1, 0x09, 1), 1u);
    // The freeze is gone for good: reprogramming the window does not hold it.
    settle();
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(1) + RamPara::WIN_SOURCE, 3); });
    EXPECT_EQ(reg(0x10 + 0x10 * kOch1, 0x09, 1), 1u);
}

TEST_F(FreezeFadeTest, FreezeTogetherWithDotByDotAppliesBothAndStaysFrozen)
{
    const uint32_t runs = mgr->counters().outputs;
    ASSERT_EQ(shownArea(kOch1), (Area{0, 1920, 0, 1080})) << "the 1280 x 720 input zoomed over the window";
    ASSERT_NE(hzoom(kOch1), 0u);
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, RamPara::FLAG_FREEZE | RamPara::FLAG_DOT_BY_DOT);
    });
    EXPECT_EQ(mgr->counters().outputs, runs + 1) << "the window was reprogrammed";
    EXPECT_EQ(reg(0x10 + 0x10 * kOch1, 0x09, 1), 2u) << "still held after the reprogramming";
    // Single-input dot-by-dot: the 1280 x 720 input is shown pixel for pixel.
    EXPECT_EQ(shownArea(kOch1), (Area{0, 1280, 0, 720}));
    EXPECT_EQ(hzoom(kOch1), 0u);
    EXPECT_EQ(vzoom(kOch1), 0u);
}

TEST_F(FreezeFadeTest, FreezeOfAWindowWithoutSignalIsRefused)
{
    unplug(3);
    settleInputs();
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::window(1) + RamPara::WIN_FLAGS, RamPara::FLAG_FREEZE);
    });
    EXPECT_FALSE(held());
    EXPECT_NE(reg(0x10 + 0x10 * kOch1, 0x09, 1), 2u);
    // The refused freeze is not kept for later: when the signal comes back
    // the window is reprogrammed and shown live.
    settle();
    chip->clearLog();
    plug(3, 1280, 720, 60);
    settleInputs();
    ASSERT_EQ(capture(ichOf(kOch1)).hw, 1280) << "window 1 was reprogrammed";
    EXPECT_NE(reg(0x10 + 0x10 * kOch1, 0x09, 1), 2u) << "not held after the reprogramming";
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
