/*
 * Checks SocWindow against the HostSoc register model. A window opened at a physical base and
 * length reads and writes 16- and 32-bit registers at base plus offset, and every window shares
 * the same registers. HostSoc is one instance reset around each test. It holds register values, a
 * bounded log of program writes, listeners on those writes, and switches that make opening or the
 * pad-window request fail. Model-side calls such as setChipId and poke16 change registers without
 * entering the log or reaching listeners.
 */
#include "platform/host/host_soc.h"
#include "platform/soc_window.h"

#include <gtest/gtest.h>

using platform::HostSoc;
using platform::SocWindow;

namespace {

class SocWindowTest : public ::testing::Test {
protected:
    // The single HostSoc instance keeps chip IDs, failure switches, the log and listeners between
    // tests, so it is reset at both ends.
    void SetUp() override { HostSoc::instance().reset(); }
    void TearDown() override { HostSoc::instance().reset(); }
};

} // namespace

TEST_F(SocWindowTest, ChipIdWordsReadThroughAnyWindow)
{
    auto window = SocWindow::open(0x1F000000, 0x2B0000);
    ASSERT_TRUE(window);
    // Base 0x1F000000 plus 0x4058 gives 0x1F004058, the first of three consecutive chip ID words.
    EXPECT_EQ(window->read32(0x4058), HostSoc::kDefaultChipId[0]);
    EXPECT_EQ(window->read32(0x405C), HostSoc::kDefaultChipId[1]);
    EXPECT_EQ(window->read32(0x4060), HostSoc::kDefaultChipId[2]);
    for (uint32_t id : HostSoc::kDefaultChipId)
        EXPECT_NE(id, 0u);

    HostSoc::instance().setChipId(1, 0xDEADBEEF);
    EXPECT_EQ(window->read32(0x405C), 0xDEADBEEFu);
    // A second window at another base sees the same registers.
    auto small = SocWindow::open(0x1F004000, 0x100);
    ASSERT_TRUE(small);
    // 0x1F004000 + 0x5C is the same register, 0x1F00405C.
    EXPECT_EQ(small->read32(0x5C), 0xDEADBEEFu);
    // A 16-bit read at offset + 2 gives the upper half, here 0xDEAD.
    EXPECT_EQ(small->read16(0x5E), 0xDEADu);
    // Setting a chip ID is not a write of the program.
    EXPECT_TRUE(HostSoc::instance().writes().empty());
}

TEST_F(SocWindowTest, WritesAreStoredAndRecorded)
{
    auto window = SocWindow::open(0x1F000000, 0x2B0000);
    ASSERT_TRUE(window);
    // A register that was never written reads 0.
    EXPECT_EQ(window->read32(0x400C), 0u);  // never written
    window->write32(0x400C, 0x12345678);
    window->write16(0x207810, 16);
    window->write16(0x207810, 0);

    EXPECT_EQ(window->read32(0x400C), 0x12345678u);
    // The low half sits at the lower address: 0x5678 at 0x400C and 0x1234 at 0x400E.
    EXPECT_EQ(window->read16(0x400C), 0x5678u);
    EXPECT_EQ(window->read16(0x400E), 0x1234u);
    EXPECT_EQ(window->read16(0x207810), 0u);

    auto log = HostSoc::instance().writes();
    ASSERT_EQ(log.size(), 3u);
    // Log entries carry the absolute address, base plus offset.
    EXPECT_EQ(log[0].address, 0x1F00400Cu);
    EXPECT_EQ(log[0].width, 32);
    EXPECT_EQ(log[0].value, 0x12345678u);
    EXPECT_EQ(log[1].address, 0x1F207810u);
    EXPECT_EQ(log[1].width, 16);
    EXPECT_EQ(log[1].value, 16u);
    EXPECT_EQ(log[2].value, 0u);

    // Unlike the log, writtenRegisters keeps one entry per address with its last value. That gives
    // two addresses for three writes.
    auto regs = HostSoc::instance().writtenRegisters();
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs.at(0x1F207810).value, 0u);
}

