// The aging sampler: every 18000 ticks one line of the FPGAs' aging counters,
// read from the simulated FPGAs; the line format, the 3360-line cap, the
// difference counters, and the skips.
#include "gui_fixture.h"

#include "gui/aging_sampler.h"
#include "gui/system/advancedoption.h"
#include "tests/fpga/fpga_engine_fixture.h"

#include <QLabel>

namespace {

// A fixed clock makes every line start with "03-14 09:05", so lines can be compared as whole
// strings.
const QDateTime kMarch14(QDate(2026, 3, 14), QTime(9, 5));

// Builds the six counters of one line, three per FPGA, in the order they are printed.
AgingSampler::Values vals(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f)
{
    return AgingSampler::Values{{a, b, c, d, e, f}};
}

class AgingTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        AgingSampler::clear();
        AgingSampler::setClock([] { return kMarch14; });
        // The reader counts its calls, hands back `next` and returns `running`. Returning false
        // stands for FPGAs that are down, and then no line is logged.
        AgingSampler::setReader([this](AgingSampler::Values &v) {
            ++reads;
            v = next;
            return running;
        });
        // Starting the aging count at the current tick makes the first sample fall exactly 18000
        // ticks after SetUp.
        G_factoryage_ticks = G_timeTicks.load();
    }
    void TearDown() override
    {
        AgingSampler::resetSources();
        AgingSampler::clear();
        GuiTest::TearDown();
    }
    AgingSampler::Values next = vals(12, 3, 0, 12, 3, 0);
    bool running = true;
    int reads = 0;
};

TEST_F(AgingTest, FirstSampleAfterEighteenThousandTicks)
{
    // 17999 ticks log nothing and the 18000th logs one line; the next line needs another full
    // 18000 ticks.
    ticks(17999);
    EXPECT_TRUE(factoryage_log.isEmpty());
    ticks(1);
    ASSERT_EQ(factoryage_log.size(), 1);
    EXPECT_EQ(factoryage_log.first(), "03-14 09:05 12 3 0 12 3 0");
    ticks(17999);
    EXPECT_EQ(factoryage_log.size(), 1);
    ticks(1);
    EXPECT_EQ(factoryage_log.size(), 2);
}

