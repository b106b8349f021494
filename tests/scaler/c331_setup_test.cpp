// The scaler thread's set-up states against the simulated chip.
#include "scaler_fixture.h"

#include <cstring>
#include <vector>

using Kind = sim::ScalerChip::FrameKind;

TEST_F(ScalerFixture, ThreadReachesTheDispatcherAndPublishesThePanel)
{
    ASSERT_EQ(mgr->initialize(), 0);
    ASSERT_TRUE(waitFor([&] { return mgr->setupState() == 8 && mgr->counters().passes > 2; }, 5000));
    EXPECT_EQ(mgr->fpgaC331Start(), 1u);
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
    // The default window shows input 2 (chip port 1) on output channel 0
    // alone.
    expectChannelsOn({0});
    EXPECT_EQ(portOf(0), 1);
}

TEST_F(ScalerFixture, SilentChipKeepsTryingWithoutTouchingTheBlock)
{
    chip->scriptChipId({}, 0x11);
    RAM_PARA_BLOCK before = model->ram_para;
    {
        ParaHandoff hand;
        model->ram_para.setU16(RamPara::CONTRAST, 80);
        ParaHandoff::changed() = 1;
    }
    before = model->ram_para;
    ASSERT_EQ(mgr->initialize(), 0);
    ASSERT_TRUE(waitFor([&] { return mgr->counters().idFailures > 5; }, 3000));
    mgr->stop();
    EXPECT_LT(mgr->setupState(), 5);
    EXPECT_EQ(chip->writeCount(), 0u);
    for (const auto &f : chip->frames()) {
        if (f.kind == Kind::Read) {
            EXPECT_TRUE(f.bank == 0xB2 && f.reg == 0x08);
        }
    }
    EXPECT_EQ(std::memcmp(before.bytes, model->ram_para.bytes, sizeof before.bytes), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_TRUE(takeEvents().empty());
    // Retries are paced, not spun.
    EXPECT_LT(mgr->counters().idFailures, 400u);
}

TEST_F(ScalerFixture, FiveGoodIdReadsAreNeededFailuresDoNotReset)
{
    chip->scriptChipId({0x24, 0x00, 0x24, 0x24, 0x00, 0x24, 0x24}, 0x00);
    const int expected[7] = {1, 1, 2, 3, 3, 4, 5};
    for (int i = 0; i < 7; ++i) {
        mgr->setupPass();
        EXPECT_EQ(mgr->setupState(), expected[i]) << "after read " << i + 1;
    }
}

TEST_F(ScalerFixture, ForcedBackgroundOnlyWhenAsked)
{
    for (int i = 0; i < 20 && mgr->setupState() < 6; ++i)
        mgr->setupPass();
    ASSERT_EQ(mgr->setupState(), 6);
    chip->clearLog();
    mgr->setupPass();
    for (const auto &w : chip->writes())
        EXPECT_FALSE((w.bank & 0x0F) == 0x08 && w.reg == 0x4A && w.value == 0xFF) << "background written";

    ScalerFixture::TearDown();
    ScalerFixture::SetUp();
    mgr->panel().g_force_bkcolor = 1;
    for (int i = 0; i < 20 && mgr->setupState() < 6; ++i)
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
    for (int i = 0; i < 20 && mgr->setupState() < 7; ++i)
        mgr->setupPass();
    chip->clearLog();
    mgr->setupPass();
    EXPECT_EQ(mgr->setupState(), 8);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(written(0x0C + 0x10 * c, 0x3A, 2), 0u);
    EXPECT_EQ(mgr->panel().g_force_bkcolor, 2);
}

TEST_F(ScalerFixture, AFreshManagerStartsWithoutPanelOrForcedBackground)
{
    // This manager sets its panel up with the forced background asked for,
    // and the set-up's picture state ends it.
    mgr->panel().g_force_bkcolor = 1;
    bringUp();
    ASSERT_EQ(mgr->fpgaC331Start(), 1u);
    ASSERT_EQ(mgr->panel().g_force_bkcolor, 2);
    // Another manager made afterwards has done neither.
    c331_manage fresh;
    EXPECT_EQ(fresh.fpgaC331Start(), 0u);
    EXPECT_EQ(fresh.panel().g_force_bkcolor, 0);
}

TEST_F(ScalerFixture, InitialisationDerivesTheOutputGeometry)
{
    // The derived output timing reaches every output channel with the
    // initial setting: active area from 88 + 88 = 176 to 176 + 1920 = 2096
    // across and 10 + 72 = 82 to 82 + 2160 = 2242 down.
    openChip();
    mgr->panel().load_system_param();
    mgr->define_param();
    mgr->panel().write_initial_setting(mgr->c331Fd(), 0);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        const int b = 0x08 + 0x10 * c;
        for (int rep = 0; rep < 2; ++rep) {
            EXPECT_EQ(chip->value(b, 0x28 + 8 * rep, 2), 176u);
            EXPECT_EQ(chip->value(b, 0x2A + 8 * rep, 2), 2096u);
            EXPECT_EQ(chip->value(b, 0x2C + 8 * rep, 2), 82u);
            EXPECT_EQ(chip->value(b, 0x2E + 8 * rep, 2), 2242u);
        }
        EXPECT_EQ(chip->value(b, 0x40, 2), 176u);
        EXPECT_EQ(chip->value(b, 0x44, 2), 82u);
    }
    const c331_manage::PanelShape panel = mgr->panelShape();
    EXPECT_EQ(panel.hw, 7680);
    EXPECT_EQ(panel.vw, 2160);
    EXPECT_EQ(panel.hshape, 4);
    EXPECT_EQ(panel.vshape, 1);
    EXPECT_EQ(mgr->panel().vbotxRateClass(), 76);

    struct Row { int mode, layout, hw, vw, hs, vs; };
    const Row rows[] = {{0, 0, 7680, 2160, 4, 1}, {0, 1, 3840, 4320, 2, 2}, {2, 0, 3840, 2160, 2, 1},
                        {2, 1, 1920, 4320, 1, 2}, {1, 0, 15360, 2160, 8, 1}, {3, 1, 7680, 4320, 4, 2}};
    for (const Row &r : rows) {
        const c331_manage::PanelShape p = c331_panel_setup::panelShapeOf(r.mode, r.layout, 1920, 2160);
        EXPECT_EQ(p.hw, r.hw) << r.mode << "/" << r.layout;
        EXPECT_EQ(p.vw, r.vw) << r.mode << "/" << r.layout;
        EXPECT_EQ(p.hshape, r.hs);
        EXPECT_EQ(p.vshape, r.vs);
    }
}

