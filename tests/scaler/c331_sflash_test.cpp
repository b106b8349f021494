// The scaler's serial flash through its controller: page programs, reads,
// erases, range checks, bounded polls, the font check and placement, and
// whole sequences kept apart between threads.
#include "caption_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace caption_test;

namespace {

class SflashTest : public CaptionFixture {
protected:
    std::vector<uint8_t> flashBytes(uint32_t at, size_t n) const
    {
        std::vector<uint8_t> out(n);
        EXPECT_TRUE(flash->read(at, out.data(), n));
        return out;
    }
    static std::vector<uint8_t> pattern(size_t n, uint8_t seed)
    {
        std::vector<uint8_t> d(n);
        for (size_t i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>(seed + i * 7);
        return d;
    }
};

TEST_F(SflashTest, WriteCommitsEachFullPageAndTheRest)
{
    struct Case {
        uint32_t address;
        int length;
    } cases[] = {{0x10000, 256}, {0x100FA, 10}, {0x20000, 0}, {0x30310, 1000}, {0x1FFFF00, 256}};
    for (const Case &c : cases) {
        ASSERT_TRUE(flash->eraseChip());
        chip->clearLog();
        const std::vector<uint8_t> data = pattern(static_cast<size_t>(c.length), static_cast<uint8_t>(c.address));
        ASSERT_EQ(sflash->write_flash(regs->fd(), static_cast<int>(c.address), c.length,
                                      reinterpret_cast<const char *>(data.data())),
                  0);
        // A page is committed by writing the address of the byte after it:
        // every 256-byte boundary the data reaches, then its end when that is
        // inside a page. The first two address writes set the controller up.
        std::vector<uint32_t> want = {c.address, c.address};
        const uint32_t end = c.address + static_cast<uint32_t>(c.length);
        for (uint32_t a = (c.address / 256 + 1) * 256; a <= end; a += 256)
            want.push_back(a);
        if (end % 256 != 0 && c.length > 0)
            want.push_back(end);
        EXPECT_EQ(valuesOf(0x04, 0x4E, 4), want) << std::hex << c.address;
        EXPECT_EQ(flashBytes(c.address, data.size()), data) << std::hex << c.address;
        if (c.address > 0) {
            EXPECT_EQ(flashBytes(c.address - 1, 1)[0], 0xFF);
        }
        if (end < c331_sflash::kFlashSize) {
            EXPECT_EQ(flashBytes(end, 1)[0], 0xFF);
        }
    }
}

TEST_F(SflashTest, ReadGivesTheFlashBytes)
{
    const std::vector<uint8_t> data = pattern(3000, 0x31);
    ASSERT_TRUE(flash->program(0x10D3C00, data.data(), data.size()));
    std::vector<char> got(data.size());
    ASSERT_EQ(sflash->read_flash(regs->fd(), 0x10D3C00, static_cast<int>(got.size()), got.data()), 0);
    EXPECT_EQ(std::memcmp(got.data(), data.data(), data.size()), 0);
    // The read opcode and the start bit went to the controller.
    EXPECT_EQ(writesTo(0x04, 0x4A), std::vector<uint8_t>{0x0C});
    EXPECT_EQ(writesTo(0x04, 0x53), (std::vector<uint8_t>{1, 0}));
}

TEST_F(SflashTest, EraseTakesUnitsOfItsKindFromTheFirstSector)
{
    struct Case {
        int first, count;
        char kind;
        uint32_t from, to; // the bytes that end erased
        uint8_t opcode;
    } cases[] = {
        {16, 3, 1, 0x10000, 0x28000, 0x52},
        {16, 3, 0, 0x10000, 0x13000, 0x20},
        {32, 2, 2, 0x20000, 0x40000, 0xD8},
        {16, 0, 1, 0, 0, 0x52},
    };
    const std::vector<uint8_t> zeros(0x60000, 0x00);
    for (const Case &c : cases) {
        ASSERT_TRUE(flash->erase(0, 0x10000) && flash->eraseBlock(0x10000) && flash->eraseBlock(0x20000) &&
                    flash->eraseBlock(0x30000) && flash->eraseBlock(0x40000) && flash->eraseBlock(0x50000));
        ASSERT_TRUE(flash->program(0, zeros.data(), zeros.size()));
        chip->clearLog();
        ASSERT_EQ(sflash->erase_flash(regs->fd(), c.first, c.count, c.kind), 0);
        EXPECT_EQ(writesTo(0x04, 0x4B).front(), c.opcode);
        const std::vector<uint8_t> cmds = writesTo(0x04, 0x48);
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 4), c.count);
        const std::vector<uint8_t> all = flashBytes(0, zeros.size());
        for (uint32_t a = 0; a < all.size(); a += 0x800) {
            const bool erased = a >= c.from && a < c.to;
            EXPECT_EQ(all[a], erased ? 0xFF : 0x00) << std::hex << a << " kind " << int(c.kind);
        }
    }
}

