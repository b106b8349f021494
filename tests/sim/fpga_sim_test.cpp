// The simulated FPGAs, their flashes and the clock generators, driven on the
// wire (SPI nodes and pad words) as the controller drives them.
#include "k48_test_root.h"
#include "platform/host/host_soc.h"
#include "platform/i2c.h"
#include "platform/spi.h"
#include "sim/board.h"
#include "sim/fpga/fpga_board.h"
#include "sim/state_dump.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Base of the SoC window that pad() writes through; every offset below is relative to it.
constexpr uint32_t kBase = platform::HostSoc::kWindowBase;
// Pad words as the tests drive them: select lines of FPGA 0 and 1 (low selects), command lines
// (FPGA 1 has two), reset lines (high releases) and the flash select of FPGA 0 (low selects).
constexpr uint32_t SEL0 = 0x207810, SEL1 = 0x207900, CMD0 = 0x207838, CMD1A = 0x20794C, CMD1B = 0x207954,
                   RST0 = 0x207858, RST1 = 0x207864, FSEL0 = 0x207860;

class FpgaSimTest : public ::testing::Test {
protected:
    // HostSoc is reset before the board is installed, and the lines are set before the SPI nodes
    // are opened, so every test starts from the same pad state.
    void SetUp() override
    {
        platform::HostSoc::instance().reset();
        sim::FpgaBoard::install();
        // Selects are active low, so driving them high leaves both FPGAs and the flash unselected
        // at the start.
        for (uint32_t line : {SEL0, SEL1, FSEL0, 0x20790Cu, 0x207950u})
            pad(line, true);
        node0 = platform::SpiDevice::open("/dev/spidev32766.1", 3, 8, 10000000);
        node1 = platform::SpiDevice::open("/dev/spidev32766.2", 3, 8, 10000000);
        ASSERT_TRUE(node0 && node1);
    }
    // Uninstalling lets the next test's install start from fresh models.
    void TearDown() override { sim::FpgaBoard::uninstall(); }

    // A pad line reads as high when its word is 16 and as low when it is 0.
    static void pad(uint32_t offset, bool high) { platform::HostSoc::instance().write16(kBase + offset, high ? 16 : 0); }

    // Clock generator i programmed and reset released, as the source manager does.
    void release(int i)
    {
        // The FPGA answers only once its clock generator has been written and its reset line is
        // high; HeldInResetOrUnclockedItDoesNotAnswer checks both halves.
        auto clock = sim::FpgaBoard::i2c()->clockGenerator(i);
        std::vector<uint8_t> regs(64, 0);
        clock->write(regs.data(), regs.size());
        pad(i == 0 ? RST0 : RST1, true);
    }

    // One access to FPGA i: command word while the command line is high, then data.
    std::vector<uint8_t> access(int i, std::vector<uint8_t> cmd, std::vector<uint8_t> data, bool selectIt = true)
    {
        platform::SpiDevice &node = i == 0 ? *node0 : *node1;
        // The command lines go high before select is dropped, so the first bytes clocked while
        // selected are taken as the command word.
        if (i == 0) {
            pad(CMD0, true);
            pad(SEL0, !selectIt);
        } else {
            pad(CMD1A, true);
            pad(CMD1B, true);
            pad(SEL1, !selectIt);
        }
        // The command word is always 4 bytes and what comes back during it is thrown away.
        node.transfer(cmd.data(), nullptr, 4);
        // Dropping the command line(s) turns the following bytes into the data phase.
        pad(i == 0 ? CMD0 : CMD1A, false);
        if (i == 1)
            pad(CMD1B, false);
        // Read data comes back in rx at the positions of the data bytes sent.
        std::vector<uint8_t> rx(data.size(), 0);
        node.transfer(data.data(), rx.data(), data.size());
        // Both selects go high after each access, whichever FPGA was used, so no access carries
        // over into the next.
        pad(SEL0, true);
        pad(SEL1, true);
        return rx;
    }
    // Command 0x05 with the register in byte 2, then one dummy 0xFF byte to clock the value out;
    // an FPGA that does not answer reads as 0xFF.
    uint8_t readReg(int i, uint8_t reg) { return access(i, {0x05, 0, reg, 0}, {0xFF})[0]; }
    // Command 0x04 carries register and mask; only bits set in the mask change, e.g. 0xA5 then
    // mask 0x0F value 0x00 gives 0xA0.
    void writeReg(int i, uint8_t reg, uint8_t mask, uint8_t value) { access(i, {0x04, 0, reg, mask}, {value}); }

    // Test root holding the sim files, e.g. fpga0-flash.bin.
    K48TestRoot root;
    std::unique_ptr<platform::SpiDevice> node0, node1;
};

