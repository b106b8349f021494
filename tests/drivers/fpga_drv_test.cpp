#include "fpga_bus_fixture.h"

#include "core/utils.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <fstream>
#include <vector>

namespace {

using Cmd = sim::SpiNorSim::Command;

std::vector<Cmd> without(const std::vector<Cmd> &log, uint8_t opcode)
{
    std::vector<Cmd> out;
    for (const Cmd &c : log)
        if (c.opcode != opcode)
            out.push_back(c);
    return out;
}

class FpgaDrvTest : public FpgaBusFixture {};

TEST_F(FpgaDrvTest, ProgramSplitsAtThePageEnd)
{
    fpga_drv drv;
    openFlashes(drv);
    auto flash = sim::FpgaBoard::flash(0);
    flash->clearCommands();
    std::vector<uint8_t> buffer(4 + 10);
    for (int i = 0; i < 10; ++i)
        buffer[4 + i] = static_cast<uint8_t>(0x10 + i);
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(2, 0x6CE0FA, buffer.data(), 10), 1);
    const std::vector<Cmd> log = without(flash->commands(), 0x05);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].opcode, 0x06);
    EXPECT_EQ(log[1].opcode, 0x02);
    EXPECT_EQ(log[1].address, 0x6CE0FAu);
    EXPECT_EQ(log[1].length, 4u + 6u);
    EXPECT_EQ(log[2].opcode, 0x06);
    EXPECT_EQ(log[3].opcode, 0x02);
    EXPECT_EQ(log[3].address, 0x6CE100u);
    EXPECT_EQ(log[3].length, 4u + 4u);
    std::vector<uint8_t> back(10);
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(2, 0x6CE0FA, 10, back.data()), 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(back[i], 0x10 + i);
}

TEST_F(FpgaDrvTest, EraseRangeIsChecked)
{
    fpga_drv drv;
    openFlashes(drv);
    auto flash = sim::FpgaBoard::flash(1);
    flash->clearCommands();
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(3, 2040, 2, 1), 0);
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(3, 0, 3, 1), 0);
    EXPECT_TRUE(flash->commands().empty());
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(3, 2032, 2, 1), 1);
    const std::vector<Cmd> log = without(flash->commands(), 0x05);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].opcode, 0xD8);
    EXPECT_EQ(log[1].address, 0x7F0000u);
}

TEST_F(FpgaDrvTest, EraseUnitsAndCounts)
{
    struct Case {
        uint8_t unit;
        uint32_t start, count;
        uint8_t opcode;
        std::vector<uint32_t> addresses;
    };
    const Case cases[] = {
        {0, 1741, 1, 0x20, {0x6CD000}},
        {0, 10, 3, 0x20, {0xA000, 0xB000, 0xC000}},
        {1, 8, 2, 0x52, {0x8000, 0x10000}},
        {2, 16, 1, 0xD8, {0x10000}},
        {0, 5, 0, 0x20, {}},
    };
    fpga_drv drv;
    openFlashes(drv);
    auto flash = sim::FpgaBoard::flash(0);
    for (const Case &c : cases) {
        flash->clearCommands();
        ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(2, c.start, c.unit, c.count), 1);
        std::vector<uint32_t> got;
        for (const Cmd &k : flash->commands())
            if (k.opcode == c.opcode)
                got.push_back(k.address);
        EXPECT_EQ(got, c.addresses) << "unit " << int(c.unit) << " start " << c.start;
    }
}

TEST_F(FpgaDrvTest, LongReadGoesInChunks)
{
    fpga_drv drv;
    openFlashes(drv);
    auto flash = sim::FpgaBoard::flash(0);
    flash->clearCommands();
    std::vector<uint8_t> out(5000);
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(2, 0x100000, 5000, out.data()), 1);
    const std::vector<Cmd> log = flash->commands();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].length, 2053u);
    EXPECT_EQ(log[1].length, 2053u);
    EXPECT_EQ(log[2].length, 909u);
    EXPECT_EQ(log[0].address, 0x100000u);
    EXPECT_EQ(log[1].address, 0x100800u);
    EXPECT_EQ(log[2].address, 0x101000u);
}

