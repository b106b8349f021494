// The scaler register link over the simulated chip.
#include "core/global.h"
#include "drivers/c331_drv.h"
#include "drivers/fpga_pad_lines.h"
#include "sim/scaler/scaler_chip.h"
#include "platform/spi.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using sim::ScalerChip;

namespace {
// Each test gets a fresh simulated scaler chip attached at the SPI device path and a driver
// initialized on it; clearing the log afterwards means the counts below see only the frames each
// test's own calls send.
class C331DrvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessGlobals();
        chip = std::make_shared<ScalerChip>();
        platform::attachSpiTarget("/dev/spidev32766.0", chip);
        fd = drv.initialize();
        ASSERT_GE(fd, 0);
        chip->clearLog();
    }
    // Counts logged frames of one kind; the bool comparison adds 0 or 1 per frame.
    size_t count(ScalerChip::FrameKind kind)
    {
        size_t n = 0;
        for (const auto &f : chip->frames())
            n += f.kind == kind;
        return n;
    }
    std::shared_ptr<ScalerChip> chip;
    c331_drv drv;
    int fd = -1;
};
} // namespace

// The code packs bank, register and byte count: 0x0C2802 is bank 0x0C, register 0x28, two bytes.
// The second write reuses the cached bank 0x0C, so only the first sends a select.
TEST_F(C331DrvTest, TwoWritesToOneBankSendOneBankSelect)
{
    drv.write_C331(fd, 0x0C2802, 1023, 0);
    drv.write_C331(fd, 0x0C2A02, 1023, 0);
    EXPECT_EQ(count(ScalerChip::FrameKind::BankSelect), 1u);
    EXPECT_EQ(chip->value(0x0C, 0x28, 2), 1023u);
    EXPECT_EQ(chip->value(0x0C, 0x2A, 2), 1023u);
    EXPECT_EQ(drv.cachedBank(), 0x0C);
}

TEST_F(C331DrvTest, BankOffsetMovesTheAccessAndIsCached)
{
    // The offset is added to the bank: 0x08 + 0x30 = 0x38, so the value lands in bank 0x38 and
    // bank 0x08 stays zero. The read with the same offset reaches the cached bank 0x38, so no
    // second select goes out.
    drv.write_C331(fd, 0x084903, 0x00FF00, 0x10 * 3);
    EXPECT_EQ(chip->value(0x38, 0x49, 3), 0x00FF00u);
    EXPECT_EQ(chip->value(0x08, 0x49, 3), 0u);
    EXPECT_EQ(drv.cachedBank(), 0x38);
    EXPECT_EQ(drv.read_C331(fd, 0x084903, 0x30), 0x00FF00u);
    EXPECT_EQ(count(ScalerChip::FrameKind::BankSelect), 1u);
}

TEST_F(C331DrvTest, ThreeByteRunWritesLowByteFirst)
{
    // Three bytes of 0x123456 go to the consecutive registers 0x49, 0x4A and 0x4B as 0x56, 0x34
    // and 0x12.
    drv.write_C331(fd, 0x084903, 0x123456, 0);
    auto w = chip->writes();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].reg, 0x49);
    EXPECT_EQ(w[0].value, 0x56);
    EXPECT_EQ(w[1].reg, 0x4A);
    EXPECT_EQ(w[1].value, 0x34);
    EXPECT_EQ(w[2].reg, 0x4B);
    EXPECT_EQ(w[2].value, 0x12);
}

TEST_F(C331DrvTest, ZeroLengthRunsSendOnlyTheBankSelect)
{
    // A run of length 0 still selects its bank, 0x0C and then 0x0D, but sends no data frame; the
    // read returns 0.
    drv.write_C331(fd, 0x0C2800, 0xFFFF, 0);
    EXPECT_EQ(drv.read_C331(fd, 0x0D2800, 0), 0u);
    EXPECT_EQ(chip->writeCount(), 0u);
    EXPECT_EQ(count(ScalerChip::FrameKind::BankSelect), 2u);
    EXPECT_EQ(count(ScalerChip::FrameKind::Read), 0u);
}

TEST_F(C331DrvTest, ReadKeepsFourBytesOfALongerRun)
{
    // Registers 0x38 to 0x3D hold 0x11 to 0x66. A six-byte read sends six read frames, but the
    // 32-bit result keeps only the first four, low byte first: 0x44332211.
    for (int i = 0; i < 6; ++i)
        chip->poke(0x06, 0x38 + i, static_cast<uint8_t>(0x11 * (i + 1)));
    EXPECT_EQ(drv.read_C331(fd, 0x063806, 0), 0x44332211u);
    EXPECT_EQ(count(ScalerChip::FrameKind::Read), 6u);
}

