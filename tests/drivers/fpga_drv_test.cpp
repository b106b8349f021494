#include "fpga_bus_fixture.h"

#include "drivers/spi_bus.h"
#include "wait_until.h"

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
    // The read starts once the chip reports ready.
    ASSERT_FALSE(flash->commands().empty());
    EXPECT_EQ(flash->commands().front().opcode, 0x05);
    const std::vector<Cmd> log = without(flash->commands(), 0x05);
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
    sim::FpgaBoard::flash(0)->flash().setNeverReady(true);
    uint8_t buffer[5] = {0, 0, 0, 0, 0x12};
    // A write and an erase with the given time-outs; how long they took.
    auto failBoth = [&](int timeoutMs) {
        fpga_drv::s_program_timeout_ms = timeoutMs;
        fpga_drv::s_erase_timeout_ms = timeoutMs;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(2, 0x100, buffer, 1), 0);
        EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(2, 1, 0, 1), 0);
        return std::chrono::steady_clock::now() - start;
    };
    const auto short20 = failBoth(20);
    // The waits follow the time-outs: against 400 ms ones measured here, on
    // the same machine, 20 ms ones end sooner.
    const auto long400 = failBoth(400);
    EXPECT_GE(long400, std::chrono::milliseconds(800));
    EXPECT_LT(short20, long400);
    fpga_drv::s_program_timeout_ms = 20;
    fpga_drv::s_erase_timeout_ms = 20;
    // FPGA 1's flash is not affected.
    EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(3, 0x100, buffer, 1), 1);
}

// A program or erase that outlasts its wait leaves the chip busy, and a busy
// chip ignores every command but the status read. Whatever comes next waits
// for the chip first: it then does its work, or answers failure when the chip
// stays busy beyond the bound.
TEST_F(FpgaDrvTest, OperationAfterABusyTimeOutWaitsForTheChipFirst)
{
    enum Op { Program, Read, UniqueId };
    const struct {
        const char *what;
        Op op;
        bool staysBusy;
    } cases[] = {
        {"program", Program, false},
        {"read", Read, false},
        {"unique ID", UniqueId, false},
        {"program on a chip that stays busy", Program, true},
        {"read on a chip that stays busy", Read, true},
        {"unique ID on a chip that stays busy", UniqueId, true},
    };
    const uint32_t kKept = 0x2000, kNew = 0x3000;
    const std::vector<uint8_t> kept{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const std::vector<uint8_t> fresh{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18, 0x29, 0x3A};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fpga_drv drv;
        openFlashes(drv);
        sim::NorFlash &nor = sim::FpgaBoard::flash(0)->flash();
        nor.setNeverReady(false);
        nor.setBusyPolls(0);
        while (nor.pollBusy()) {
        }
        ASSERT_TRUE(nor.eraseSector(kKept));
        ASSERT_TRUE(nor.eraseSector(kNew));
        ASSERT_TRUE(nor.program(kKept, kept.data(), kept.size()));

        // Each program or erase now keeps the chip busy for 60 status polls;
        // an erase allowed 1 ms gives up after a handful of them.
        nor.setBusyPolls(60);
        fpga_drv::s_erase_timeout_ms = 1;
        fpga_drv::s_program_timeout_ms = c.staysBusy ? 20 : 5000;
        ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(2, 0x100, 0, 1), 0) << "the erase times out";
        ASSERT_TRUE(nor.busy()) << "the chip is still erasing";
        if (c.staysBusy)
            nor.setNeverReady(true);

        const uint8_t expected = c.staysBusy ? 0 : 1;
        switch (c.op) {
        case Program: {
            std::vector<uint8_t> buffer(4);
            buffer.insert(buffer.end(), fresh.begin(), fresh.end());
            EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(2, kNew, buffer.data(), uint32_t(fresh.size())), expected);
            nor.setNeverReady(false);
            while (nor.pollBusy()) {
            }
            std::vector<uint8_t> back(fresh.size());
            ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(2, kNew, uint32_t(back.size()), back.data()), 1);
            EXPECT_EQ(back, c.staysBusy ? std::vector<uint8_t>(fresh.size(), 0xFF) : fresh);
            break;
        }
        case Read: {
            std::vector<uint8_t> back(kept.size(), 0);
            EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_READ(2, kKept, uint32_t(back.size()), back.data()), expected);
            if (!c.staysBusy) {
                EXPECT_EQ(back, kept);
            }
            break;
        }
        case UniqueId: {
            uint8_t id[8] = {0};
            EXPECT_EQ(drv.FPGA_SPI_FLASH_SSTF016B_RD_UID(2, id), expected);
            if (!c.staysBusy) {
                EXPECT_EQ(std::vector<uint8_t>(id, id + 8), sim::SpiNorSim::uid(0));
            }
            break;
        }
        }
        nor.setNeverReady(false);
        nor.setBusyPolls(0);
        fpga_drv::s_erase_timeout_ms = 400;
        fpga_drv::s_program_timeout_ms = 50;
    }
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

// The operations two threads run on one flash: one erases sectors that were
// programmed to zero, the other programs a pattern into another area, in
// pieces that cross page ends. The areas are apart, so every order of whole
// operations leaves the same content.
struct FlashJob {
    static constexpr uint32_t kFirstSector = 16, kSectors = 4;
    static constexpr uint32_t kPatternAt = 0x40010, kPiece = 1000, kPieces = 4;