TEST_F(FpgaDrvTest, RangeErrorsTouchNothing)
{
    fpga_drv drv;
    openFlashes(drv);
    auto flash = sim::FpgaBoard::flash(0);
    flash->clearCommands();
    uint8_t buffer[8] = {0};
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(2, 0x7FFFFF, buffer, 2), 0);
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(2, 0, buffer, 0), 0);
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(2, 0x7FFFFF, 2, buffer), 0);
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(2, 0, 0, buffer), 0);
    EXPECT_TRUE(flash->commands().empty());
}

TEST_F(FpgaDrvTest, ProgrammingOnlyClearsBits)
{
    fpga_drv drv;
    openFlashes(drv);
    uint8_t first[5] = {0, 0, 0, 0, 0xF0};
    uint8_t second[5] = {0, 0, 0, 0, 0x3C};
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(3, 0x1000, first, 1), 1);
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(3, 0x1000, second, 1), 1);
    uint8_t v = 0;
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(3, 0x1000, 1, &v), 1);
    EXPECT_EQ(v, 0x30);
    // Each flash has its own file; FPGA 0's byte is still erased.
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(2, 0x1000, 1, &v), 1);
    EXPECT_EQ(v, 0xFF);
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(3, 1, 0, 1), 1);
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(3, 0x1000, 1, &v), 1);
    EXPECT_EQ(v, 0xFF);
    // The flash file holds what was programmed.
    sim::FpgaBoard::flash(1)->flash().sync();
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(3, 0x20, first, 1), 1);
    sim::FpgaBoard::flash(1)->flash().sync();
    std::ifstream file(root_.file("/sim/fpga1-flash.bin"), std::ios::binary);
    ASSERT_TRUE(file.good());
    file.seekg(0x20);
    EXPECT_EQ(file.get(), 0xF0);
}

TEST_F(FpgaDrvTest, UniqueIdOfEachFlash)
{
    fpga_drv drv;
    openFlashes(drv);
    uint8_t id[8] = {0};
    ASSERT_EQ(drv.FPGA_SPI_FLASH_SSTF016B_RD_UID(2, id), 1);
    EXPECT_EQ(std::vector<uint8_t>(id, id + 8), sim::SpiNorSim::uid(0));
    ASSERT_EQ(drv.FPGA_SPI_FLASH_SSTF016B_RD_UID(3, id), 1);
    EXPECT_EQ(std::vector<uint8_t>(id, id + 8), sim::SpiNorSim::uid(1));
}

TEST_F(FpgaDrvTest, FlashNeverReadyTimesOutWithFailure)
{
    fpga_drv drv;
    openFlashes(drv);
    fpga_drv::s_program_timeout_ms = 20;
    fpga_drv::s_erase_timeout_ms = 20;
    sim::FpgaBoard::flash(0)->flash().setNeverReady(true);
    uint8_t buffer[5] = {0, 0, 0, 0, 0x12};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(2, 0x100, buffer, 1), 0);
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(2, 1, 0, 1), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // FPGA 1's flash is not affected.
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(3, 0x100, buffer, 1), 1);
}

TEST_F(FpgaDrvTest, FlashIsAnsweredOnlyWhileSelected)
{
    fpga_drv drv;
    openFlashes(drv);
    uint8_t id[8] = {0};
    ASSERT_EQ(drv.FPGA_SPI_FLASH_SSTF016B_RD_UID(2, id), 1);
    // Around every flash command both FPGA select lines end high.
    EXPECT_EQ(FpgaPadLines::instance()->word(FpgaPadLines::FPGA0_SEL), 16);
    EXPECT_EQ(FpgaPadLines::instance()->word(FpgaPadLines::FPGA1_SEL), 16);
    EXPECT_EQ(FpgaPadLines::instance()->word(FpgaPadLines::FPGA0_FLASH_SEL), 16);
    // A flash operation without the pad lines mapped does nothing.
    FpgaPadLines::instance()->unmap();
    EXPECT_EQ(drv.FPGA_SPI_FLASH_SSTF016B_RD_UID(2, id), 0);
}

} // namespace

