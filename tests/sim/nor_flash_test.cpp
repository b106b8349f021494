/*
 * Tests sim::NorFlash, a flash model kept in a file: a new or short file is filled out with 0xFF,
 * programming only clears bits (0xF0 then 0x0F leaves 0x00), sector, block, sized and chip erases
 * set their range back to 0xFF, and out-of-range calls fail without writing. After each program or
 * erase, the flash reports busy for a set number of polls, and program and erase calls made in
 * that time are refused; content survives closing and reopening the file.
 */
#include "k48_test_root.h"
#include "sim/nor_flash.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using sim::NorFlash;

namespace {

// 256 KiB: four 64 KiB blocks of sixteen 4 KiB sectors each, as the erase test uses them.
constexpr uint32_t kSize = 256 * 1024;

// Reads the whole backing file, so a test can check the bytes that reached disk.
std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class NorFlashTest : public ::testing::Test {
protected:
    std::string path() const { return root_.file("/sim/test-flash.bin"); }
    // One-byte read that also fails the test if the read is refused.
    uint8_t at(NorFlash &f, uint32_t offset)
    {
        uint8_t b = 0;
        EXPECT_TRUE(f.read(offset, &b, 1));
        return b;
    }
    K48TestRoot root_;
};

} // namespace

TEST_F(NorFlashTest, NewFlashIsErased)
{
    NorFlash f(path(), kSize);
    ASSERT_TRUE(f.isOpen());
    auto bytes = fileBytes(path());
    ASSERT_EQ(bytes.size(), kSize);
    for (uint8_t b : bytes)
        ASSERT_EQ(b, 0xFF);
}

TEST_F(NorFlashTest, ProgrammingOnlyClearsBits)
{
    NorFlash f(path(), kSize);
    const uint8_t high = 0xF0, low = 0x0F, some = 0x5A;
    ASSERT_TRUE(f.program(0x100, &high, 1));
    EXPECT_EQ(at(f, 0x100), 0xF0);
    ASSERT_TRUE(f.program(0x100, &low, 1));
    EXPECT_EQ(at(f, 0x100), 0x00);
    ASSERT_TRUE(f.program(0x101, &some, 1));
    const uint8_t ones = 0xFF;
    ASSERT_TRUE(f.program(0x101, &ones, 1));  // cannot set bits back
    EXPECT_EQ(at(f, 0x101), 0x5A);
}

TEST_F(NorFlashTest, EraseSetsTheWholeUnit)
{
    NorFlash f(path(), kSize);
    std::vector<uint8_t> zeros(kSize, 0);
    ASSERT_TRUE(f.program(0, zeros.data(), zeros.size()));

    // An address inside the sector erases all of it: 0x1234 falls in 0x1000..0x1FFF.
    ASSERT_TRUE(f.eraseSector(0x1234));  // sector 0x1000..0x1FFF
    EXPECT_EQ(at(f, 0x0FFF), 0x00);
    EXPECT_EQ(at(f, 0x1000), 0xFF);
    EXPECT_EQ(at(f, 0x1FFF), 0xFF);
    EXPECT_EQ(at(f, 0x2000), 0x00);

    ASSERT_TRUE(f.eraseBlock(0x20001));  // block 0x20000..0x2FFFF
    EXPECT_EQ(at(f, 0x1FFFF), 0x00);
    EXPECT_EQ(at(f, 0x20000), 0xFF);
    EXPECT_EQ(at(f, 0x2FFFF), 0xFF);
    EXPECT_EQ(at(f, 0x30000), 0x00);

    // erase with an explicit 32 KiB unit at 0x8000 clears 0x8000..0xFFFF only.
    ASSERT_TRUE(f.erase(0x8000, 32 * 1024));
    EXPECT_EQ(at(f, 0x8000), 0xFF);
    EXPECT_EQ(at(f, 0xFFFF), 0xFF);
    EXPECT_EQ(at(f, 0x10000), 0x00);

    ASSERT_TRUE(f.eraseChip());
    EXPECT_EQ(at(f, 0), 0xFF);
    EXPECT_EQ(at(f, kSize - 1), 0xFF);
}

