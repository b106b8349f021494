// The simulated scaler: frame decoding, live registers and counters.
#include "sim/scaler/scaler_chip.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using sim::ScalerChip;

namespace {
// Sends a bank-select frame followed by a read frame in one transfer. The chip answers a read in
// the second byte of its frame, so the value comes back in rx[3].
uint8_t readReg(ScalerChip &chip, uint8_t bank, uint8_t reg)
{
    const uint8_t tx[4] = {0x80, bank, reg, 0xFF};
    uint8_t rx[4] = {};
    chip.transfer(tx, rx, 4);
    return rx[3];
}

// Assembles a multi-byte counter from consecutive registers, with the lowest register in the
// lowest byte. For 2199, register reg reads 0x97 and reg+1 reads 0x08, giving 0x0897.
uint32_t readRun(ScalerChip &chip, uint8_t bank, uint8_t reg, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= static_cast<uint32_t>(readReg(chip, bank, static_cast<uint8_t>(reg + i))) << (8 * i);
    return v;
}
} // namespace

TEST(ScalerChip, DecodesSelectWriteReadFramesInOneTransfer)
{
    ScalerChip chip;
    // Four two-byte frames: a bank select to 0C, a write of 5A to register 28 (the high bit of the
    // first byte marks a write), a read of 28 whose reply lands in rx[5], and a bank select to 08.
    const uint8_t tx[8] = {0x80, 0x0C, 0x80 | 0x28, 0x5A, 0x28, 0xFF, 0x80, 0x08};
    uint8_t rx[8] = {};
    chip.transfer(tx, rx, 8);
    EXPECT_EQ(chip.reg(0x0C, 0x28), 0x5A);
    EXPECT_EQ(rx[5], 0x5A);
    EXPECT_EQ(chip.selectedBank(), 0x08);
    auto frames = chip.frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].kind, ScalerChip::FrameKind::BankSelect);
    EXPECT_EQ(frames[1].kind, ScalerChip::FrameKind::Write);
    EXPECT_EQ(frames[1].bank, 0x0C);
    EXPECT_EQ(frames[2].kind, ScalerChip::FrameKind::Read);
    EXPECT_EQ(chip.writeCount(), 1u);
}

// A long run keeps a short log: after more frames than the ring holds, it
// holds at most 4 MiB of frames, the newest, oldest first; the counts go on.
TEST(ScalerChip, FrameLogIsARingOfTheNewestFrames)
{
    constexpr size_t kMostBytes = size_t(4) << 20;
    // 1000 frames beyond what 4 MiB holds, so the ring must have wrapped and dropped the oldest.
    const size_t total = kMostBytes / sizeof(ScalerChip::Frame) + 1000;
    ScalerChip chip;
    // Writes to 0C:28, the value of frame i being i % 251, sent in pieces.
    std::vector<uint8_t> tx;
    size_t sent = 0;
    while (sent < total) {
        tx.clear();
        for (size_t i = 0; i < 4096 && sent < total; ++i, ++sent) {
            // Frame 0 selects bank 0C. Each later frame writes i % 251 to register 28, so
            // neighbouring frames carry different values and any shift in the kept order shows up.
            tx.push_back(sent == 0 ? 0x80 : uint8_t(0x80 | 0x28));
            tx.push_back(sent == 0 ? 0x0C : uint8_t(sent % 251));
        }
        chip.transfer(tx.data(), nullptr, tx.size());
    }
    const std::vector<ScalerChip::Frame> kept = chip.frames();
    EXPECT_LE(kept.size() * sizeof(ScalerChip::Frame), kMostBytes);
    EXPECT_EQ(kept.size(), ScalerChip::kLogLimit);
    ASSERT_FALSE(kept.empty());
    bool newest = true;
    for (size_t j = 0; j < kept.size() && newest; ++j) {
        // When the log holds exactly the newest frames, oldest first, kept frame j is sent frame
        // total - kept.size() + j.
        const size_t i = total - kept.size() + j;
        newest = kept[j].kind == ScalerChip::FrameKind::Write && kept[j].bank == 0x0C && kept[j].reg == 0x28 &&
                 kept[j].value == uint8_t(i % 251);
    }
    EXPECT_TRUE(newest) << "the log keeps the newest frames in order";
    // The bank select at frame 0 has dropped out, so every kept frame is a write.
    EXPECT_EQ(chip.writes().size(), kept.size());
    EXPECT_EQ(chip.frameCount(), uint64_t(total));
    // The counters cover every frame ever seen, not just those kept. The leading bank select is
    // not counted as a write.
    EXPECT_EQ(chip.writeCount(), uint64_t(total - 1));
    chip.clearLog();
    EXPECT_TRUE(chip.frames().empty());
}

TEST(ScalerChip, WriteFrameToRegisterZeroIsABankSelect)
{
    ScalerChip chip;
    // The second frame writes 08 to register 0 of bank FF. The chip takes this as selecting bank
    // 08 instead of storing a value.
    const uint8_t tx[4] = {0x80, 0xFF, 0x80, 0x08};
    chip.transfer(tx, nullptr, 4);
    EXPECT_EQ(chip.selectedBank(), 0x08);
    EXPECT_EQ(chip.reg(0xFF, 0x00), 0);
    EXPECT_EQ(chip.writeCount(), 0u);
}