namespace {

class FpgaDrvBusTest : public FpgaBusFixture {};

TEST_F(FpgaDrvBusTest, SpiMutexIsFreeWhileAnEraseRuns)
{
    fpga_drv drv;
    openFlashes(drv);
    // Each erase keeps the chip busy for many status polls.
    sim::FpgaBoard::flash(0)->flash().setBusyPolls(60);
    std::atomic<bool> done{false};
    std::thread eraser([&] {
        EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(2, 0, 2, 2), 1);
        done = true;
    });
    int acquired = 0;
    while (!done.load()) {
        if (Utils::_spi_mutex.tryLock(20)) {
            ++acquired;
            Utils::_spi_mutex.unlock();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    eraser.join();
    EXPECT_GT(acquired, 5) << "other bus users get the bus between status polls";
    uint8_t v = 0;
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(2, 0x1FFFF, 1, &v), 1);
    EXPECT_EQ(v, 0xFF);
}

} // namespace

namespace {

class PadLinesTest : public FpgaBusFixture {};

TEST_F(PadLinesTest, StartLevelsAndOffsets)
{
    FpgaPadLines *pads = FpgaPadLines::instance();
    struct Case {
        FpgaPadLines::Line line;
        size_t offset;
        uint16_t level;
    };
    const Case cases[] = {
        {FpgaPadLines::FPGA1_CMD_B, 0x207954, 16},
        {FpgaPadLines::FPGA1_FLASH_SEL_B, 0x207950, 16},
        {FpgaPadLines::SRC_LINE_0, 0x207940, 0},
        {FpgaPadLines::SRC_LINE_1, 0x207944, 0},
        {FpgaPadLines::SRC_LINE_2, 0x207948, 16},
        {FpgaPadLines::BOARD_LINE_A, 0x001F1C, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FpgaPadLines::offset(c.line), c.offset);
        EXPECT_EQ(pads->word(c.line), c.level) << std::hex << c.offset;
    }
    EXPECT_EQ(FpgaPadLines::offset(FpgaPadLines::FPGA0_RST), 0x207858u);
    EXPECT_EQ(FpgaPadLines::offset(FpgaPadLines::FPGA1_IRQ), 0x207910u);
    // An input line reads bit 0 of its pad word.
    platform::HostSoc::instance().poke16(platform::HostSoc::kWindowBase + 0x207908, 0x0001);
    EXPECT_TRUE(pads->read(FpgaPadLines::FPGA0_IRQ));
    EXPECT_FALSE(pads->read(FpgaPadLines::FPGA1_IRQ));
}

TEST_F(PadLinesTest, WindowThatCannotBeMappedLeavesTheLinesAlone)
{
    FpgaPadLines::instance()->unmap();
    platform::HostSoc::instance().setPadRequestFails(true);
    EXPECT_EQ(FpgaPadLines::instance()->map(), 255);
    EXPECT_FALSE(FpgaPadLines::instance()->mapped());
    platform::HostSoc::instance().clearWrites();
    FpgaPadLines::instance()->drive(FpgaPadLines::FPGA0_RST, true);
    EXPECT_TRUE(platform::HostSoc::instance().writes().empty());
    platform::HostSoc::instance().setPadRequestFails(false);
}

TEST_F(FpgaDrvTest, LongProgramGoesPageByPageWithHeadersInTheBuffer)
{
    fpga_drv drv;
    openFlashes(drv);
    const uint32_t length = 700;
    std::vector<uint8_t> buffer(4 + length);
    for (uint32_t i = 0; i < length; ++i)
        buffer[4 + i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<uint8_t> data(buffer.begin() + 4, buffer.end());
    auto flash = sim::FpgaBoard::flash(1);
    flash->clearCommands();
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(3, 0x2080, buffer.data(), length), 1);
    std::vector<uint32_t> pages;
    for (const Cmd &c : flash->commands())
        if (c.opcode == 0x02)
            pages.push_back(c.address);
    EXPECT_EQ(pages, (std::vector<uint32_t>{0x2080, 0x2100, 0x2200, 0x2300}));
    std::vector<uint8_t> back(length);
    ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(3, 0x2080, length, back.data()), 1);
    EXPECT_EQ(back, data);
    // The last header went into the four bytes before the last chunk.
    EXPECT_EQ(buffer[640], 0x02);
    EXPECT_EQ(buffer[641], 0x00);
    EXPECT_EQ(buffer[642], 0x23);
    EXPECT_EQ(buffer[643], 0x00);
}

} // namespace