TEST_F(NorFlashTest, OutOfRangeIsRefusedAndChangesNothing)
{
    NorFlash f(path(), kSize);
    const uint8_t zero[2] = {0, 0};
    uint8_t out[2];
    // Each call runs while the array is built, in order, before any check; all must fail.
    struct Case { const char *what; bool result; } cases[] = {
        {"read past the end", f.read(kSize - 1, out, 2)},
        {"read at the end", f.read(kSize, out, 1)},
        {"program past the end", f.program(kSize - 1, zero, 2)},
        {"program far out", f.program(0xFFFFFFFF, zero, 2)},
        {"erase past the end", f.eraseSector(kSize)},
        {"erase a unit larger than the chip", f.erase(0, kSize * 2)},
        {"erase unit zero", f.erase(0, 0)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(c.result) << c.what;
    auto bytes = fileBytes(path());
    for (uint8_t b : bytes)
        ASSERT_EQ(b, 0xFF);
    // kSize - 2 plus 2 bytes ends exactly at the end, so it is accepted, as is a zero-length read
    // at the end.
    EXPECT_TRUE(f.read(kSize - 2, out, 2));  // the last bytes are inside
    EXPECT_TRUE(f.read(kSize, out, 0));
}

TEST_F(NorFlashTest, ContentPersistsAcrossReopen)
{
    const uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    {
        NorFlash f(path(), kSize);
        // 0x6C7000 is 27 × 0x40000 + 0x7000, so the data goes to offset 0x7000.
        ASSERT_TRUE(f.program(0x6C7000 % kSize, data, 4));
    }
    auto bytes = fileBytes(path());
    ASSERT_EQ(bytes.size(), kSize);
    EXPECT_EQ(bytes[0x6C7000 % kSize], 0xDE);
    NorFlash again(path(), kSize);
    uint8_t out[4];
    ASSERT_TRUE(again.read(0x6C7000 % kSize, out, 4));
    EXPECT_EQ(0, memcmp(out, data, 4));
}

TEST_F(NorFlashTest, FileOfAnotherSizeIsResized)
{
    {
        std::ofstream out(path(), std::ios::binary);
        out << std::string(100, '\0');
    }
    NorFlash f(path(), kSize);
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(at(f, 99), 0x00);  // old content kept
    EXPECT_EQ(at(f, 100), 0xFF); // grown bytes erased
    EXPECT_EQ(at(f, kSize - 1), 0xFF);
    struct stat st{};
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kSize);
}

TEST_F(NorFlashTest, BusyForTheSetNumberOfPolls)
{
    // A fresh flash reports not busy.
    NorFlash f(path(), kSize);
    EXPECT_FALSE(f.pollBusy());
    f.setBusyPolls(3);
    const uint8_t b = 0;
    ASSERT_TRUE(f.program(0, &b, 1));
    EXPECT_TRUE(f.pollBusy());
    EXPECT_TRUE(f.pollBusy());
    EXPECT_TRUE(f.pollBusy());
    EXPECT_FALSE(f.pollBusy());
    // Never-ready keeps it busy on every poll; clearing it gives not busy at once.
    f.setNeverReady(true);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(f.pollBusy());
    f.setNeverReady(false);
    EXPECT_FALSE(f.pollBusy());
}

TEST_F(NorFlashTest, ProgramAndEraseAreIgnoredWhileBusy)
{
    NorFlash f(path(), kSize);
    const uint8_t zero = 0x00;
    // Programmed before setBusyPolls, so this write left no busy period behind.
    ASSERT_TRUE(f.program(0x3000, &zero, 1));  // not busy yet: takes effect
    f.setBusyPolls(2);
    const uint8_t half = 0x0F;
    ASSERT_TRUE(f.program(0x100, &half, 1));   // starts a busy period of two polls
    EXPECT_TRUE(f.busy());

    struct Case {
        const char *what;
        std::function<bool()> op;
    } cases[] = {
        {"program", [&] { return f.program(0x200, &zero, 1); }},
        {"program over the running one", [&] { return f.program(0x100, &zero, 1); }},
        {"sector erase", [&] { return f.eraseSector(0x3000); }},
        {"block erase", [&] { return f.eraseBlock(0x3000); }},
        {"chip erase", [&] { return f.eraseChip(); }},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(c.op()) << c.what;
    // Nothing of it reached the cells, and asking busy() used up no poll.
    EXPECT_EQ(at(f, 0x100), 0x0F);
    EXPECT_EQ(at(f, 0x200), 0xFF);
    EXPECT_EQ(at(f, 0x3000), 0x00);
    // The two polls of the busy period are still there to use up.
    EXPECT_TRUE(f.pollBusy());
    EXPECT_TRUE(f.pollBusy());
    EXPECT_FALSE(f.pollBusy());
    EXPECT_FALSE(f.busy());

    // Ready again: the same commands act.
    EXPECT_TRUE(f.program(0x200, &zero, 1));
    EXPECT_EQ(at(f, 0x200), 0x00);
    // The program at 0x200 started its own two-poll busy period, so the erase is refused until two
    // polls pass.
    EXPECT_FALSE(f.eraseSector(0x3000)) << "that program runs for two polls";
    EXPECT_TRUE(f.pollBusy());
    EXPECT_TRUE(f.pollBusy());
    EXPECT_TRUE(f.eraseSector(0x3000));
    EXPECT_EQ(at(f, 0x3000), 0xFF);

    // A chip that never gets ready takes nothing.
    f.setNeverReady(true);
    // Both are refused; 0x200 keeps the 0x00 programmed above.
    EXPECT_FALSE(f.program(0x400, &zero, 1));
    EXPECT_FALSE(f.eraseSector(0x200));
    EXPECT_EQ(at(f, 0x400), 0xFF);
    EXPECT_EQ(at(f, 0x200), 0x00);
}