TEST_F(AgingTest, SkippedWhileAHostCommandRunsOrTheFpgasAreDown)
{
    AdvancedOption adv;
    g_advancedoption = &adv;
    // With the page registered in g_advancedoption, the sampler redraws its count. While
    // pc_cmd_valid is set, the reader is not even called. When the reader fails, the read happens
    // but nothing is appended.
    pc_cmd_valid = 1;
    ticks(18000);
    EXPECT_TRUE(factoryage_log.isEmpty());
    EXPECT_EQ(reads, 0);
    // The aging view is redrawn anyway: it counts no line yet.
    auto *count = adv.findChild<QLabel *>(QStringLiteral("page_info"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("0"));
    pc_cmd_valid = 0;
    running = false;
    ticks(18000);
    EXPECT_TRUE(factoryage_log.isEmpty());
    running = true;
    ticks(18000);
    EXPECT_EQ(factoryage_log.size(), 1);
    EXPECT_EQ(count->text(), QStringLiteral("1")) << "redrawn after the sample";
    g_advancedoption = nullptr;
}

TEST_F(AgingTest, DifferenceCounters)
{
    // The counters bin the change in each FPGA's first value, taken modulo 256. Changes of 1 and 2
    // count in diff3, 3 and 4 in diff5, 5 and 9 in diff10, 19 in diff20, and 20 in diffmore. 250
    // to 3 wraps to 9, 200 to 100 wraps to 156, and no change counts nowhere.
    struct Case {
        uint8_t prev, cur;
        uint32_t *counter;
    } cases[] = {
        {10, 11, &factoryage_log_diff3},   {10, 12, &factoryage_log_diff3},    {10, 13, &factoryage_log_diff5},
        {10, 14, &factoryage_log_diff5},   {10, 15, &factoryage_log_diff10},   {250, 3, &factoryage_log_diff10},
        {10, 29, &factoryage_log_diff20},  {10, 30, &factoryage_log_diffmore}, {200, 100, &factoryage_log_diffmore},
        {10, 10, nullptr},
    };
    for (const Case &c : cases) {
        AgingSampler::clear();
        // The first line sets both FPGAs' first value to prev, and the second gives FPGA 0 cur and
        // FPGA 1 zero. Each FPGA's change therefore lands in its own counter set.
        AgingSampler::append(AgingSampler::line(kMarch14, vals(c.prev, 0, 0, c.prev, 0, 0)));
        AgingSampler::append(AgingSampler::line(kMarch14, vals(c.cur, 0, 0, 0, 0, 0)));
        const uint32_t all = factoryage_log_diff3 + factoryage_log_diff5 + factoryage_log_diff10 + factoryage_log_diff20 +
                             factoryage_log_diffmore;
        EXPECT_EQ(all, c.counter ? 1u : 0u) << int(c.prev) << "->" << int(c.cur);
        if (c.counter) {
            EXPECT_EQ(*c.counter, 1u) << int(c.prev) << "->" << int(c.cur);
        }
        // FPGA 1 went from prev to 0: its own counters.
        const uint32_t second = factoryage_log2_diff3 + factoryage_log2_diff5 + factoryage_log2_diff10 +
                                factoryage_log2_diff20 + factoryage_log2_diffmore;
        EXPECT_EQ(second, c.prev == 0 ? 0u : 1u);
    }
}

TEST_F(AgingTest, LogKeepsSevenDays)
{
    // 3361 lines three minutes apart overflow the 3360-line cap by one; 3360 × 180 s is exactly
    // seven days. The oldest line is dropped, so the log starts at the second sample.
    for (int i = 0; i < 3361; ++i)
        AgingSampler::append(AgingSampler::line(kMarch14.addSecs(180 * i), vals(uint8_t(i), 0, 0, 0, 0, 0)));
    EXPECT_EQ(factoryage_log.size(), 3360);
    EXPECT_EQ(factoryage_log.first(), AgingSampler::line(kMarch14.addSecs(180), vals(1, 0, 0, 0, 0, 0)));
}

// The sampler over the simulated FPGAs, lit as on the board.
class AgingOverFpgaTest : public FpgaEngineTest {
protected:
    void SetUp() override
    {
        ensureGuiApp();
        FpgaEngineTest::SetUp();
        AgingSampler::clear();
        AgingSampler::resetSources();
        AgingSampler::setClock([] { return kMarch14; });
    }
    void TearDown() override
    {
        AgingSampler::resetSources();
        AgingSampler::clear();
        FpgaEngineTest::TearDown();
    }
};

TEST_F(AgingOverFpgaTest, ReadsTheAgingRegistersOfBothFpgas)
{
    lightUp();
    ASSERT_TRUE(engine->get_fpga_status());
    // Registers 42, 40 and 43 of each FPGA become the three values of its part of the line, in
    // that order. Lowering FPGA 1's register 42 from 250 to 3 wraps to a change of 9 for FPGA 1,
    // while the unchanged FPGA 0 counts nothing.
    sim::FpgaBoard::fpga(0)->setReg(40, 3);
    sim::FpgaBoard::fpga(0)->setReg(42, 12);
    sim::FpgaBoard::fpga(0)->setReg(43, 0);
    sim::FpgaBoard::fpga(1)->setReg(40, 4);
    sim::FpgaBoard::fpga(1)->setReg(42, 250);
    sim::FpgaBoard::fpga(1)->setReg(43, 7);
    ASSERT_TRUE(AgingSampler::sample());
    sim::FpgaBoard::fpga(1)->setReg(42, 3);
    ASSERT_TRUE(AgingSampler::sample());
    ASSERT_EQ(factoryage_log.size(), 2);
    EXPECT_EQ(factoryage_log.at(0), "03-14 09:05 12 3 0 250 4 7");
    EXPECT_EQ(factoryage_log.at(1), "03-14 09:05 12 3 0 3 4 7");
    EXPECT_EQ(factoryage_log2_diff10, 1u);
    EXPECT_EQ(factoryage_log_diff3 + factoryage_log_diff5 + factoryage_log_diff10 + factoryage_log_diff20 +
                  factoryage_log_diffmore,
              0u);
}

TEST_F(AgingOverFpgaTest, NoSampleBeforeTheFpgasRun)
{
    // start() without lightUp leaves the FPGAs not running, so sample() returns false and logs
    // nothing.
    start();
    EXPECT_FALSE(AgingSampler::sample());
    EXPECT_TRUE(factoryage_log.isEmpty());
}

} // namespace
