// The clock-generator step of the source manager over the simulated I2C bus.
#include "core/bring_up.h"
#include "core/global.h"
#include "core/zuvrampara.h"
#include "drivers/drv_i2c.h"
#include "drivers/fpga_pad_lines.h"
#include "input/clock_generator.h"
#include "k48_test_root.h"
#include "platform/host/host_soc.h"
#include "sim/fpga/fpga_board.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// SetUp resets the process globals and the host SoC, installs the simulated board, maps the pad
// lines, hooks a fresh register model in and opens the I2C bus. TearDown unhooks the model and
// takes the board and lines down again.
class ClockGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessGlobals();
        platform::HostSoc::instance().reset();
        FpgaPadLines::instance()->unmap();
        Drv_I2C0::closeAll();
        sim::FpgaBoard::install();
        ASSERT_EQ(FpgaPadLines::instance()->map(), 0);
        model = std::make_unique<ZuvRamPara>();
        ZuvRamPara::p_zuvrampara_config = model.get();
        fd = bus.initialize();
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        ZuvRamPara::p_zuvrampara_config = nullptr;
        sim::FpgaBoard::uninstall();
        FpgaPadLines::instance()->unmap();
        Drv_I2C0::closeAll();
        resetProcessGlobals();
    }
    uint16_t resetPad(int i)
    {
        // Index 0 reads FPGA0's reset pad word; any other index reads FPGA1's.
        return FpgaPadLines::instance()->word(i == 0 ? FpgaPadLines::FPGA0_RST : FpgaPadLines::FPGA1_RST);
    }

    K48TestRoot root;
    std::unique_ptr<ZuvRamPara> model;
    Drv_I2C0 bus;
    int fd = -1;
    clock_generator clocks;
};

TEST_F(ClockGeneratorTest, ProgramsBothGeneratorsAndReleasesTheFpgas)
{
    // The first pass programs both generators (state 1) with every kValues entry but keeps the
    // FPGAs in reset. The second pass moves to state 2, writes 16 to both reset pads and sets bits
    // 0xA0 of ram_reg 38 and 0x01 of ram_reg 39.
    clocks.clock_step(bus, fd);
    EXPECT_EQ(BringUp::g_clk_state[0].load(), 1);
    EXPECT_EQ(BringUp::g_clk_state[1].load(), 1);
    auto gen0 = sim::FpgaBoard::i2c()->clockGenerator(0);
    for (int r = 0; r < clock_generator::kRegisters; ++r)
        EXPECT_EQ(gen0->reg(r), clock_generator::kValues[r]) << r;
    EXPECT_EQ(gen0->reg(2), 0x11);
    EXPECT_EQ(gen0->reg(62), 0x05);
    EXPECT_EQ(resetPad(0), 0) << "released only on the next pass";
    clocks.clock_step(bus, fd);
    EXPECT_EQ(BringUp::g_clk_state[0].load(), 2);
    EXPECT_EQ(BringUp::g_clk_state[1].load(), 2);
    EXPECT_EQ(resetPad(0), 16);
    EXPECT_EQ(resetPad(1), 16);
    EXPECT_EQ(model->ram_reg[38] & 0xA0, 0xA0);
    EXPECT_EQ(model->ram_reg[39] & 0x01, 0x01);
    EXPECT_TRUE(clocks.allDone());
    // Done once: later passes write no more registers.
    sim::FpgaBoard::i2c()->clearTransfers();
    clocks.clock_step(bus, fd);
    for (const auto &t : sim::FpgaBoard::i2c()->transfers())
        EXPECT_NE(t.address, 0x68);
}

TEST_F(ClockGeneratorTest, AbsentGeneratorIsTriedAgainAndItsFpgaStaysInReset)
{
    sim::FpgaBoard::i2c()->clockGenerator(0)->setAbsent(true);
    // While generator 0 is absent, it stays in state 0 pass after pass, bit 0x80 of ram_reg 38
    // stays clear and its pad stays at 0. Generator 1 still reaches state 2.
    for (int pass = 0; pass < 3; ++pass) {
        clocks.clock_step(bus, fd);
        EXPECT_EQ(BringUp::g_clk_state[0].load(), 0);
    }
    EXPECT_EQ(model->ram_reg[38] & 0x80, 0);
    EXPECT_EQ(resetPad(0), 0);
    EXPECT_EQ(BringUp::g_clk_state[1].load(), 2);
    // The generator answers again: the next passes set it up.
    sim::FpgaBoard::i2c()->clockGenerator(0)->setAbsent(false);
    // Two passes are needed once it answers: one to program it and one to release its FPGA.
    clocks.clock_step(bus, fd);
    clocks.clock_step(bus, fd);
    EXPECT_EQ(BringUp::g_clk_state[0].load(), 2);
    EXPECT_EQ(resetPad(0), 16);
}

} // namespace