    static uint8_t patternByte(uint32_t i) { return static_cast<uint8_t>(i * 13 + 7); }

    static void prepare(fpga_drv &drv, uint8_t flash)
    {
        std::vector<uint8_t> zeros(4 + kSectors * 4096, 0);
        ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(flash, kFirstSector * 4096, zeros.data(), kSectors * 4096), 1);
    }
    static void erase(fpga_drv &drv, uint8_t flash)
    {
        for (uint32_t s = kFirstSector; s < kFirstSector + kSectors; ++s)
            EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(flash, s, 0, 1), 1) << "sector " << s;
    }
    static void program(fpga_drv &drv, uint8_t flash)
    {
        for (uint32_t p = 0; p < kPieces; ++p) {
            std::vector<uint8_t> buffer(4 + kPiece);
            for (uint32_t i = 0; i < kPiece; ++i)
                buffer[4 + i] = patternByte(p * kPiece + i);
            EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(flash, kPatternAt + p * kPiece, buffer.data(), kPiece), 1)
                << "piece " << p;
        }
    }
};

std::vector<uint8_t> flashContent(int index)
{
    std::vector<uint8_t> bytes(sim::SpiNorSim::kSize);
    EXPECT_TRUE(sim::FpgaBoard::flash(index)->flash().read(0, bytes.data(), bytes.size()));
    return bytes;
}

TEST_F(FpgaDrvBusTest, TwoThreadsOnOneFlashNeverInterleave)
{
    fpga_drv drv;
    openFlashes(drv);
    FlashJob::prepare(drv, 2);
    FlashJob::prepare(drv, 3);
    // Every program and erase keeps the chip busy for a number of status
    // polls, and the chip ignores program and erase commands until it is
    // ready again. The bounds of the waits leave room for a loaded machine.
    fpga_drv::s_program_timeout_ms = 5000;
    fpga_drv::s_erase_timeout_ms = 5000;
    for (int i = 0; i < 2; ++i)
        sim::FpgaBoard::flash(i)->flash().setBusyPolls(30);

    // FPGA 0's flash: both jobs at once, from two threads; the programming
    // starts while the first erase keeps the chip busy.
    std::thread eraser([&] { FlashJob::erase(drv, 2); });
    // The busy spell is short: look without pausing.
    const bool erasing = waitUntil([] { return sim::FpgaBoard::flash(0)->flash().busy(); }, 2000, 0);
    std::thread programmer([&] { FlashJob::program(drv, 2); });
    eraser.join();
    programmer.join();
    ASSERT_TRUE(erasing);
    // FPGA 1's flash: the same jobs one after the other.
    FlashJob::erase(drv, 3);
    FlashJob::program(drv, 3);

    const std::vector<uint8_t> together = flashContent(0);
    const std::vector<uint8_t> oneByOne = flashContent(1);
    // The one-by-one run did what the jobs say.
    const uint32_t erasedAt = FlashJob::kFirstSector * 4096;
    for (uint32_t i = 0; i < FlashJob::kSectors * 4096; ++i)
        ASSERT_EQ(oneByOne[erasedAt + i], 0xFF) << std::hex << erasedAt + i;
    for (uint32_t i = 0; i < FlashJob::kPieces * FlashJob::kPiece; ++i)
        ASSERT_EQ(oneByOne[FlashJob::kPatternAt + i], FlashJob::patternByte(i)) << std::hex << FlashJob::kPatternAt + i;
    // Run together, the content is the same to the byte.
    size_t firstDifference = 0;
    size_t differences = 0;
    for (size_t i = 0; i < together.size(); ++i) {
        if (together[i] != oneByOne[i] && differences++ == 0)
            firstDifference = i;
    }
    EXPECT_EQ(differences, 0u) << "first at 0x" << std::hex << firstDifference;
}

TEST_F(FpgaDrvBusTest, AnotherFlashAndTheBusStayUsableWhileOneFlashIsBusy)
{
    fpga_drv drv;
    openFlashes(drv);
    // FPGA 0's flash stays busy; its erase gives up after about a second.
    fpga_drv::s_program_timeout_ms = 1000;
    fpga_drv::s_erase_timeout_ms = 1000;
    auto busyFlash = sim::FpgaBoard::flash(0);
    busyFlash->flash().setNeverReady(true);
    busyFlash->clearCommands();
    std::atomic<bool> done{false};
    std::thread eraser([&] {
        EXPECT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(2, 0, 0, 1), 0);
        done = true;
    });
    // Once the erase is polling the status, FPGA 1's flash answers and the bus
    // is free for the other users between polls.
    ASSERT_TRUE(waitUntil([&] { return !busyFlash->commands().empty(); }, 500, 1));
    uint8_t id[8] = {0};
    EXPECT_EQ(drv.FPGA_SPI_FLASH_SSTF016B_RD_UID(3, id), 1);
    EXPECT_EQ(std::vector<uint8_t>(id, id + 8), sim::SpiNorSim::uid(1));
    const bool busAvailable = SpiBus::mutex().tryLock(100);
    if (busAvailable)
        SpiBus::mutex().unlock();
    EXPECT_TRUE(busAvailable);
    EXPECT_FALSE(done.load()) << "all of it happened while the erase was still waiting";
    eraser.join();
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
