/*
 * Tests TouchSource on a test root, where the device is either a FIFO or a plain file at
 * /dev/input/event1. encode builds the raw records that read decodes into TouchRecord fields. The
 * tests show that open gives -1 when there is no device. read returns the number of whole records
 * it took, up to the count asked, and 0 when none is complete. A partial record stays pending
 * until its remaining bytes arrive, and the writer closing the FIFO is not treated as an end.
 */
#include "k48_test_root.h"
#include "platform/touch_source.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds one 16-byte record: seconds and microseconds in 4 bytes each, type and code in 2 each,
// value in 4. Each field is little-endian, and value is stored as its two's-complement bits, so -1
// becomes FF FF FF FF.
std::vector<uint8_t> encode(uint32_t sec, uint32_t usec, uint16_t type, uint16_t code, int32_t value)
{
    std::vector<uint8_t> b;
    // put appends the low `bytes` bytes of v, lowest first; for example, 0x14A in two bytes gives
    // 4A 01.
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(sec, 4);
    put(usec, 4);
    put(type, 2);
    put(code, 2);
    put(static_cast<uint32_t>(value), 4);
    return b;
}

} // namespace

TEST(TouchSource, AbsentDeviceCannotBeOpened)
{
    K48TestRoot root;
    EXPECT_EQ(platform::TouchSource::open(), -1);
}

TEST(TouchSource, RecordSplitAcrossWritesIsDeliveredWhole)
{
    K48TestRoot root;
    const std::string fifo = root.file("/dev/input/event1");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = platform::TouchSource::open();
    ASSERT_GE(fd, 0);
    // The FIFO already has its reader from TouchSource::open; a non-blocking write-only open of a
    // FIFO with no reader fails, so this order is required.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);

    std::vector<uint8_t> bytes = encode(100, 250000, 3, 0x35, 412);
    const std::vector<uint8_t> second = encode(101, 7, 1, 0x14A, -1);
    bytes.insert(bytes.end(), second.begin(), second.end());

    platform::TouchRecord records[4];
    EXPECT_EQ(platform::TouchSource::read(fd, records, 4), 0);  // nothing waiting
    // 24 bytes are the whole first record and the first 8 bytes of the second.
    ASSERT_EQ(::write(writer, bytes.data(), 24), 24);           // one and a half records
    ASSERT_EQ(platform::TouchSource::read(fd, records, 4), 1);
    EXPECT_EQ(records[0].seconds, 100u);
    EXPECT_EQ(records[0].microseconds, 250000u);
    EXPECT_EQ(records[0].type, 3);
    EXPECT_EQ(records[0].code, 0x35);
    EXPECT_EQ(records[0].value, 412);
    EXPECT_EQ(platform::TouchSource::read(fd, records, 4), 0);  // half a record stays pending
    // The remaining 8 bytes complete the second record, which read now delivers.
    ASSERT_EQ(::write(writer, bytes.data() + 24, 8), 8);
    ASSERT_EQ(platform::TouchSource::read(fd, records, 4), 1);
    EXPECT_EQ(records[0].seconds, 101u);
    EXPECT_EQ(records[0].code, 0x14A);
    EXPECT_EQ(records[0].value, -1);

    // The writer going away is not an end of the device.
    ::close(writer);
    EXPECT_EQ(platform::TouchSource::read(fd, records, 4), 0);
    platform::TouchSource::close(fd);
}

TEST(TouchSource, ReadsNoMoreThanAsked)
{
    K48TestRoot root;
    {
        // A plain file holding three records whose values are 0, 10 and 20.
        std::ofstream out(root.file("/dev/input/event1"), std::ios::binary);
        for (int i = 0; i < 3; ++i) {
            auto r = encode(static_cast<uint32_t>(i), 0, 3, 0, i * 10);
            out.write(reinterpret_cast<const char *>(r.data()), static_cast<std::streamsize>(r.size()));
        }
    }
    const int fd = platform::TouchSource::open();
    ASSERT_GE(fd, 0);
    platform::TouchRecord records[2];
    // With room for 2, read takes the first two records, then the last one, then finds nothing
    // more.
    ASSERT_EQ(platform::TouchSource::read(fd, records, 2), 2);
    EXPECT_EQ(records[1].value, 10);
    ASSERT_EQ(platform::TouchSource::read(fd, records, 2), 1);
    EXPECT_EQ(records[0].value, 20);
    EXPECT_EQ(platform::TouchSource::read(fd, records, 2), 0);
    platform::TouchSource::close(fd);
}
