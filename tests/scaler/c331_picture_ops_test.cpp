// Picture operations and channel timing controls, called directly.
#include "scaler_fixture.h"

#include <chrono>

using Kind = sim::ScalerChip::FrameKind;

namespace {
class OpsTest : public ScalerFixture {
protected:
    void SetUp() override
    {
        ScalerFixture::SetUp();
        bringUp();
        chip->clearLog();
    }
};
} // namespace

TEST_F(OpsTest, BrightnessValues)
{
    const struct {
        unsigned short in;
        uint32_t reg;
    } cases[] = {{50, 0}, {49, 0xFEC}, {51, 20}, {100, 1024}, {0, 0xC00}, {150, 0xFEC}};
    for (const auto &c : cases) {
        chip->clearLog();
        mgr->c331_SetBrightness(c.in);
        for (int ch = 0; ch < 8; ++ch) {
            EXPECT_EQ(written(0x0C + 0x10 * ch, 0x3A, 2), c.reg) << c.in;
            EXPECT_EQ(written(0x0C + 0x10 * ch, 0x3E, 2), c.reg) << c.in;
        }
    }
}

TEST_F(OpsTest, ContrastSaturationAndColourValues)
{
    mgr->c331_SetContrast(101);
    EXPECT_EQ(written(0x0C, 0x28, 2), 0u);
    mgr->c331_SetSaturation(100);
    EXPECT_EQ(written(0x7C, 0x1D, 2), 1023u);
    EXPECT_EQ(chip->reg(0x7C, 0x14) & 1, 1);
    mgr->c331_SetColorTemp(0 | 64 << 8 | 64 << 16 | 64 << 24);
    EXPECT_EQ(written(0x0C, 0x5B, 2), 4096u);
    EXPECT_EQ(written(0x0C, 0x63, 2), 4096u);
    EXPECT_EQ(written(0x0C, 0x6B, 2), 4096u);
    for (int a = 0x59; a <= 0x60; ++a)
        EXPECT_EQ(chip->reg(0x00, a) & 0x20, 0x20) << std::hex << a;
}

TEST_F(OpsTest, PictureWritesAreHeldTogether)
{
    mgr->c331_SetContrast(70);
    const auto w = chip->writes();
    ASSERT_FALSE(w.empty());
    // 00:22 goes to 0xFF (hold) before the first channel write and back to 0x99 after the last.
    size_t hold = w.size(), firstChannel = w.size(), release = 0, lastChannel = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i].bank == 0x00 && w[i].reg == 0x22 && w[i].value == 0xFF && hold == w.size())
            hold = i;
        if (w[i].bank == 0x00 && w[i].reg == 0x22 && w[i].value == 0x99)
            release = i;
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
    mgr->wincnt = 2;
    EXPECT_EQ(mgr->c331_SetPattern(1), -1);
    EXPECT_TRUE(chip->writes().empty());
    EXPECT_FALSE(mgr->zuvApi_IsPatternGen());
    mgr->wincnt = 1;
    EXPECT_EQ(mgr->c331_SetPattern(7), 0);
    EXPECT_EQ(written(0x08, 0x57, 1), 0x0Eu);
    EXPECT_EQ(written(0x08, 0x5B, 2), 0x0Eu); // window 0 is 1920 wide: not wide
    EXPECT_EQ(written(0x08, 0x5F, 2), 1u);
    EXPECT_EQ(mgr->c331_SetPattern(9), 0); // index 8: cleared only
    EXPECT_EQ(chip->reg(0x08, 0x57), 0);
    EXPECT_TRUE(mgr->zuvApi_IsPatternGen());
}

TEST_F(OpsTest, ForcedBackgroundEndsWithEnablesPerSignal)
{
    g_force_bkcolor = 1;
    mgr->PI_PORT_INFO[1].nosig = 0;
    mgr->zuvApi_forceColorDisable(mgr->c331Fd());
    EXPECT_EQ(g_force_bkcolor, 2);
    EXPECT_EQ(written(0x08, 0x49, 3), 0u);
    EXPECT_EQ(written(0x78, 0x49, 3), 0u);
    EXPECT_EQ(written(0x08, 0x48, 1), 0u); // window 0's port has a signal
    mgr->PI_PORT_INFO[1].nosig = 1;
    chip->clearLog();
    mgr->zuvApi_forceColorDisable(mgr->c331Fd());
    EXPECT_EQ(written(0x08, 0x48, 1), 1u);
}

