/*
 * Tests how the screen control turns the brightness block's percentage into a level on both FPGAs,
 * checked as register 6, bus register 64 and bit 0x04 of register 3, plus a 57-byte record in the
 * simulated flash. Further cases cover a request that stays pending, a stored manual level or
 * half-hour table applied after light-up, the screen-state bits and the output bit. Each test
 * works on the fixture's simulated board.
 */
#include "fpga_engine_fixture.h"

#include <cstring>

namespace {

using BrightnessTest = FpgaEngineTest;

// Nine header bytes ending with the mode byte, then 48 copies of the level: 57 bytes, the length
// every flash comparison reads.
std::vector<uint8_t> brightRecord(uint8_t mode, uint8_t level)
{
    std::vector<uint8_t> r = {0xAA, 3, 0xAA, 0, 0, 0, 0x31, 0x00, mode};
    for (int k = 0; k < 48; ++k)
        r.push_back(level);
    return r;
}

TEST_F(BrightnessTest, BlockBrightnessGivesRegisterAndRecord)
{
    struct Case {
        uint8_t storedMode;  // 0xFF: no record before start
        uint16_t percent;
        uint8_t level;
    };
    // With no record stored (mode 0), 3% computes below 15 and is raised to 15; with a stored
    // mode-16 record the computed 7 stands; 50% gives 0x7F and 100% gives 255.
    const Case cases[] = {
        {0xFF, 3, 15},   // mode 0: raised to the minimum
        {0xFF, 50, 0x7F},
        {16, 3, 7},      // 8-bit mode: as computed
        {16, 50, 0x7F},
        {0xFF, 100, 255},
    };
    for (const Case &c : cases) {
        // A fresh fixture per case keeps the previous case's flash record from deciding this
        // case's mode.
        TearDown();
        SetUp();
        if (c.storedMode != 0xFF)
            writeFlash(2, screen_control::kBrightFlashAddress, brightRecord(c.storedMode, 200));
        lightUp();
        setBlock16(RamPara::BRIGHTNESS, c.percent);
        engine->request_brightness();
        tick();
        EXPECT_FALSE(engine->screen().brightness_requested()) << c.percent;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(fpga(i)->reg(6), c.level) << "fpga " << i << " at " << c.percent << "%";
            EXPECT_EQ(fpga(i)->reg(3) & 0x04, 0x04);
            EXPECT_EQ(engine->bus().reg(static_cast<uint8_t>(i), 64), c.level);
        }
        // Whatever mode was stored, the rewritten record holds mode 16 and the new level, and the
        // eight bytes after it stay erased (0xFF).
        EXPECT_EQ(readFlash(0, screen_control::kBrightFlashAddress, 57), brightRecord(16, c.level)) << c.percent;
        EXPECT_EQ(readFlash(0, screen_control::kBrightFlashAddress + 57, 8), std::vector<uint8_t>(8, 0xFF));
    }
}

TEST_F(BrightnessTest, RequestWaitsUntilBothFpgasAreReady)
{
    start();
    clockUp(true, false);
    setBlock16(RamPara::BRIGHTNESS, 50);
    engine->request_brightness();
    // Clearing first leaves only accesses made after the request, so any write to register 6 would
    // mean the apply ran.
    fpga(0)->clearAccesses();
    tick(600);
    EXPECT_TRUE(engine->screen().brightness_requested());
    // Nothing of the apply happened: no level reached register 6 of FPGA 0
    // and no brightness record was written.
    for (const sim::FpgaSim::Access &a : fpga(0)->accesses())
        EXPECT_FALSE(!a.read && !a.ram && a.address == 6) << "register 6 := " << int(a.data[0]);
    EXPECT_EQ(readFlash(0, screen_control::kBrightFlashAddress, 57), std::vector<uint8_t>(57, 0xFF));
}

TEST_F(BrightnessTest, WithoutAnyLinkOnlyTheRecordIsWritten)
{
    // With both link masks zero, register 6 keeps its old value while the record is still written.
    fpga(0)->setLinkMask(0);
    fpga(1)->setLinkMask(0);
    lightUp();
    const uint8_t before = fpga(0)->reg(6);
    setBlock16(RamPara::BRIGHTNESS, 50);
    engine->request_brightness();
    tick();
    EXPECT_EQ(fpga(0)->reg(6), before);
    EXPECT_EQ(readFlash(0, screen_control::kBrightFlashAddress, 57), brightRecord(16, 0x7F));
}