// A flash that keeps its write-enable bit after an erase gets a
// write-disable through the opcode register after each unit; every unit of
// every kind is still erased with its own opcode.
TEST_F(SflashTest, EveryUnitIsErasedWhenTheWriteEnableIsClearedBetweenThem)
{
    struct Case {
        int first, count;
        char kind;
        uint32_t from, to;
        uint8_t opcode;
    } cases[] = {
        {16, 3, 0, 0x10000, 0x13000, 0x20},
        {16, 3, 1, 0x10000, 0x28000, 0x52},
        {16, 3, 2, 0x10000, 0x40000, 0xD8},
    };
    chip->setFlashKeepsWriteEnable(true);
    const std::vector<uint8_t> zeros(0x50000, 0x00);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        ASSERT_TRUE(flash->eraseBlock(0x00000) && flash->eraseBlock(0x10000) && flash->eraseBlock(0x20000) &&
                    flash->eraseBlock(0x30000) && flash->eraseBlock(0x40000));
        ASSERT_TRUE(flash->program(0, zeros.data(), zeros.size()));
        chip->clearLog();
        EXPECT_EQ(sflash->erase_flash(regs->fd(), c.first, c.count, c.kind), 0);
        const std::vector<uint8_t> all = flashBytes(0, zeros.size());
        for (uint32_t a = 0; a < all.size(); a += 0x800) {
            const bool erased = a >= c.from && a < c.to;
            EXPECT_EQ(all[a], erased ? 0xFF : 0x00) << std::hex << a;
        }
        // Each erase command found its erase opcode in place, and each unit
        // was followed by a write-disable.
        std::vector<uint8_t> opcodeAtErase;
        int disables = 0;
        uint8_t opcode = 0;
        for (const auto &w : chip->writes()) {
            if (w.bank == 0x04 && w.reg == 0x4B)
                opcode = w.value;
            if (w.bank == 0x04 && w.reg == 0x48 && w.value == 4)
                opcodeAtErase.push_back(opcode);
            if (w.bank == 0x04 && w.reg == 0x48 && w.value == 5 && opcode == 0x04)
                ++disables;
        }
        EXPECT_EQ(opcodeAtErase, std::vector<uint8_t>(size_t(c.count), c.opcode));
        EXPECT_EQ(disables, c.count);
    }
}

// A controller that erases nothing (here: no flash behind it) never shows a
// unit busy; the erase answers failure and stops at that unit.
TEST_F(SflashTest, AnEraseThatDidNotRunAnswersFailure)
{
    chip->setFlash(nullptr);
    chip->clearLog();
    EXPECT_EQ(sflash->erase_flash(regs->fd(), 16, 3, 1), 1);
    const std::vector<uint8_t> cmds = writesTo(0x04, 0x48);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 4), 1);
    EXPECT_EQ(cmds.back(), 0) << "the controller is left idle";
    // With the flash back the same erase runs.
    chip->setFlash(flash);
    const std::vector<uint8_t> zeros(0x18000, 0x00);
    ASSERT_TRUE(flash->program(0x10000, zeros.data(), zeros.size()));
    EXPECT_EQ(sflash->erase_flash(regs->fd(), 16, 3, 1), 0);
    EXPECT_EQ(flashBytes(0x10000, 0x18000), std::vector<uint8_t>(0x18000, 0xFF));
}

TEST_F(SflashTest, RangesOutsideTheFlashDoNothing)
{
    const std::vector<char> data(64, 0x11);
    std::vector<char> buf(64);
    chip->clearLog();
    const int top = static_cast<int>(c331_sflash::kFlashSize);
    EXPECT_EQ(sflash->write_flash(regs->fd(), top - 10, 20, data.data()), 1);
    EXPECT_EQ(sflash->write_flash(regs->fd(), -1, 4, data.data()), 1);
    EXPECT_EQ(sflash->write_flash(regs->fd(), 0, -4, data.data()), 1);
    EXPECT_EQ(sflash->read_flash(regs->fd(), top - 1, 2, buf.data()), 1);
    EXPECT_EQ(sflash->erase_flash(regs->fd(), 8191, 2, 0), 1); // one sector past the end
    EXPECT_EQ(sflash->erase_flash(regs->fd(), 8176, 2, 2), 1); // the last 64 KiB block and one more
    EXPECT_EQ(sflash->erase_flash(regs->fd(), -1, 1, 0), 1);
    EXPECT_EQ(sflash->osd_write_dma_sfl(regs->fd(), top - 4, 0, 0, 8), 1);
    EXPECT_TRUE(chip->writes().empty());
    // The last sector and the last byte themselves are inside.
    EXPECT_EQ(sflash->write_flash(regs->fd(), top - 1, 1, data.data()), 0);
    EXPECT_EQ(flashBytes(c331_sflash::kFlashSize - 1, 1)[0], 0x11);
    EXPECT_EQ(sflash->erase_flash(regs->fd(), 8191, 1, 0), 0);
    EXPECT_EQ(flashBytes(c331_sflash::kFlashSize - 1, 1)[0], 0xFF);
}