TEST_F(OpsTest, RegisterUpdateHoldModes)
{
    const uint8_t rows[5][7] = {{0, 0, 0, 0, 0, 0, 0},
                                {0x99, 0x99, 0x21, 0x43, 0x55, 0x77, 0x99},
                                {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                {0xFF, 0xFF, 0x21, 0x43, 0x55, 0x77, 0xFF},
                                {0x99, 0x99, 0xFF, 0xFF, 0xFF, 0xFF, 0x99}};
    for (int mode = 0; mode < 5; ++mode) {
        mgr->set_rtct(mgr->c331Fd(), mode == 4 ? 9 : mode);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(chip->reg(0x00, 0x22 + i), rows[mode][i]) << "mode " << mode;
        EXPECT_EQ(chip->reg(0x00, 0x29) & 1, 0);
    }
}

TEST_F(OpsTest, PictEnableAndVboInput)
{
    mgr->set_pict(mgr->c331Fd(), 1, 4);
    EXPECT_TRUE(chip->frames().empty());
    mgr->set_pict(mgr->c331Fd(), 1, 2);
    EXPECT_EQ(chip->value(0x00, 0x18, 2) & 0x100, 0x100u);
    mgr->set_pict(mgr->c331Fd(), 0, 2);
    EXPECT_EQ(chip->value(0x00, 0x18, 2) & 0x100, 0u);

    chip->poke(0x00, 0x39, 0x55);
    mgr->PI_HDMI_INFO[5].lane = 8;
    mgr->PI_HDMI_INFO[5].Hpol = 1;
    mgr->PI_HDMI_INFO[5].Vpol = 0;
    mgr->set_VBOInput(mgr->c331Fd(), 1);
    EXPECT_EQ(chip->value(0x00, 0x20, 2), 0x404u);
    EXPECT_EQ(chip->reg(0x00, 0x3A), 0x02);
    EXPECT_EQ(chip->reg(0x00, 0x39), 0x55) << "the other receiver's byte is kept";
    EXPECT_EQ(chip->value(0x06, 0x3E, 2), 0x2222u);
}

TEST_F(OpsTest, FrequencyRangeBoundaryAndBoundedPoll)
{
    mgr->set_VBORXfrange(mgr->c331Fd(), 0, 0, 50000000.0);
    EXPECT_EQ(chip->reg(0x02, 0x4C) & 0x08, 0);
    mgr->set_VBORXfrange(mgr->c331Fd(), 0, 0, 49999999.0);
    EXPECT_EQ(chip->reg(0x02, 0x4C) & 0x08, 0x08);
    // No lock and no measure: the poll gives up after its bound.
    chip->setUnlocked(true);
    chip->clearLog();
    mgr->set_VBORXfrange(mgr->c331Fd(), 1, 0, 1e8);
    size_t reads = 0;
    for (const auto &f : chip->frames())
        reads += f.kind == Kind::Read && f.bank == 0xAE;
    EXPECT_EQ(reads, 250u * 3);
    mgr->set_VBORXfrange(mgr->c331Fd(), 2, 0, 1e8); // no such receiver
}

TEST_F(OpsTest, SyncWaitsAreBounded)
{
    chip->setSyncStalled(true);
    mgr->wait1_pivs(mgr->c331Fd(), 3);
    size_t reads = 0;
    for (const auto &f : chip->frames())
        reads += f.kind == Kind::Read && f.bank == 0x05 && f.reg == 0x23;
    EXPECT_EQ(reads, 46u);
    EXPECT_EQ(chip->reg(0x05, 0x08), 0);
    EXPECT_EQ(chip->reg(0x00, 0x29), 0);
    // Every active window's input at 120 Hz or more: a fixed 45 ms pause.
    for (int w = 0; w < 6; ++w)
        mgr->PI_FV[w] = 120.0;
    mgr->win_enable[0] = 1;
    mgr->PM_INPUT[0] = 1;
    mgr->win_first_ich[0] = 0;
    chip->clearLog();
    const auto t0 = std::chrono::steady_clock::now();
    mgr->wait1_pivs2(mgr->c331Fd());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(45));
    EXPECT_TRUE(chip->frames().empty());
    // A 60 Hz window waits on its first input channel instead.
    mgr->PI_FV[1] = 60.0;
    mgr->wait1_pivs2(mgr->c331Fd());
    EXPECT_FALSE(chip->frames().empty());
}

TEST_F(OpsTest, InputBackgroundFollowsTheSignal)
{
    // Window 0 shows chip port 1 on output channel 0.
    mgr->PI_STATE[1] = 0;
    mgr->set_input_bkg(mgr->c331Fd(), 1, 0);
    EXPECT_EQ(written(0x08, 0x48, 1), 1u);
    mgr->PI_STATE[1] = 4;
    chip->clearLog();
    mgr->set_input_bkg(mgr->c331Fd(), 1, 0);
    EXPECT_EQ(written(0x08, 0x48, 1), 0u);
    chip->clearLog();
    mgr->set_input_bkg(mgr->c331Fd(), 1, 1);
    EXPECT_EQ(written(0x08, 0x48, 1), 1u);
    EXPECT_EQ(written(0x18, 0x48, 1), std::nullopt);
}