TEST_F(ScalerFixture, LoadParamRaisesChangeFlagsOnlyForDifferences)
{
    openChip();
    mgr->panel().load_system_param();
    mgr->define_param();
    for (int w = -1; w < 6; ++w)
        ASSERT_EQ(mgr->paramChangeFlag(w), 0) << "reset by define_param, " << w;
    mgr->plan().load_param();
    // Every window's parameters differ from the freshly reset tables.
    EXPECT_EQ(mgr->paramChangeFlag(-1), 1);
    for (int w = 0; w < 6; ++w)
        EXPECT_EQ(mgr->paramChangeFlag(w), 1) << w;
    // The default table is in place: its overlay row puts output channels 4
    // to 7 onto panel positions 1 to 4 (the mixers of positions 0 to 3), and
    // nothing else.
    mgr->output().c331_SetWinPriority1(mgr->c331Fd());
    for (int g = 0; g < 8; ++g)
        EXPECT_EQ(mixer(g), g < 4 ? 8u + 4 + static_cast<uint32_t>(g) : 0u) << "position " << g;

    // The rule: a value that differs raises its window's flag (two values a
    // window) or, without windows, the global one; loading the same values
    // again raises nothing.
    const int32_t defaults[6] = {2, 1, 2, 1, 1, 1};
    int32_t table[6] = {2, 1, 0, 1, 1, 1};
    int32_t winChg[6] = {}, globalChg = 0;
    c331_window_plan::takeDefaults(table, defaults, 6, 2, winChg, &globalChg);
    EXPECT_EQ(std::vector<int32_t>(table, table + 6), std::vector<int32_t>(defaults, defaults + 6));
    EXPECT_EQ(std::vector<int32_t>(winChg, winChg + 6), (std::vector<int32_t>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(globalChg, 0);
    winChg[1] = 0;
    c331_window_plan::takeDefaults(table, defaults, 6, 2, winChg, &globalChg);
    EXPECT_EQ(std::vector<int32_t>(winChg, winChg + 6), std::vector<int32_t>(6, 0));
    EXPECT_EQ(globalChg, 0);
    uint32_t overlay[2] = {0, 7};
    const int32_t overlayDefaults[2] = {0, 4};
    c331_window_plan::takeDefaults(overlay, overlayDefaults, 2, 0, winChg, &globalChg);
    EXPECT_EQ(overlay[1], 4u);
    EXPECT_EQ(globalChg, 1);
    EXPECT_EQ(std::vector<int32_t>(winChg, winChg + 6), std::vector<int32_t>(6, 0));
}

TEST_F(ScalerFixture, InitialSettingWithoutInitSkipsPllAndTransmitters)
{
    openChip();
    mgr->panel().load_system_param();
    mgr->define_param();
    mgr->panel().write_initial_setting(mgr->c331Fd(), 0);
    for (const auto &w : chip->writes()) {
        EXPECT_NE(w.bank, 0xFF);
        EXPECT_NE(w.bank, 0x01);
        EXPECT_NE(w.bank, 0x02);
    }
    EXPECT_EQ(chip->value(0x08, 0x28, 2), 176u);
    EXPECT_EQ(chip->value(0x78, 0x46, 2), 2161u);
    chip->clearLog();
    mgr->panel().write_initial_setting(mgr->c331Fd(), 1);
    EXPECT_EQ(chip->reg(0x02, 0x18), 76);
    EXPECT_EQ(chip->reg(0x02, 0x30), 76);
}

TEST_F(ScalerFixture, DispatcherWaitsBetweenPassesInsteadOfSpinning)
{
    ASSERT_EQ(mgr->initialize(), 0);
    ASSERT_TRUE(waitFor([&] { return mgr->setupState() == 8; }, 5000));
    uint64_t p0 = mgr->counters().passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(mgr->counters().passes - p0, 40u) << "idle passes in 300 ms";
    // One pass per idle pause at least (less one for the pause under way).
    EXPECT_GE(mgr->counters().passes - p0, static_cast<uint64_t>(300 / c331_manage::kIdlePollMs - 1))
        << "the input intake keeps its pace";
    // A raised flag that cannot be served (no parameter model) is no reason to spin.
    {
        ParaHandoff hand;
        ZuvRamPara::p_zuvrampara_config = nullptr;
        ParaHandoff::changed() = 1;
    }
    p0 = mgr->counters().passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(mgr->counters().passes - p0, 40u);
    mgr->stop();
    ZuvRamPara::p_zuvrampara_config = model.get();
}

TEST_F(ScalerFixture, WakeAppliesAtOnce)
{
    ASSERT_EQ(mgr->initialize(), 0);
    ASSERT_TRUE(waitFor([&] { return mgr->setupState() == 8; }, 5000));
    // Two more passes: whatever the set-up left to apply is behind us.
    const uint64_t passes = mgr->counters().passes;
    ASSERT_TRUE(waitFor([&] { return mgr->counters().passes >= passes + 2; }, 5000));
    const uint64_t applied = mgr->counters().applies;
    {
        ParaHandoff hand;
        model->ram_para.setU16(RamPara::CONTRAST, 100);
        ParaHandoff::changed() = 1;
    }
    mgr->wake();
    ASSERT_TRUE(waitFor([&] { return mgr->counters().applies != applied; }, 1000));
    mgr->stop();
    EXPECT_EQ(chip->value(0x0C, 0x28, 2), 1023u);
    EXPECT_EQ(takeEvents(), std::vector<int>{1});
}