TEST_F(SflashTest, AStuckControllerTimesOutWithItsMessageAndFails)
{
    chip->setFlashStuck(true);
    const std::vector<char> data(300, 0x22);
    std::vector<char> buf(16);
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sflash->write_flash(regs->fd(), 0x1000, 300, data.data()), 1);
    EXPECT_EQ(sflash->erase_flash(regs->fd(), 1, 1, 0), 1);
    EXPECT_EQ(sflash->read_flash(regs->fd(), 0, 16, buf.data()), 1);
    EXPECT_EQ(sflash->osd_write_dma_sfl(regs->fd(), 0, 0, 0, 16), 1);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("B4_SFLDTCTL WEMPTY Timeout Error!!. Please check the circumestance of Serial Flash."),
              std::string::npos);
    EXPECT_NE(out.find("B4_SFLSTAT EBUSY Timeout Error!!. Please check the circumestance of Serial Flash."),
              std::string::npos);
    // The write stopped at its first page: it did not wait once per page.
    EXPECT_LT(took, std::chrono::milliseconds(c331_sflash::kPageMs * 2 + c331_sflash::kEraseMs +
                                              c331_sflash::kReadStartMs + c331_sflash::kDmaMs + 1000));
    chip->setFlashStuck(false);
    EXPECT_EQ(sflash->write_flash(regs->fd(), 0x1000, 300, data.data()), 0);
}

TEST_F(SflashTest, AWriteEnableLeftSetIsClearedAfterEachPage)
{
    chip->setFlashKeepsWriteEnable(true);
    const std::vector<uint8_t> data = pattern(300, 3);
    ASSERT_EQ(sflash->write_flash(regs->fd(), 0x100, 300, reinterpret_cast<const char *>(data.data())), 0);
    // Two pages: each commit is followed by a write-disable command.
    const std::vector<uint8_t> cmds = writesTo(0x04, 0x48);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 5), 2);
    EXPECT_EQ(flashBytes(0x100, 300), data);
}

TEST_F(SflashTest, FontCheckSetsPresenceAndRegister43)
{
    struct Case {
        bool present[4]; // 32EN, 32CN, 64EN, 64CN
        uint32_t mask;
        uint8_t reg43;
    } cases[] = {
        {{true, true, true, true}, 0x0F, 0xFF},
        {{true, false, true, false}, 0x0A, 0x55},
        {{true, true, true, false}, 0x0B, 0x57},
        {{false, false, false, false}, 0x00, 0x00},
    };
    for (const Case &c : cases) {
        flash->eraseChip();
        for (int f = 0; f < 4; ++f)
            writeFont(f, c.present[f]);
        model->ram_reg[43] = c.reg43 ^ 0xFF; // every font bit the other way round
        sflash->read_c331_font(regs->fd());
        EXPECT_EQ(sflash->fonts().presence, c.mask);
        EXPECT_EQ(model->ram_reg[43], c.reg43);
    }
}

TEST_F(SflashTest, FontsAreCopiedBackToBackIntoOsdMemory)
{
    writeFont(0, true, 96);
    writeFont(2, true, 2);
    ASSERT_EQ(sflash->font_reload(regs->fd()), 0);
    const c331_sflash::Fonts f = sflash->fonts();
    EXPECT_EQ(f.addr[0], kFontBase);
    EXPECT_EQ(f.addr[1], kFontBase + 0x3000);
    EXPECT_EQ(f.addr[2], kFontBase + 0x293000);
    EXPECT_EQ(f.addr[3], kFontBase + 0x29F000);
    // Glyph 95 of the 32-dot half-width font and glyph 1 of the 64-dot one.
    EXPECT_EQ(chip->osdMemory(f.addr[0] + 95 * 128, 128), glyphBytes(95, 32));
    EXPECT_EQ(chip->osdMemory(f.addr[2] + 512, 512), glyphBytes(1, 64));
    EXPECT_EQ(chip->flashDmas(), 4u);
}

TEST_F(SflashTest, WholeSequencesFromSeveralThreadsStayApart)
{
    // Each thread writes and reads back its own range again and again; a
    // sequence cut into by another would send bytes to the wrong address or
    // read the wrong ones.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            const uint32_t at = 0x200000 + static_cast<uint32_t>(t) * 0x10000;
            for (int round = 0; round < 4; ++round) {
                const std::vector<uint8_t> data = pattern(700, static_cast<uint8_t>(t * 16 + round));
                if (sflash->erase_flash(regs->fd(), static_cast<int>(at / 4096), 1, 0) != 0 ||
                    sflash->write_flash(regs->fd(), static_cast<int>(at), 700,
                                        reinterpret_cast<const char *>(data.data())) != 0) {
                    ++bad;
                    continue;
                }
                std::vector<char> back(700);
                if (sflash->read_flash(regs->fd(), static_cast<int>(at), 700, back.data()) != 0 ||
                    std::memcmp(back.data(), data.data(), 700) != 0)
                    ++bad;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
