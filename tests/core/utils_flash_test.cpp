/*
 * Checks the flash and file helpers of Utils against a simulated MTD partition and a test root
 * folder. The partition tests open "/dev/mtd8" through Mtd, clear the recorded request list, call
 * non_region_erase or non_region_write, and then compare the issued requests and the bytes read
 * back through root. The file tests call writeFileAtomic, writeFileVerified and
 * removeStaleWriteTemps on paths under root. They then inspect contents, mode bits and folder
 * listings, so no temporary from a save may remain behind.
 */
#include "core/utils.h"
#include "mtd_fixture.h"
#include "platform/mtd.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Mtd;
using Req = platform::Mtd::Request;

namespace {

using UtilsFlash = MtdFixture;

// A file as a write cut short leaves it, folders made as needed.
bool plant(const K48TestRoot &root, const char *path)
{
    const QString file = QString::fromStdString(root.file(path));
    QFile f(file);
    // All seven bytes of "partial" must be written; && stops at the first failing step, so a false
    // return can leave no file or an incomplete one, and callers assert on it.
    return QDir().mkpath(QFileInfo(file).absolutePath()) && f.open(QIODevice::WriteOnly) && f.write("partial") == 7;
}

} // namespace

TEST_F(UtilsFlash, EraseIssuesOneRequestPerBlock)
{
    // Each case lists the expected requests in order; a nonzero unlock gives every block an Unlock
    // request directly before its Erase.
    struct Case {
        int start;
        int length;
        int unlock;
        std::vector<Req> requests;
    } cases[] = {
        {0, 0x60000, 0,
         {{Req::Erase, 0, 0x10000}, {Req::Erase, 0x10000, 0x10000}, {Req::Erase, 0x20000, 0x10000},
          {Req::Erase, 0x30000, 0x10000}, {Req::Erase, 0x40000, 0x10000}, {Req::Erase, 0x50000, 0x10000}}},
        {0, 1, 0, {{Req::Erase, 0, 0x10000}}},
        {0x10000, 0x10001, 1,
         {{Req::Unlock, 0x10000, 0x10000}, {Req::Erase, 0x10000, 0x10000}, {Req::Unlock, 0x20000, 0x10000},
          {Req::Erase, 0x20000, 0x10000}}},
        {0, 0, 0, {}},
    };
    int fd = Mtd::open("/dev/mtd8");
    ASSERT_GE(fd, 0);
    for (const Case &c : cases) {
        // Requests accumulate across calls, so each case starts from an empty list.
        Mtd::clearRequests();
        // Worked case: start 0x10000 with length 0x10001 ends at byte 0x20000, which falls in the
        // next 0x10000 block, so two blocks are erased. A length of 1 still erases one whole
        // block, and a length of 0 issues nothing yet returns 0.
        EXPECT_EQ(Utils::non_region_erase(fd, c.start, c.length, c.unlock), 0) << c.start << " " << c.length;
        EXPECT_EQ(Mtd::requests(), c.requests) << c.start << " " << c.length;
    }
    Mtd::close(fd);
}