TEST_F(BrightnessTest, StoredManualLevelIsAppliedAsSixteenSteps)
{
    writeFlash(2, screen_control::kBrightFlashAddress, brightRecord(0, 8));
    lightUp();
    const auto b = engine->screen().brightness();
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(b.target, 8);
    tick(1001);
    // Stored manual level 8 becomes 16 * 8 - 1 = 127 on the register, and the block reads back 49
    // percent.
    EXPECT_EQ(fpga(0)->reg(6), 127) << "(16 * 8 - 1)";
    EXPECT_EQ(block16(RamPara::BRIGHTNESS), 49) << "the block follows the level";
}

TEST_F(BrightnessTest, HalfHourTableFollowsTheClock)
{
    // Mode 17 with the half-hour table 10..57: 23:59 is slot 47, giving 57; 0:29 is slot 0, giving
    // 10; 12:30 is slot 25.
    std::vector<uint8_t> record = {0xAA, 3, 0xAA, 0, 0, 0, 0x31, 0x00, 17};
    for (int k = 0; k < 48; ++k)
        record.push_back(static_cast<uint8_t>(10 + k));
    writeFlash(2, screen_control::kBrightFlashAddress, record);
    now = QDateTime(QDate(2024, 5, 6), QTime(23, 59, 0));
    lightUp();
    tick(1100);
    EXPECT_EQ(fpga(0)->reg(6), 10 + 47);
    now = QDateTime(QDate(2024, 5, 7), QTime(0, 29, 0));
    tick(1100);
    EXPECT_EQ(fpga(0)->reg(6), 10);
    EXPECT_EQ(screen_control::halfHourIndex(23, 59), 47);
    EXPECT_EQ(screen_control::halfHourIndex(0, 29), 0);
    EXPECT_EQ(screen_control::halfHourIndex(12, 30), 25);
}

TEST_F(BrightnessTest, ScreenStatesDriveTheirBits)
{
    lightUp();
    struct Case {
        uint8_t state;
        uint8_t reg;
        uint8_t bit;
        bool set;
    };
    // Each state sets or clears one bit on both FPGAs, e.g. state 2 sets bit 0x02 of register 0
    // and state 3 clears it.
    const Case cases[] = {
        {0, 0, 0x04, true}, {1, 0, 0x04, false}, {2, 0, 0x02, true}, {3, 0, 0x02, false},
        {5, 3, 0x20, false}, {4, 3, 0x20, true}, {7, 23, 0x01, false}, {8, 23, 0x01, true},
    };
    for (const Case &c : cases) {
        engine->screen().SCREEN_fpgactrl_status(c.state);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ((fpga(i)->reg(c.reg) & c.bit) != 0, c.set) << "state " << int(c.state) << " fpga " << i;
    }
    // The two-argument form touches only the FPGA it names: bit 0x08 of register 23 on FPGA 1,
    // none on FPGA 0.
    engine->screen().SCREEN_fpgactrl_status2(10, 1);
    EXPECT_EQ(fpga(1)->reg(23) & 0x08, 0x08);
    EXPECT_EQ(fpga(0)->reg(23) & 0x08, 0);
    engine->screen().SCREEN_fpgactrl_status2(0, 1);
    EXPECT_EQ(ScreenState.load(), 0);
    EXPECT_EQ(block16(RamPara::BLACKOUT), 0) << "the per-FPGA states leave the block alone";
}

TEST_F(BrightnessTest, OutputStatusRequestFollowsTheBlock)
{
    lightUp();
    // Blackout 1 sets bit 0x04 of register 0 on both FPGAs; blackout 0 clears it again.
    setBlock16(RamPara::BLACKOUT, 1);
    engine->request_output();
    tick();
    EXPECT_FALSE(engine->screen().output_requested());
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0x04);
    EXPECT_EQ(fpga(1)->reg(0) & 0x04, 0x04);
    setBlock16(RamPara::BLACKOUT, 0);
    engine->request_output();
    tick();
    EXPECT_EQ(fpga(1)->reg(0) & 0x04, 0);
}

} // namespace