TEST_F(SocWindowTest, AccessesOutsideTheWindowAreIgnored)
{
    auto window = SocWindow::open(0x1F004000, 0x100);
    ASSERT_TRUE(window);
    // Offset 0x100 is the first byte past a 0x100-long window. 0xFE + 4 = 0x102 straddles the end,
    // and 0xFF + 2 = 0x101 does too.
    window->write32(0x100, 0xFFFFFFFF);
    window->write32(0xFE, 0xFFFFFFFF);  // straddles the end
    window->write16(0xFF, 0xFFFF);
    EXPECT_TRUE(HostSoc::instance().writes().empty());
    EXPECT_EQ(window->read32(0xFE), 0u);
    EXPECT_EQ(window->read16(0x1000), 0u);
    // A 32-bit offset must be a multiple of 4, and a 16-bit offset a multiple of 2.
    window->write32(0x02, 0xFFFFFFFF);  // not aligned
    window->write16(0x11, 0xFFFF);
    EXPECT_TRUE(HostSoc::instance().writes().empty());
    // 0xFE + 2 = 0x100 ends exactly at the window's end, so this write is accepted.
    window->write16(0xFE, 0xABCD);  // the last word inside
    EXPECT_EQ(window->read16(0xFE), 0xABCDu);
}

TEST_F(SocWindowTest, OpenFailsOnRequest)
{
    HostSoc::instance().setOpenFails(true);
    EXPECT_FALSE(SocWindow::open(0x1F000000, 0x2B0000));
    HostSoc::instance().setOpenFails(false);
    EXPECT_TRUE(SocWindow::open(0x1F000000, 0x2B0000));
    // A zero-length window is refused even with the failure switch off.
    EXPECT_FALSE(SocWindow::open(0x1F000000, 0));
}

TEST_F(SocWindowTest, PadWindowRequest)
{
    uint32_t base = 0;
    size_t length = 0;
    // base and length are outputs, filled on success.
    EXPECT_EQ(SocWindow::requestPadWindow(base, length), SocWindow::PadWindowOk);
    EXPECT_EQ(base, 0x1F000000u);
    // Every pad line of the FPGA layer lies inside.
    EXPECT_GT(length, 0x207954u + 2);
    HostSoc::instance().setPadRequestFails(true);
    EXPECT_EQ(SocWindow::requestPadWindow(base, length), SocWindow::PadWindowRefused);
}

TEST_F(SocWindowTest, WriteLogIsBounded)
{
    auto window = SocWindow::open(0x1F000000, 0x2B0000);
    ASSERT_TRUE(window);
    const size_t extra = 10;
    // All writes go to one register. kLogCapacity + 10 writes push out the oldest 10, so the first
    // kept value is 10. Clearing the log leaves the register holding the last value.
    for (size_t i = 0; i < HostSoc::kLogCapacity + extra; ++i)
        window->write32(0x1000, static_cast<uint32_t>(i));
    auto log = HostSoc::instance().writes();
    ASSERT_EQ(log.size(), HostSoc::kLogCapacity);
    EXPECT_EQ(log.front().value, extra);
    EXPECT_EQ(log.back().value, HostSoc::kLogCapacity + extra - 1);
    HostSoc::instance().clearWrites();
    EXPECT_TRUE(HostSoc::instance().writes().empty());
    EXPECT_EQ(window->read32(0x1000), HostSoc::kLogCapacity + extra - 1);
}

TEST_F(SocWindowTest, ListenersHearProgramWritesButNotModelPokes)
{
    std::vector<HostSoc::Write> heard;
    // The returned id is what removeListener takes.
    const int id = HostSoc::instance().addListener([&heard](const HostSoc::Write &w) { heard.push_back(w); });
    auto window = SocWindow::open(0x1F000000, 0x2B0000);
    ASSERT_TRUE(window);
    window->write16(0x207900, 16);
    // poke16 changes the register but is not heard. The write after removal is not heard either,
    // so only one entry arrives.
    HostSoc::instance().poke16(0x1F207908, 1);  // an input line driven by a model
    EXPECT_EQ(window->read16(0x207908), 1u);
    HostSoc::instance().removeListener(id);
    window->write16(0x207900, 0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].address, 0x1F207900u);
    EXPECT_EQ(heard[0].value, 16u);
}
