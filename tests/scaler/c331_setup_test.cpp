// The scaler thread's set-up states against the simulated chip.
#include "scaler_fixture.h"

#include <cstring>

using Kind = sim::ScalerChip::FrameKind;

TEST_F(ScalerFixture, ThreadReachesTheDispatcherAndPublishesThePanel)
{
    ASSERT_EQ(mgr->initialize(), 0);
    ASSERT_TRUE(waitFor([&] { return mgr->setup_state == 8 && mgr->pass_count > 2; }, 5000));
    EXPECT_EQ(g_fpga_c331_start, 1u);
    // Default block: 1920 x 1080, copy splice, one output channel.
    mgr->stop();
    const RAM_PARA_BLOCK &b = model->ram_para;
    EXPECT_EQ(b.u16(RamPara::OCH_NUM_H), 1);
    EXPECT_EQ(b.u16(RamPara::OCH_NUM_V), 1);
    EXPECT_EQ(b.u16(RamPara::OCH_W), 1920);
    EXPECT_EQ(b.u16(RamPara::OCH_H), 1080);
    EXPECT_EQ(chip->value(0x08, 0x42, 2), 1920u); // active width of channel 0
    EXPECT_EQ(chip->value(0x08, 0x0A, 2), 1938u); // htotal 1940 - 2
    // Picture values of the block: contrast 50.
    EXPECT_EQ(chip->value(0x0C, 0x28, 2), 50u * 1023 / 100);
    // The default window shows input 2 on output channel 0.
    EXPECT_EQ(mgr->wincnt, 1);
    EXPECT_EQ(mgr->PM_INPUT[0], 1);
    EXPECT_EQ(chip->reg(0x00, 0x08) & 1, 1);
    EXPECT_EQ(chip->reg(0x00, 0x09) & 1, 0);
}

TEST_F(ScalerFixture, SilentChipKeepsTryingWithoutTouchingTheBlock)
{
    chip->scriptChipId({}, 0x11);
    RAM_PARA_BLOCK before = model->ram_para;
    {
        QMutexLocker lock(&mgr->para_mutex);
        model->ram_para.setU16(RamPara::CONTRAST, 80);
        mgr->para_changed = 1;
    }
    before = model->ram_para;
    ASSERT_EQ(mgr->initialize(), 0);
    ASSERT_TRUE(waitFor([&] { return mgr->id_fail_count > 5; }, 3000));
    mgr->stop();
    EXPECT_LT(mgr->setup_state, 5);
    EXPECT_EQ(chip->writeCount(), 0u);
    for (const auto &f : chip->frames()) {
        if (f.kind == Kind::Read) {
            EXPECT_TRUE(f.bank == 0xB2 && f.reg == 0x08);
        }
    }
    EXPECT_EQ(std::memcmp(before.bytes, model->ram_para.bytes, sizeof before.bytes), 0);
    EXPECT_EQ(mgr->para_changed, 1);
    EXPECT_TRUE(takeEvents().empty());
    // Retries are paced, not spun.
    EXPECT_LT(mgr->id_fail_count, 400u);
}

TEST_F(ScalerFixture, FiveGoodIdReadsAreNeededFailuresDoNotReset)
{
    chip->scriptChipId({0x24, 0x00, 0x24, 0x24, 0x00, 0x24, 0x24}, 0x00);
    mgr->c331_fd = mgr->p_c331_drv->initialize();
    const int expected[7] = {1, 1, 2, 3, 3, 4, 5};
    for (int i = 0; i < 7; ++i) {
        mgr->setupPass();
        EXPECT_EQ(mgr->setup_state, expected[i]) << "after read " << i + 1;
    }
}

TEST_F(ScalerFixture, ForcedBackgroundOnlyWhenAsked)
{
    mgr->c331_fd = mgr->p_c331_drv->initialize();
    for (int i = 0; i < 20 && mgr->setup_state < 6; ++i)
        mgr->setupPass();
    ASSERT_EQ(mgr->setup_state, 6);
    chip->clearLog();
    mgr->setupPass();
    for (const auto &w : chip->writes())
        EXPECT_FALSE((w.bank & 0x0F) == 0x08 && w.reg == 0x4A && w.value == 0xFF) << "background written";

    ScalerFixture::TearDown();
    ScalerFixture::SetUp();
    g_force_bkcolor = 1;
    mgr->c331_fd = mgr->p_c331_drv->initialize();
    for (int i = 0; i < 20 && mgr->setup_state < 6; ++i)
        mgr->setupPass();
    chip->clearLog();
    mgr->setupPass();
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(written(0x08 + 0x10 * c, 0x49, 3), 0x00FF00u) << "channel " << c;
        EXPECT_EQ(written(0x08 + 0x10 * c, 0x48, 1), 1u) << "channel " << c;
    }
}

TEST_F(ScalerFixture, SetUpAlwaysWritesNeutralBrightness)
{
    model->ram_para.setU16(RamPara::BRIGHTNESS, 0);
    mgr->c331_fd = mgr->p_c331_drv->initialize();
    for (int i = 0; i < 20 && mgr->setup_state < 7; ++i)
        mgr->setupPass();
    chip->clearLog();
    mgr->setupPass();
    EXPECT_EQ(mgr->setup_state, 8);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(written(0x0C + 0x10 * c, 0x3A, 2), 0u);
    EXPECT_EQ(g_force_bkcolor, 2);
}