TEST_F(FpgaSimTest, HeldInResetOrUnclockedItDoesNotAnswer)
{
    // Still held in reset: no answer.
    EXPECT_EQ(readReg(0, 31), 0xFF);
    pad(RST0, true);
    EXPECT_EQ(readReg(0, 31), 0xFF) << "no clock yet";
    release(0);
    // Clocked and released, FPGA 0 answers; FPGA 1 was never released, so it still reads 0xFF.
    EXPECT_EQ(readReg(0, 31), 0x25);
    EXPECT_EQ(readReg(1, 31), 0xFF);
}

TEST_F(FpgaSimTest, RegistersMergeUnderTheMask)
{
    release(0);
    writeReg(0, 23, 0xFF, 0xA5);
    writeReg(0, 23, 0x0F, 0x00);
    EXPECT_EQ(readReg(0, 23), 0xA0);
    // Unselected, the FPGA ignores the access.
    access(0, {0x04, 0, 23, 0xFF}, {0x11}, false);
    EXPECT_EQ(readReg(0, 23), 0xA0);
}

TEST_F(FpgaSimTest, RamBlocksAndTwelveBitAddresses)
{
    release(1);
    // Command 0x02 writes RAM block 35 at the 12-bit address 0xFE | 0x0F << 8 = 0xFFE; three bytes
    // land at 0xFFE, 0xFFF and then 0x000.
    access(1, {0x02, 35, 0xFE, 0x0F}, {1, 2, 3});
    EXPECT_EQ(sim::FpgaBoard::fpga(1)->ram(35, 0xFFE, 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(sim::FpgaBoard::fpga(1)->ram(35, 0, 1), (std::vector<uint8_t>{3})) << "wraps inside the block";
    // Command 0x03 reads the same block and address back.
    EXPECT_EQ(access(1, {0x03, 35, 0xFE, 0x0F}, {0xFF, 0xFF}), (std::vector<uint8_t>{1, 2}));
}

TEST_F(FpgaSimTest, VboTrainingAndLock)
{
    release(0);
    // Bits 7, 4 and 3 of register 22 are all clear before training.
    EXPECT_EQ(readReg(0, 22) & 0x98, 0);
    // Setting bit 6 and then bit 7 of register 3 sets bits 7 and 4 of register 22; clearing both
    // bits of register 3 clears them again.
    writeReg(0, 3, 0x40, 0x40);
    writeReg(0, 3, 0x80, 0x80);
    EXPECT_EQ(readReg(0, 22) & 0x98, 0x90) << "done and locked";
    writeReg(0, 3, 0xC0, 0x00);
    EXPECT_EQ(readReg(0, 22) & 0x90, 0) << "lanes retrain";
}

TEST_F(FpgaSimTest, ScenarioKnobsReachTheModels)
{
    // The knobs start from the default scenario, so only the changed entries differ from a plain
    // run.
    sim::Scenario::Data data = sim::Scenario::defaults();
    data.faults["fpga0_vbo_error"] = 1;
    data.faults["fpga1_bad_lanes"] = 1;
    data.faults["clockgen1_absent"] = 1;
    data.cards[1][11] = 3;
    sim::FpgaBoard::apply(data);
    release(0);
    writeReg(0, 3, 0x40, 0x40);
    // With fpga0_vbo_error, bit 3 of register 22 is set after training starts.
    EXPECT_EQ(readReg(0, 22) & 0x08, 0x08);
    // Pulsing reset low and high once clears the injected error for the next training.
    pad(RST0, false);
    pad(RST0, true);
    writeReg(0, 3, 0x40, 0x40);
    EXPECT_EQ(readReg(0, 22) & 0x08, 0) << "the error lasts until one reset";
    EXPECT_EQ(readReg(0, 128), 0x03) << "cards on ports 0 and 1 by default";
    // With clockgen1_absent, writes to clock generator 1 fail.
    EXPECT_FALSE(sim::FpgaBoard::i2c()->clockGenerator(1)->write(std::vector<uint8_t>{0, 1}.data(), 2));
    EXPECT_EQ(sim::FpgaBoard::fpga(1)->faults().badLanes, true);
}

TEST_F(FpgaSimTest, LateCardAnswersAllArriveWhileMoreAreQueued)
{
    // One card on FPGA 0 port 0 that answers 150 ms after each packet; the
    // packets come faster than that, so answers queue up while the earliest
    // is awaited.
    sim::Scenario::Data data = sim::Scenario::defaults();
    // Cards are cleared, so FPGA 0 port 0 holds the only card.
    data.cards = {};
    data.cards[0][0] = 1;
    data.faults["fpga0_port0_delay"] = 150;
    sim::FpgaBoard::apply(data);
    release(0);
    // The appended last byte is the XOR of all others, so the whole packet XORs to zero.
    std::vector<uint8_t> packet{0x00, 0x00, 0x00, 0xF0, 0x10, 0x67, 0x01, 0x01, 0x00, 0x42};
    uint8_t check = 0;
    for (uint8_t b : packet)
        check ^= b;
    packet.push_back(check);
    auto chain = sim::FpgaBoard::cards();
    auto model = sim::FpgaBoard::fpga(0);
    for (int i = 0; i < 40; ++i)
        chain->receive(0, 0, packet);
    // Wait up to 10 s for all 40 answers to be pending.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (model->pendingAnswers(0) < 40 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(model->pendingAnswers(0), 40u);
}

TEST_F(FpgaSimTest, FlashAnswersOnlyWhileSelectedAndLivesInItsFile)
{
    // This node is FPGA 0's flash; it answers only while SEL0 and FSEL0 are both low, as the test
    // sets them.
    auto flash0 = platform::SpiDevice::open("/dev/spidev32766.3", 3, 8, 10000000);
    ASSERT_TRUE(flash0);
    // 0x06 enables writing, 0x02 programs 0x42 at 3-byte address 0x000100, 0x0B reads there with
    // one dummy byte, so the data lands in rx[5].
    std::vector<uint8_t> wren{0x06}, program{0x02, 0x00, 0x01, 0x00, 0x42}, read{0x0B, 0, 1, 0, 0, 0xFF};
    std::vector<uint8_t> rx(6, 0);
    flash0->transfer(wren.data(), nullptr, 1);
    flash0->transfer(program.data(), nullptr, program.size());
    flash0->transfer(read.data(), rx.data(), rx.size());
    EXPECT_EQ(rx[5], 0xFF) << "not selected: nothing programmed, nothing read";
    pad(SEL0, false);
    pad(FSEL0, false);
    flash0->transfer(wren.data(), nullptr, 1);
    flash0->transfer(program.data(), nullptr, program.size());
    flash0->transfer(read.data(), rx.data(), rx.size());
    EXPECT_EQ(rx[5], 0x42);
    // sync pushes the flash content to its backing file so the byte can be read there at 0x100.
    sim::FpgaBoard::flash(0)->flash().sync();
    std::ifstream file(root.file("/sim/fpga0-flash.bin"), std::ios::binary);
    file.seekg(0x100);
    EXPECT_EQ(file.get(), 0x42);
}

TEST_F(FpgaSimTest, FlashIgnoresProgramAndEraseUntilItIsReady)
{
    auto flash0 = platform::SpiDevice::open("/dev/spidev32766.3", 3, 8, 10000000);
    ASSERT_TRUE(flash0);
    pad(SEL0, false);
    pad(FSEL0, false);
    auto send = [&](std::vector<uint8_t> tx) {
        std::vector<uint8_t> rx(tx.size(), 0);
        flash0->transfer(tx.data(), rx.data(), tx.size());
        return rx;
    };
    // Status read 0x05: bit 0 of the second byte is the busy bit.
    auto busy = [&] { return (send({0x05, 0xFF})[1] & 0x01) != 0; };
    auto byteAt = [&](uint32_t a) {
        return send({0x0B, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a), 0, 0xFF})[5];
    };
    // Ready within ten status polls, each poll using up one busy count.
    auto ready = [&] {
        for (int i = 0; i < 10; ++i)
            if (!busy())
                return true;
        return false;
    };
    // Each later program or erase reports busy for three polls.
    sim::FpgaBoard::flash(0)->flash().setBusyPolls(3);

    send({0x06});
    send({0x02, 0x00, 0x01, 0x00, 0x0F});  // 0x100 <- 0x0F, busy for three polls
    // While busy: a second program and a sector erase of that byte are ignored.
    send({0x06});
    send({0x02, 0x00, 0x02, 0x00, 0x00});
    send({0x06});
    // A sector erase at 0 would cover both 0x100 and 0x200.
    send({0x20, 0x00, 0x00, 0x00});
    EXPECT_TRUE(busy());
    EXPECT_TRUE(busy());
    EXPECT_TRUE(busy());
    EXPECT_FALSE(busy());
    // 0x100 holds only the first program and 0x200 is still erased: both commands sent while busy
    // were dropped.
    EXPECT_EQ(byteAt(0x100), 0x0F);
    EXPECT_EQ(byteAt(0x200), 0xFF);

    // Ready: the same commands act.
    send({0x06});
    send({0x02, 0x00, 0x02, 0x00, 0x00});
    EXPECT_TRUE(ready());
    EXPECT_EQ(byteAt(0x200), 0x00);
    send({0x06});
    send({0x20, 0x00, 0x00, 0x00});
    EXPECT_TRUE(ready());
    // The sector erase sets both bytes back to 0xFF.
    EXPECT_EQ(byteAt(0x100), 0xFF);
    EXPECT_EQ(byteAt(0x200), 0xFF);
}

TEST_F(FpgaSimTest, StateDumpShowsBothFpgas)
{
    release(0);
    // Writing 0x7F to register 6 of the running FPGA 0; FPGA 1 was never released, so it shows
    // running=0.
    writeReg(0, 6, 0xFF, 0x7F);
    const std::string text = sim::StateDump::text();
    EXPECT_NE(text.find("fpga0.reg06=0x7F"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("fpga0.running=1"), std::string::npos);
    EXPECT_NE(text.find("fpga1.running=0"), std::string::npos);
}

} // namespace