TEST_F(C331DrvTest, MaskedWriteKeepsOtherBits)
{
    // 0xF0 with mask 1 and value 1 gives 0xF1; mask 0x80 with value 0 then clears bit 7, giving
    // 0x71.
    chip->poke(0x0C, 0x21, 0xF0);
    drv.write_c331_mask(fd, 0x0C2101, 1, 1, 0);
    EXPECT_EQ(chip->reg(0x0C, 0x21), 0xF1);
    drv.write_c331_mask(fd, 0x0C2101, 0, 0x80, 0);
    EXPECT_EQ(chip->reg(0x0C, 0x21), 0x71);
}

TEST_F(C331DrvTest, WriteToRegisterZeroForgetsTheCachedBank)
{
    // After a write to register 0, the cached bank becomes -1, so the next write sends a select
    // for bank 0xFF again.
    drv.write_C331(fd, 0xFF0001, 8, 0);
    EXPECT_EQ(drv.cachedBank(), -1);
    // The next access to bank 0xFF selects it again.
    drv.write_C331(fd, 0xFF0101, 0, 0);
    EXPECT_EQ(chip->selectedBank(), 0xFF);
    EXPECT_EQ(chip->reg(0xFF, 0x01), 0);
    EXPECT_EQ(count(ScalerChip::FrameKind::BankSelect), 3u);
}

TEST_F(C331DrvTest, AfterResetTheBankIsSelectedAgain)
{
    drv.write_C331(fd, 0x0C2802, 1, 0);
    // init_reg_acc_param drops the cached bank, so the second write to the same bank 0x0C sends
    // its own select.
    drv.init_reg_acc_param();
    drv.write_C331(fd, 0x0C2802, 2, 0);
    EXPECT_EQ(count(ScalerChip::FrameKind::BankSelect), 2u);
}

TEST_F(C331DrvTest, ReadsRunAtFiveMegahertzWritesAtTen)
{
    // Read frames must be clocked at 5 MHz; every other frame, selects included, at 10 MHz.
    chip->poke(0x0C, 0x28, 0x5A);
    EXPECT_EQ(drv.read_C331(fd, 0x0C2801, 0), 0x5Au);
    drv.write_C331(fd, 0x0C2902, 0x1234, 0);
    drv.write_c331_mask(fd, 0x0D2101, 1, 1, 0);
    const auto frames = chip->frames();
    ASSERT_EQ(frames.size(), 7u) << "select, read, two writes, select, read, write";
    for (const auto &f : frames) {
        SCOPED_TRACE(std::to_string(f.bank) + ":" + std::to_string(f.reg));
        EXPECT_EQ(f.clockHz, f.kind == ScalerChip::FrameKind::Read ? 5000000u : 10000000u);
    }
}

TEST_F(C331DrvTest, RunsFromTwoThreadsEachLandInTheirOwnBank)
{
    // Two threads write two-byte runs into two banks through one driver. Each
    // run's bank select and frames go out together, so every write frame the
    // chip sees in a bank carries that bank's value, and none is lost.
    constexpr int kRuns = 3000;
    // Each thread sends kRuns two-byte runs, so each bank must see 2 × 3000 = 6000 write frames,
    // and each must carry that thread's byte.
    auto writer = [&](uint32_t code, uint32_t value) {
        for (int i = 0; i < kRuns; ++i)
            drv.write_C331(fd, code, value, 0);
    };
    std::thread a(writer, 0x0C2802u, 0xAAAAu);
    std::thread b(writer, 0x0D2802u, 0x5555u);
    a.join();
    b.join();
    size_t inC = 0, inD = 0;
    for (const auto &w : chip->writes()) {
        SCOPED_TRACE(std::to_string(w.bank) + ":" + std::to_string(w.reg));
        ASSERT_TRUE(w.bank == 0x0C || w.bank == 0x0D);
        EXPECT_EQ(w.value, w.bank == 0x0C ? 0xAA : 0x55);
        (w.bank == 0x0C ? inC : inD) += 1;
    }
    EXPECT_EQ(inC, 2u * kRuns);
    EXPECT_EQ(inD, 2u * kRuns);
}

// Without initialize, descriptor 99 is not open: the raw transfer returns -1 and the read returns
// 0.
TEST(C331DrvNoDevice, TransfersOnAWrongDescriptorFail)
{
    c331_drv drv;
    const uint8_t tx[2] = {0x80, 1};
    EXPECT_EQ(drv.SPI_Transfer_Write(99, tx, 2), -1);
    EXPECT_EQ(drv.read_C331(99, 0xB20801, 0), 0u);
}

TEST_F(C331DrvTest, EveryTransferDeselectsBothFpgas)
{
    // Both select lines are driven low just before the write; afterwards both pad words read 16.
    FpgaPadLines *pads = FpgaPadLines::instance();
    ASSERT_EQ(pads->map(), 0);
    pads->drive(FpgaPadLines::FPGA0_SEL, false);
    pads->drive(FpgaPadLines::FPGA1_SEL, false);
    drv.write_C331(fd, 0x0C2801, 1, 0);
    EXPECT_EQ(pads->word(FpgaPadLines::FPGA0_SEL), 16);
    EXPECT_EQ(pads->word(FpgaPadLines::FPGA1_SEL), 16);
    pads->unmap();
}
