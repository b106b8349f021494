// The simulated scaler on the board: scenario inputs drive its counters and
// its registers appear in the state dump.
#include "platform/spi.h"
#include "sim/scaler/scaler_board.h"
#include "sim/state_dump.h"

#include <gtest/gtest.h>

using sim::ScalerBoard;

namespace {
uint32_t counter(sim::ScalerChip &chip, int bank, int reg, int count) { return chip.value(bank, reg, count); }
} // namespace

TEST(ScalerBoard, ScenarioInputsDriveTheCounters)
{
    ScalerBoard::install();
    auto chip = ScalerBoard::chip();
    ASSERT_TRUE(chip);
    sim::Scenario::Data data = sim::Scenario::defaults();
    data.inputs[2] = {true, 1920, 1080, 60, false};
    data.inputs[0] = {true, 1920, 1080, 50, true};
    data.inputs[4] = {true, 3840, 2160, 60, false};
    ScalerBoard::apply(data);
    // Input 2 is chip port 1: htotal 2200 (register 2199), 1125 lines, 60 Hz.
    EXPECT_EQ(counter(*chip, 0xAE, 0x08 + 2, 2), 2199u);
    EXPECT_EQ(counter(*chip, 0xAE, 0x20 + 2, 2), 1125u);
    EXPECT_EQ(counter(*chip, 0xAE, 0x50 + 3, 3), 3333332u);
    EXPECT_EQ(counter(*chip, 0xAF, 0x08 + 2, 2), 1920u);
    // Input 0 (chip port 3), interlaced at 50 fields: 562 lines a field.
    EXPECT_EQ(counter(*chip, 0xAE, 0x20 + 6, 2), 562u);
    EXPECT_EQ(counter(*chip, 0xAE, 0x50 + 9, 3), 3999999u);
    // Input 4 is V-by-One port 5 (k = 1), eight lanes all counting.
    EXPECT_EQ(counter(*chip, 0xAF, 0x18, 2), 3840u);
    EXPECT_EQ(counter(*chip, 0xAE, 0x5C + 12 + 9, 3), 3333332u);
    // Input 1 absent: port 2 without signal.
    EXPECT_EQ(counter(*chip, 0xAE, 0x08 + 4, 2), 0xFFFEu);

    data.inputs[2].present = false;
    ScalerBoard::apply(data);
    EXPECT_EQ(counter(*chip, 0xAE, 0x08 + 2, 2), 0xFFFEu);
    ScalerBoard::uninstall();
}

TEST(ScalerBoard, RegistersAppearInTheStateDump)
{
    ScalerBoard::install();
    auto dev = platform::SpiDevice::open("/dev/spidev32766.0", 3, 8, 10000000);
    ASSERT_TRUE(dev);
    const uint8_t tx[4] = {0x80, 0x0C, 0x80 | 0x28, 0xFF};
    ASSERT_TRUE(dev->transfer(tx, nullptr, 4));
    const std::string text = sim::StateDump::text();
    EXPECT_NE(text.find("scaler.0C:28=0xFF\n"), std::string::npos) << text.substr(0, 400);
    ScalerBoard::uninstall();
    EXPECT_EQ(sim::StateDump::text().find("scaler.0C:28"), std::string::npos);
}
