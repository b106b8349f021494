/*
 * Checks the host version of the Mtd layer, where the partitions /dev/mtd8 and /dev/mtd10 are
 * files under the fixture's root, filled with 0xFF, with 64 KiB erase blocks and 2048-byte pages.
 * A write can only clear bits, and an erase sets whole blocks back to 0xFF. Requests on an open
 * descriptor go into a bounded log that Mtd::requests() returns, and refused requests are logged
 * too. Each test opens a node, works through the returned descriptor, closes it, and then reads
 * the backing file through root to see the effect.
 */
#include "mtd_fixture.h"
#include "platform/mtd.h"

#include <QFile>
#include <gtest/gtest.h>

using platform::Mtd;
using platform::MtdInfo;

namespace {

using MtdHost = MtdFixture;

} // namespace

TEST_F(MtdHost, PartitionsAreErasedFilesOfTheirSize)
{
    struct Case {
        const char *node;
        uint32_t size;
    } cases[] = {{"/dev/mtd8", 0x80000}, {"/dev/mtd10", 0x600000}};
    for (const Case &c : cases) {
        int fd = Mtd::open(c.node);
        ASSERT_GE(fd, 0) << c.node;
        MtdInfo info;
        ASSERT_TRUE(Mtd::getInfo(fd, info));
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.erasesize, 0x10000u);
        EXPECT_EQ(info.writesize, 2048u);
        Mtd::close(fd);
        const QByteArray content = root.read(c.node);
        EXPECT_EQ(content.size(), static_cast<int>(c.size));
        // A fresh partition reads as erased flash, every byte 0xFF.
        EXPECT_EQ(content, QByteArray(static_cast<int>(c.size), '\xFF'));
    }
}

TEST_F(MtdHost, OtherNodesAndForeignDescriptorsAreRefused)
{
    // Only the exact paths of the two partitions open. Other MTD numbers, a path that climbs back
    // out, a relative or empty name and the block-device name are all refused.
    for (const char *node : {"/dev/mtd0", "/dev/mtd9", "/dev/mtd8/../mtd0", "mtd8", "", "/dev/mtdblock8"})
        EXPECT_EQ(Mtd::open(node), -1) << node;
    MtdInfo info;
    // Descriptor 0 never came from Mtd::open, so geometry, erase and write all refuse it.
    EXPECT_FALSE(Mtd::getInfo(0, info));
    EXPECT_FALSE(Mtd::erase(0, 0, 0x10000));
    EXPECT_EQ(Mtd::pwrite(0, "x", 1, 0), -1);
    int fd = Mtd::open("/dev/mtd8");
    ASSERT_GE(fd, 0);
    Mtd::close(fd);
    // After close, the descriptor is forgotten and no longer gives geometry.
    EXPECT_FALSE(Mtd::getInfo(fd, info)) << "a closed descriptor has no geometry";
}

TEST_F(MtdHost, WritesProgramBitsAndEraseRestoresThem)
{
    int fd = Mtd::open("/dev/mtd8");
    ASSERT_GE(fd, 0);
    const unsigned char first[2] = {0xF0, 0x3C};
    const unsigned char second[2] = {0x0F, 0xFF};
    EXPECT_EQ(Mtd::pwrite(fd, first, 2, 0x10000), 2);
    EXPECT_EQ(Mtd::pwrite(fd, second, 2, 0x10000), 2);
    // Each write is ANDed into what is already there. The first byte becomes 0xFF & 0xF0 & 0x0F =
    // 0x00, and the second 0xFF & 0x3C & 0xFF = 0x3C.
    QByteArray content = root.read("/dev/mtd8");
    EXPECT_EQ(static_cast<unsigned char>(content[0x10000]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(content[0x10001]), 0x3C);

    // An erase offset must be a multiple of erasesize 0x10000.
    EXPECT_FALSE(Mtd::erase(fd, 0x10001, 0x10000)) << "not on a block boundary";
    // 0x70000 + 0x20000 = 0x90000, which passes the 0x80000 end.
    EXPECT_FALSE(Mtd::erase(fd, 0x70000, 0x20000)) << "beyond the partition";
    EXPECT_TRUE(Mtd::erase(fd, 0x10000, 0x10000));
    content = root.read("/dev/mtd8");
    EXPECT_EQ(content, QByteArray(0x80000, '\xFF'));
    // 0x7FFFF + 2 = 0x80001, one byte past the end.
    EXPECT_EQ(Mtd::pwrite(fd, first, 2, 0x7FFFF), -1) << "beyond the partition";
    Mtd::close(fd);

    // The log keeps order and holds the offset and length exactly as asked, refused calls
    // included.
    const std::vector<Mtd::Request> expected = {
        {Mtd::Request::Write, 0x10000, 2}, {Mtd::Request::Write, 0x10000, 2},  {Mtd::Request::Erase, 0x10001, 0x10000},
        {Mtd::Request::Erase, 0x70000, 0x20000}, {Mtd::Request::Erase, 0x10000, 0x10000}, {Mtd::Request::Write, 0x7FFFF, 2},
    };
    EXPECT_EQ(Mtd::requests(), expected);
}

TEST_F(MtdHost, ContentSurvivesReopening)
{
    int fd = Mtd::open("/dev/mtd10");
    ASSERT_GE(fd, 0);
    const char data[] = "kernel";
    ASSERT_EQ(Mtd::pwrite(fd, data, 6, 100), 6);
    Mtd::close(fd);
    fd = Mtd::open("/dev/mtd10");
    ASSERT_GE(fd, 0);
    Mtd::close(fd);
    const QByteArray content = root.read("/dev/mtd10");
    EXPECT_EQ(content.mid(100, 6), QByteArray("kernel"));
    // Writing does not grow the file. It keeps the partition size.
    EXPECT_EQ(content.size(), 0x600000);
}

TEST_F(MtdHost, TheRequestLogKeepsOnlyTheNewestRequests)
{
    int fd = Mtd::open("/dev/mtd8");
    ASSERT_GE(fd, 0);
    // More single-byte writes than the log holds: each at its own offset.
    const uint32_t writes = static_cast<uint32_t>(Mtd::kRequestLogLimit) + 1000;
    const unsigned char byte = 0xAA;
    for (uint32_t i = 0; i < writes; ++i)
        ASSERT_EQ(Mtd::pwrite(fd, &byte, 1, i), 1);
    Mtd::close(fd);
    const std::vector<Mtd::Request> log = Mtd::requests();
    // With limit L and L + 1000 one-byte writes at offsets 0, 1, 2 and so on, the oldest 1000
    // entries are dropped. The first kept entry is at offset 1000 and the last at offset L + 999.
    ASSERT_EQ(log.size(), Mtd::kRequestLogLimit);
    EXPECT_EQ(log.front(), (Mtd::Request{Mtd::Request::Write, 1000, 1})) << "the oldest 1000 are gone";
    EXPECT_EQ(log.back(), (Mtd::Request{Mtd::Request::Write, writes - 1, 1}));
}