TEST(ScalerChip, LiveRegistersAndKnobs)
{
    ScalerChip chip;
    EXPECT_EQ(readReg(chip, 0xB2, 0x08), 0x24);
    EXPECT_EQ(readReg(chip, 0xB2, 0x62), 0xA0);
    EXPECT_EQ(readReg(chip, 0x05, 0x23), 0xFF);
    EXPECT_EQ(readReg(chip, 0xA8, 0x3E + 5 * 3), 0xFF);
    EXPECT_EQ(readReg(chip, 0x04, 0x17) & 1, 0);
    // The three knobs change the readings checked above into the values checked below.
    chip.setSyncStalled(true);
    chip.setUnlocked(true);
    chip.setBusyStuck(true);
    EXPECT_EQ(readReg(chip, 0x05, 0x23), 0x00);
    EXPECT_EQ(readReg(chip, 0xB2, 0x62), 0x00);
    EXPECT_EQ(readReg(chip, 0x04, 0x17) & 1, 1);
    // Scripted reads return the listed values in order, then the last argument on every later
    // read.
    chip.scriptChipId({0x24, 0x00, 0x24}, 0x11);
    EXPECT_EQ(readReg(chip, 0xB2, 0x08), 0x24);
    EXPECT_EQ(readReg(chip, 0xB2, 0x08), 0x00);
    EXPECT_EQ(readReg(chip, 0xB2, 0x08), 0x24);
    EXPECT_EQ(readReg(chip, 0xB2, 0x08), 0x11);
    EXPECT_EQ(readReg(chip, 0xB2, 0x08), 0x11);
}

TEST(ScalerChip, CountersFollowInputTimings)
{
    ScalerChip chip;
    // Without a signal every count is out of its valid range.
    EXPECT_EQ(readRun(chip, 0xAE, 0x08 + 2 * 1, 2), 0xFFFEu);
    EXPECT_EQ(readRun(chip, 0xAE, 0x50 + 3 * 1, 3), 0xFFFFFEu);

    sim::ScalerInputTiming t;
    t.present = true;
    t.htotal = 2200;
    t.vtotal = 1125;
    t.hactive = 1920;
    t.vactive = 1080;
    t.refreshHz = 60.0;
    chip.setInputTiming(1, t);
    // The horizontal count reads htotal minus one (2200 - 1 = 2199), while the line count reads
    // vtotal as is.
    EXPECT_EQ(readRun(chip, 0xAE, 0x08 + 2 * 1, 2), 2199u);
    EXPECT_EQ(readRun(chip, 0xAE, 0x20 + 2 * 1, 2), 1125u);
    EXPECT_EQ(readRun(chip, 0xAE, 0x50 + 3 * 1, 3), 3333332u);
    EXPECT_EQ(readRun(chip, 0xAE, 0x38 + 2 * 1, 2), 2962u);
    EXPECT_EQ(readRun(chip, 0xAF, 0x08 + 2 * 1, 2), 1920u);
    // Other ports untouched.
    EXPECT_EQ(readRun(chip, 0xAE, 0x08, 2), 0xFFFEu);

    // V-by-One port 5 (k = 1) with four lanes: lanes 0 and 1 count.
    t.htotal = 4400;
    t.vtotal = 2250;
    t.hactive = 3840;
    t.lanes = 4;
    chip.setInputTiming(5, t);
    // For k = 1 the two-byte counts sit at 0x10 + 8, and lane counts sit at 0x5C + 12 + 3 * lane.
    EXPECT_EQ(readRun(chip, 0xAE, 0x10 + 8, 2), 4399u);
    EXPECT_EQ(readRun(chip, 0xAF, 0x10 + 8, 2), 3840u);
    EXPECT_EQ(readRun(chip, 0xAE, 0x5C + 12, 3), 3333332u);
    EXPECT_EQ(readRun(chip, 0xAE, 0x5C + 3 + 12, 3), 3333332u);
    // Lane 2, at offset 6, reads no-signal because only lanes 0 and 1 count with four lanes.
    EXPECT_EQ(readRun(chip, 0xAE, 0x5C + 6 + 12, 3), 0xFFFFFEu);

    // Clearing present returns the port to its no-signal readings.
    t.present = false;
    chip.setInputTiming(1, t);
    EXPECT_EQ(readRun(chip, 0xAE, 0x08 + 2 * 1, 2), 0xFFFEu);
}

TEST(ScalerChip, DumpListsNonZeroRegisters)
{
    ScalerChip chip;
    // The dump lists a register only when it is non-zero, so the untouched neighbour 0C:29 is
    // absent.
    chip.poke(0x0C, 0x28, 0xFF);
    std::ostringstream out;
    chip.dump(out);
    EXPECT_NE(out.str().find("scaler 0C:28 = FF\n"), std::string::npos);
    EXPECT_EQ(out.str().find("scaler 0C:29"), std::string::npos);
}
