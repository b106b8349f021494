/*
 * Tests the engine's bus access layer against the simulated FPGAs. It covers how register and RAM
 * commands pack into 32-bit SPI words and which register numbers are handled without SPI traffic.
 * It also covers how a register-0 write drives the black-out word around the LED hand-shake, how
 * readiness is judged, and how the pad select lines bracket an access.
 */
#include "fpga_engine_fixture.h"

namespace {

using AccessLayerTest = FpgaEngineTest;

TEST_F(AccessLayerTest, CommandWords)
{
    // The two words differ only in the fourth argument: with 1 the low byte turns from 0x04 to
    // 0x05 and the data byte 0x3C drops out of the top byte.
    EXPECT_EQ(fpga_bus::fpga_reg_cmd_to_spi_data(2, 0, 0x16, 0, 0x3C), 0x3C160004u);
    EXPECT_EQ(fpga_bus::fpga_reg_cmd_to_spi_data(2, 0, 0x16, 1, 0x3C), 0x00160005u);
    // Address 0x1234 packs as 0x234, so only twelve address bits survive; the second argument
    // fills the second byte (1 gives 0x01, 35 gives 0x23).
    EXPECT_EQ(fpga_bus::fpga_cmd_to_spi_data(1, 1, 0x1234, 1), 0x02340103u);
    EXPECT_EQ(fpga_bus::fpga_cmd_to_spi_data(1, 35, 0x0FFF, 0), 0x0FFF2302u);
}

TEST_F(AccessLayerTest, RegisterClasses)
{
    lightUp();
    fpga(0)->clearAccesses();
    // Unmasked bits are kept: 0x35 under mask 0x0F leaves 0x05, and the next write under mask 0xF0
    // adds 0x30 to make 0x35.
    engine->write_to_register(70, 0x0F, 0x35, 0);
    EXPECT_EQ(engine->bus().reg(0, 70), 0x05);
    engine->write_to_register(70, 0xF0, 0x35, 0);
    EXPECT_EQ(engine->bus().reg(0, 70), 0x35);
    engine->read_from_register(70, 0);
    engine->write_to_register(100, 0xFF, 0x12, 0);
    engine->write_to_register(170, 0xFF, 0x12, 0);
    EXPECT_EQ(engine->bus().reg(0, 100), 0);
    EXPECT_TRUE(fpga(0)->accesses().empty()) << "controller registers cause no SPI traffic";
    // An FPGA register: read, merged, sent with the mask.
    fpga(0)->setReg(40, 0xA0);
    // Prior value 0xA0 merged with 0x05 under mask 0x0F gives 0xA5; the logged command bytes start
    // with 0x05 for the read and 0x04 for the write, which carries the mask 0x0F.
    engine->write_to_register(40, 0x0F, 0x05, 0);
    const auto acc = fpga(0)->accesses();
    ASSERT_EQ(acc.size(), 2u);
    EXPECT_TRUE(acc[0].read);
    EXPECT_EQ(std::vector<uint8_t>(acc[0].command, acc[0].command + 4), (std::vector<uint8_t>{0x05, 0x00, 40, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(acc[1].command, acc[1].command + 4), (std::vector<uint8_t>{0x04, 0x00, 40, 0x0F}));
    EXPECT_EQ(engine->bus().reg(0, 40), 0xA5);
}

TEST_F(AccessLayerTest, RamAddressIsTwelveBits)
{
    lightUp();
    fpga(1)->clearAccesses();
    uint8_t out[2];
    engine->read_fpga_ram(out, 0x1234, 2, 1, 1);
    const auto acc = fpga(1)->accesses();
    ASSERT_EQ(acc.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(acc[0].command, acc[0].command + 4), (std::vector<uint8_t>{0x03, 0x01, 0x34, 0x02}));
    const uint8_t data[3] = {7, 8, 9};
    engine->write_fpga_ram(data, 0x700, 3, 35, 1);
    EXPECT_EQ(fpga(1)->ram(35, 0x700, 3), (std::vector<uint8_t>{7, 8, 9}));
}

TEST_F(AccessLayerTest, BlackOutWordFollowsRegisterZeroUnlessTheHandshakeIsPending)
{
    lightUp();
    events.clear();
    ASSERT_TRUE(fpga_manage::start_led_handshake());
    // With the hand-shake pending, this write leaves the screen state, the Extend page byte, the
    // black-out word and signal 1 alone.
    engine->write_to_register(0, 0x04, 0x04, 1);
    EXPECT_EQ(ScreenState.load(), 0);
    EXPECT_EQ(page(fpga_mirrors::Page::Extend, 29), 0);
    EXPECT_EQ(block16(RamPara::BLACKOUT), 0);
    EXPECT_FALSE(sawSignal(1));
    // The hand-shake's FPGA side runs out (its own black-out leaves the block
    // alone too); then a write sets the block's word.
    ASSERT_GE(runUntil([this] { return engine->led().para() == 0; }, 200), 0);
    EXPECT_EQ(block16(RamPara::BLACKOUT), 0);
    EXPECT_FALSE(sawSignal(1));
    engine->write_to_register(0, 0x04, 0x04, 0);
    EXPECT_EQ(block16(RamPara::BLACKOUT), 1);
    EXPECT_TRUE(sawSignal(1));
    engine->write_to_register(0, 0x04, 0x00, 0);
    EXPECT_EQ(block16(RamPara::BLACKOUT), 0);
    EXPECT_EQ(ScreenState.load(), 1);
    // Another mask changes the screen state only.
    engine->write_to_register(0, 0x06, 0x04, 0);
    EXPECT_EQ(block16(RamPara::BLACKOUT), 0);
    EXPECT_EQ(ScreenState.load(), 0);
}

TEST_F(AccessLayerTest, ReadinessNeedsBothFpgasAndNoHoldBit)
{
    lightUp();
    EXPECT_TRUE(engine->get_fpga_status());
    // The hold bit 0x08 in FPGA 1's register 0 only counts once a read brings it into the engine's
    // copy.
    fpga(1)->setReg(0, static_cast<uint8_t>(fpga(1)->reg(0) | 0x08));
    engine->read_from_register(0, 1);
    EXPECT_FALSE(engine->get_fpga_status());
}

TEST_F(AccessLayerTest, SelectLinesFrameEveryAccess)
{
    lightUp();
    // Clearing the pad-write log first makes its first and last entries those of this single
    // register read.
    platform::HostSoc::instance().clearWrites();
    engine->read_from_register(22, 1);
    const auto writes = platform::HostSoc::instance().writes();
    const uint32_t base = platform::HostSoc::kWindowBase;
    ASSERT_FALSE(writes.empty());
    // FPGA 1: command lines up, its select down, FPGA 0's up ... both selects up at the end.
    EXPECT_EQ(writes.front().address, base + FpgaPadLines::offset(FpgaPadLines::FPGA1_CMD_A));
    EXPECT_EQ(writes.front().value, 16u);
    EXPECT_EQ(writes[writes.size() - 2].address, base + FpgaPadLines::offset(FpgaPadLines::FPGA0_SEL));
    EXPECT_EQ(writes.back().address, base + FpgaPadLines::offset(FpgaPadLines::FPGA1_SEL));
    EXPECT_EQ(writes.back().value, 16u);
}

} // namespace