TEST_F(UtilsFlash, WriteGoesInPagesThenTheRest)
{
    // Byte i holds i*13 truncated to 8 bits, a varying pattern, so a misplaced or repeated page
    // would not compare equal.
    std::vector<unsigned char> image(5000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(i * 13);
    int fd = Mtd::open("/dev/mtd8");
    ASSERT_GE(fd, 0);
    // The whole partition is erased first so that the bytes around the written range read 0xFF,
    // which the last two checks rely on.
    ASSERT_EQ(Utils::non_region_erase(fd, 0, 0x60000, 0), 0);
    Mtd::clearRequests();
    const int offset = 0x1000;
    // 5000 bytes at 0x1000 go out as two 2048-byte pages and a 904-byte rest (2048 + 2048 + 904 =
    // 5000), each request starting where the previous one ended.
    EXPECT_EQ(Utils::non_region_write(fd, image.data(), 5000, offset), 0);
    const std::vector<Req> expected = {
        {Req::Write, 0x1000, 2048}, {Req::Write, 0x1000 + 2048, 2048}, {Req::Write, 0x1000 + 4096, 904}};
    EXPECT_EQ(Mtd::requests(), expected);
    Mtd::clearRequests();
    EXPECT_EQ(Utils::non_region_write(fd, image.data(), 4096, 0x20000), 0);
    // 4096 is an exact multiple of 2048, so exactly two page writes are expected and no
    // zero-length tail request.
    EXPECT_EQ(Mtd::requests().size(), 2u) << "no empty tail write";
    Mtd::close(fd);
    const QByteArray content = root.read("/dev/mtd8");
    // The image lands exactly at offset, and the bytes just before and just after it keep the
    // erased value 0xFF.
    EXPECT_EQ(content.mid(offset, 5000), QByteArray(reinterpret_cast<const char *>(image.data()), 5000));
    EXPECT_EQ(static_cast<unsigned char>(content[offset - 1]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(content[offset + 5000]), 0xFF);
}

TEST_F(UtilsFlash, ImageThatDoesNotFitIsRefusedBeforeAnythingIsErased)
{
    int fd = Mtd::open("/dev/mtd8");
    ASSERT_GE(fd, 0);
    unsigned char logo[16] = {0x12, 0x34};
    // A small nonzero image is written first so that any erase by a refused call would change the
    // snapshot taken next.
    ASSERT_EQ(Utils::non_region_write(fd, logo, 16, 0), 0);
    const QByteArray before = root.read("/dev/mtd8");
    Mtd::clearRequests();
    std::vector<unsigned char> big(0x90000, 0);
    struct Case {
        int start;
        int length;
    } erases[] = {{0, 0x80001}, {0x10000, 0x80000}, {0x7FFFF, 2}, {-1, 10}, {0, -5}};
    // The partition is 0x80000 bytes, as the accepted full erase at the end shows, and each case
    // runs past it or is negative: 0x10000 + 0x80000 = 0x90000 and 0x7FFFF + 2 = 0x80001. Refused
    // erases return 8 even with unlock set.
    for (const Case &c : erases)
        EXPECT_EQ(Utils::non_region_erase(fd, c.start, c.length, 1), 8) << c.start << " " << c.length;
    // Refused writes return 1 instead: 0x80001 bytes is one too many, 16 bytes at 0x7FFF8 end at
    // 0x80008, and a negative offset or a null buffer is refused as well.
    EXPECT_EQ(Utils::non_region_write(fd, big.data(), 0x80001, 0), 1);
    EXPECT_EQ(Utils::non_region_write(fd, big.data(), 16, 0x7FFF8), 1);
    EXPECT_EQ(Utils::non_region_write(fd, big.data(), 16, -16), 1);
    EXPECT_EQ(Utils::non_region_write(fd, nullptr, 16, 0), 1);
    // No requests at all and an unchanged partition show that the bounds are checked before any
    // unlock, erase or write is issued.
    EXPECT_TRUE(Mtd::requests().empty());
    EXPECT_EQ(root.read("/dev/mtd8"), before);
    // The whole partition fits.
    EXPECT_EQ(Utils::non_region_erase(fd, 0, 0x80000, 0), 0);
    // 0x80000 bytes at offset 0 end exactly at the partition end, so a write that fits exactly is
    // accepted.
    EXPECT_EQ(Utils::non_region_write(fd, big.data(), 0x80000, 0), 0);
    Mtd::close(fd);
}

TEST_F(UtilsFlash, GeometryFailureIsReportedAndTheDescriptorStaysOpen)
{
    // A descriptor that is not a partition: the geometry query fails.
    const std::string path = root.file("/data/plain");
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The raw descriptor of a regular file is passed where a partition descriptor is expected.
    const int fd = f.handle();
    unsigned char byte = 0;
    // A failed geometry query gives the same codes as an out-of-range call: 8 for erase and 1 for
    // write.
    EXPECT_EQ(Utils::non_region_erase(fd, 0, 0x10000, 1), 8);
    EXPECT_EQ(Utils::non_region_write(fd, &byte, 1, 0), 1);
    EXPECT_TRUE(Mtd::requests().empty());
    struct stat st;
    // fstat succeeding proves the descriptor is still valid after both failures.
    EXPECT_EQ(fstat(fd, &st), 0) << "the caller's descriptor is left open";
    // Size 0 shows that neither call wrote to the plain file.
    EXPECT_EQ(f.size(), 0);
}

TEST_F(UtilsFlash, WriteFileAtomicWritesAndReplaces)
{
    const std::string name = "/data/configs/sample.bin";
    // A new file gets mode 0644 when no mode is given.
    EXPECT_TRUE(Utils::writeFileAtomic(name, "first", 5));
    EXPECT_EQ(root.read(name), QByteArray("first"));
    struct stat st;
    ASSERT_EQ(stat(root.file(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // The mode is changed between saves so the second save can be told apart from a fresh create
    // with the default bits.
    ASSERT_EQ(chmod(root.file(name).c_str(), 0640), 0);
    EXPECT_TRUE(Utils::writeFileAtomic(name, "second, longer", 14));
    EXPECT_EQ(root.read(name), QByteArray("second, longer"));
    ASSERT_EQ(stat(root.file(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's bits are kept";

    // A null buffer with size 0 is accepted and truncates the file to empty.
    EXPECT_TRUE(Utils::writeFileAtomic(name, nullptr, 0));
    EXPECT_EQ(root.read(name), QByteArray());

    // An explicit mode applies to a newly created file.
    EXPECT_TRUE(Utils::writeFileAtomic("/data/configs/secret", "k", 1, 0600));
    ASSERT_EQ(stat(root.file("/data/configs/secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the files themselves are left in the folder (no temporaries).
    EXPECT_EQ(QDir(QString::fromStdString(root.file("/data/configs"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({"sample.bin", "secret"}));
}

TEST_F(UtilsFlash, WriteFileAtomicFailureLeavesTheOldFile)
{
    // A missing parent folder makes the save fail, and the helper does not create the folder.
    EXPECT_FALSE(Utils::writeFileAtomic("/data/missing-folder/file", "x", 1));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root.file("/data/missing-folder"))));

    const std::string name = "/data/configs/keep";
    ASSERT_TRUE(Utils::writeFileAtomic(name, "old", 3));
    // A folder where the file should be: the rename fails, nothing changes.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("/data/configs/adir/inner"))));
    // The target is a non-empty folder, so the final replace fails and false comes back.
    EXPECT_FALSE(Utils::writeFileAtomic("/data/configs/adir", "new", 3));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(root.file("/data/configs/adir"))).isDir());
    EXPECT_FALSE(Utils::writeFileAtomic(name, nullptr, 3)) << "no data for a non-empty size";
    EXPECT_EQ(root.read(name), QByteArray("old"));
    // Files | Hidden would also list dot-named temporaries; only "keep" appears (adir is a
    // folder), so every failed save removed its temporary.
    EXPECT_EQ(QDir(QString::fromStdString(root.file("/data/configs"))).entryList(QDir::Files | QDir::Hidden), QStringList({"keep"}));
}

TEST_F(UtilsFlash, StartUpRemovesOnlyLeftoverTemporariesOfAtomicWrites)
{
    struct Case {
        const char *path;
        bool removed;
    };
    const Case cases[] = {
        // Left by a kill during a save: the target's name behind a dot, ".tmp"
        // and six letters or digits.
        {"/data/.ram_device_info.tmpA1b2C3", true},
        {"/data/configs/.tcpip.ini.tmpQwErTy", true},
        {"/data/modes/.custom_mode1.tmpzzzzzz", true},
        {"/data/modes/.MO01.json.tmp000000", true},
        {"/data/app/.zuvK48N.tmpabcdef", true},
        {"/data/edidramtable/.0002.bin.tmpQ1w2E3", true},
        {"/data/rcvrecovery/.JXFR.tmpABCDEF", true},
        {"/data/smartmapping/.JXFX.tmpABCDEF", true},
        {"/etc/network/.interfaces.tmp9x9x9x", true},
        // Not of that pattern.
        {"/data/ram_device_info", false},
        {"/data/.ram_device_info.tmp", false},
        {"/data/.ram_device_info.tmpABCDE", false},
        {"/data/.ram_device_info.tmpABCDEFG", false},
        {"/data/.ram_device_info.tmpAB-DEF", false},
        {"/data/ram_device_info.tmpABCDEF", false},
        {"/data/..tmpABCDEF", false},
        {"/data/configs/.tcpip.ini.bakABCDEF", false},
        // Of the pattern, but outside the folders the system replaces files in.
        {"/var/log/.commands.log.tmpABCDEF", false},
        {"/mnt/usb1/.update.tmpABCDEF", false},
        {"/data/configs/sub/.deep.tmpABCDEF", false},
        {"/sim/.state.txt.tmpABCDEF", false},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(plant(root, c.path)) << c.path;
    // A folder and a link with the pattern's name are not files of ours.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("/data/.folder.tmpABCDEF"))));
    const std::string target = root.file("/var/log/kept");
    ASSERT_TRUE(QFile(QString::fromStdString(target)).open(QIODevice::WriteOnly));
    // The link points to a real file outside the swept folders, and both the link and its target
    // must survive the sweep.
    ASSERT_EQ(symlink(target.c_str(), root.file("/data/.link.tmpABCDEF").c_str()), 0);

    // removeStaleWriteTemps returns how many files it deleted, so the expected value is the number
    // of cases marked removed: nine here.
    int expected = 0;
    for (const Case &c : cases)
        expected += c.removed ? 1 : 0;
    EXPECT_EQ(Utils::removeStaleWriteTemps(), expected);
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(root.file(c.path))), !c.removed) << c.path;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(root.file("/data/.folder.tmpABCDEF"))).isDir());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(root.file("/data/.link.tmpABCDEF"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(target)));
    // A second start finds nothing more to remove.
    EXPECT_EQ(Utils::removeStaleWriteTemps(), 0);
}

TEST_F(UtilsFlash, AnOwnerRemovesTheLeftoversOfItsOwnFileOnly)
{
    struct Case {
        const char *path;
        bool removed;
    };
    // The owner of "/etc/rtl_hostapd_2G.conf" cleans up beside that file.
    const Case cases[] = {
        {"/etc/.rtl_hostapd_2G.conf.tmpA1b2C3", true},
        {"/etc/rtl_hostapd_2G.conf.lock", true},
        {"/etc/rtl_hostapd_2G.conf", false},
        {"/etc/.rtl_hostapd_2G.conf.tmpA1b2C", false},
        {"/etc/.rtl_hostapd_2G.conf.tmpA1b2C3x", false},
        {"/etc/.rtl_hostapd_2G.conf.tmpA1-2C3", false},
        {"/etc/.rtl_hostapd_2G.confx.tmpA1b2C3", false},
        {"/etc/.xrtl_hostapd_2G.conf.tmpA1b2C3", false},
        {"/etc/rtl_hostapd_2G.conf.tmpA1b2C3", false},
        {"/etc/.udhcpd.conf.tmpA1b2C3", false},
        {"/etc/udhcpd.conf.lock", false},
        {"/etc/rtl_hostapd_2G.conf.lockx", false},
        {"/etc/sub/.rtl_hostapd_2G.conf.tmpA1b2C3", false},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(plant(root, c.path)) << c.path;
    // A folder named in the temporary pattern beside the owned file is never deleted.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("/etc/.rtl_hostapd_2G.conf.tmpFOLDER"))));

    // Given an owned file, only its dot temporary and the exact "<name>.lock" beside it go, which
    // is two of the cases. The six-character suffix, the exact name match and the same-folder rule
    // still apply.
    EXPECT_EQ(Utils::removeStaleWriteTemps("/etc/rtl_hostapd_2G.conf"), 2);
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(root.file(c.path))), !c.removed) << c.path;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(root.file("/etc/.rtl_hostapd_2G.conf.tmpFOLDER"))).isDir());
    // A repeat call finds nothing, so the count covers only files deleted in that call.
    EXPECT_EQ(Utils::removeStaleWriteTemps("/etc/rtl_hostapd_2G.conf"), 0);
    // What a kill during an atomic write of the file leaves is found again.
    ASSERT_TRUE(Utils::writeFileAtomic("/etc/rtl_hostapd_2G.conf", "ssid=a\n", 7));
    // This simulates an interrupted save left after a completed one; the cleanup must delete it
    // without touching the saved file.
    QFile left(QString::fromStdString(root.file("/etc/.rtl_hostapd_2G.conf.tmpZz9Zz9")));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    EXPECT_EQ(Utils::removeStaleWriteTemps("/etc/rtl_hostapd_2G.conf"), 1);
    EXPECT_EQ(root.read("/etc/rtl_hostapd_2G.conf"), QByteArray("ssid=a\n"));
    // Paths with nothing after the last slash delete nothing and return 0.
    EXPECT_EQ(Utils::removeStaleWriteTemps("/"), 0);
    EXPECT_EQ(Utils::removeStaleWriteTemps("/etc/"), 0);
}

TEST_F(UtilsFlash, WriteFileVerifiedStoresWholeFilesAndKeepsTheOldOneOnFailure)
{
    const std::string name = "/data/smartmapping/scan.jxfile";
    QByteArray big(5000, '\0');
    // Byte i holds i*31 truncated to 8 bits, so a truncated or shifted write would not compare
    // equal.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31);
    EXPECT_TRUE(Utils::writeFileVerified(name, big.constData(), size_t(big.size())));
    EXPECT_EQ(root.read(name), big);
    // A shorter save must replace the file whole, with no tail of the 5000-byte content left
    // behind.
    EXPECT_TRUE(Utils::writeFileVerified(name, "short", 5));
    EXPECT_EQ(root.read(name), QByteArray("short"));
    // A folder where the file should be: refused, the folder and the old files stay.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("/data/smartmapping/adir"))));
    EXPECT_FALSE(Utils::writeFileVerified("/data/smartmapping/adir", "new", 3));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(root.file("/data/smartmapping/adir"))).isDir());
    EXPECT_EQ(root.read(name), QByteArray("short"));
    // Only scan.jxfile is listed, so the refused save left no hidden temporary behind.
    EXPECT_EQ(QDir(QString::fromStdString(root.file("/data/smartmapping"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({"scan.jxfile"}));
}