TEST_F(ScalerFixture, InitialisationDerivesTheOutputGeometry)
{
    mgr->load_system_param();
    mgr->define_param();
    EXPECT_EQ(mgr->PS_OAOIHST, 176);
    EXPECT_EQ(mgr->PS_OAOIHED, 2096);
    EXPECT_EQ(mgr->PS_OAOIVST, 82);
    EXPECT_EQ(mgr->PS_OAOIVED, 2242);
    EXPECT_EQ(mgr->PS_PANEL_HW, 7680);
    EXPECT_EQ(mgr->PS_PANEL_VW, 2160);
    EXPECT_EQ(mgr->PS_PANEL_HSHAPE, 4);
    EXPECT_EQ(mgr->PS_PANEL_VSHAPE, 1);
    EXPECT_EQ(mgr->vbotxRateClass(), 76);

    struct Row { int mode, layout, hw, vw, hs, vs; };
    const Row rows[] = {{0, 0, 7680, 2160, 4, 1}, {0, 1, 3840, 4320, 2, 2}, {2, 0, 3840, 2160, 2, 1},
                        {2, 1, 1920, 4320, 1, 2}, {1, 0, 15360, 2160, 8, 1}, {3, 1, 7680, 4320, 4, 2}};
    for (const Row &r : rows) {
        mgr->PS_VBOTX_MODE = r.mode;
        mgr->PS_VBOTX_LAYOUT = r.layout;
        mgr->define_param();
        EXPECT_EQ(mgr->PS_PANEL_HW, r.hw) << r.mode << "/" << r.layout;
        EXPECT_EQ(mgr->PS_PANEL_VW, r.vw) << r.mode << "/" << r.layout;
        EXPECT_EQ(mgr->PS_PANEL_HSHAPE, r.hs);
        EXPECT_EQ(mgr->PS_PANEL_VSHAPE, r.vs);
    }
}

TEST_F(ScalerFixture, LoadParamRaisesChangeFlagsOnlyForDifferences)
{
    mgr->load_system_param();
    mgr->define_param();
    mgr->load_param();
    EXPECT_EQ(mgr->global_chg, 1);
    EXPECT_EQ(mgr->PM_INPUT[0], 4);
    EXPECT_EQ(mgr->PM_WIN_FADE_IN[5], 60);
    for (int w = 0; w < 6; ++w)
        mgr->win_chg[w] = 0;
    mgr->global_chg = 0;
    mgr->load_param();
    EXPECT_EQ(mgr->global_chg, 0);
    for (int w = 0; w < 6; ++w)
        EXPECT_EQ(mgr->win_chg[w], 0);
}

TEST_F(ScalerFixture, InitialSettingWithoutInitSkipsPllAndTransmitters)
{
    mgr->c331_fd = mgr->p_c331_drv->initialize();
    mgr->load_system_param();
    mgr->define_param();
    mgr->write_initial_setting(mgr->c331_fd, 0);
    for (const auto &w : chip->writes()) {
        EXPECT_NE(w.bank, 0xFF);
        EXPECT_NE(w.bank, 0x01);
        EXPECT_NE(w.bank, 0x02);
    }
    EXPECT_EQ(chip->value(0x08, 0x28, 2), 176u);
    EXPECT_EQ(chip->value(0x78, 0x46, 2), 2161u);
    chip->clearLog();
    mgr->write_initial_setting(mgr->c331_fd, 1);
    EXPECT_EQ(chip->reg(0x02, 0x18), 76);
    EXPECT_EQ(chip->reg(0x02, 0x30), 76);
}

TEST_F(ScalerFixture, DispatcherWaitsBetweenPassesInsteadOfSpinning)
{
    ASSERT_EQ(mgr->initialize(), 0);
    ASSERT_TRUE(waitFor([&] { return mgr->setup_state == 8; }, 5000));
    uint64_t p0 = mgr->pass_count;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(mgr->pass_count - p0, 40u) << "idle passes in 300 ms";
    // One pass per idle pause at least (less one for the pause under way).
    EXPECT_GE(mgr->pass_count - p0, static_cast<uint64_t>(300 / c331_manage::kIdlePollMs - 1))
        << "the input intake keeps its pace";
    // A raised flag that cannot be served (no parameter model) is no reason to spin.
    {
        QMutexLocker lock(&mgr->para_mutex);
        ZuvRamPara::p_zuvrampara_config = nullptr;
        mgr->para_changed = 1;
    }
    p0 = mgr->pass_count;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(mgr->pass_count - p0, 40u);
    mgr->stop();
    ZuvRamPara::p_zuvrampara_config = model.get();
}

TEST_F(ScalerFixture, WakeAppliesAtOnce)
{
    ASSERT_EQ(mgr->initialize(), 0);
    ASSERT_TRUE(waitFor([&] { return mgr->setup_state == 8; }, 5000));
    // Two more passes: whatever the set-up left to apply is behind us.
    const uint64_t passes = mgr->pass_count;
    ASSERT_TRUE(waitFor([&] { return mgr->pass_count >= passes + 2; }, 5000));
    const uint64_t applied = mgr->apply_count;
    {
        QMutexLocker lock(&mgr->para_mutex);
        model->ram_para.setU16(RamPara::CONTRAST, 100);
        mgr->para_changed = 1;
    }
    mgr->wake();
    ASSERT_TRUE(waitFor([&] { return mgr->apply_count != applied; }, 1000));
    mgr->stop();
    EXPECT_EQ(chip->value(0x0C, 0x28, 2), 1023u);
    EXPECT_EQ(takeEvents(), std::vector<int>{1});
}
