// Whole transfers: a large write arrives whole, positioned transfers meet
// at their offset, end of file and bad descriptors fail.
#include "k48_test_root.h"
#include "platform/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::FdIo;

TEST(FdIo, AWriteLargerThanThePipeArrivesWhole)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // One MiB is more than a pipe holds, so writeAll must keep writing while the reader drains;
    // the i*7 pattern makes misplaced bytes show.
    std::vector<char> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    std::vector<char> got;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            got.insert(got.end(), buf, buf + n);
    });
    // The write end is closed only after writeAll returns, which gives the reader end of file and
    // lets join return.
    const bool ok = FdIo::writeAll(fds[1], data.data(), data.size());
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, data);
}

TEST(FdIo, PositionedWriteAndReadMeetAtTheOffset)
{
    K48TestRoot root;
    const std::string path = root.file("/blocks.bin");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<unsigned char> head(100, 0xAA), part{1, 2, 3, 4, 5};
    ASSERT_TRUE(FdIo::writeAll(fd, head.data(), head.size()));
    // The file holds 100 bytes of 0xAA; bytes 40 to 44 become 1..5, and byte 39 must stay 0xAA.
    ASSERT_TRUE(FdIo::pwriteAll(fd, part.data(), part.size(), 40));

    std::vector<unsigned char> back(part.size());
    EXPECT_TRUE(FdIo::preadAll(fd, back.data(), back.size(), 40));
    EXPECT_EQ(back, part);
    std::vector<unsigned char> before(1);
    EXPECT_TRUE(FdIo::preadAll(fd, before.data(), 1, 39));
    EXPECT_EQ(before[0], 0xAA);

    // Past the end: fewer bytes than asked is a failure.
    std::vector<unsigned char> tail(10);
    // Offset 95 leaves only 5 of the 10 bytes asked for.
    EXPECT_FALSE(FdIo::preadAll(fd, tail.data(), tail.size(), 95));
    ::close(fd);
}

TEST(FdIo, ABadDescriptorFailsAndNothingToMoveSucceeds)
{
    const char byte = 1;
    char in = 0;
    EXPECT_FALSE(FdIo::writeAll(-1, &byte, 1));
    EXPECT_FALSE(FdIo::pwriteAll(-1, &byte, 1, 0));
    EXPECT_FALSE(FdIo::preadAll(-1, &in, 1, 0));
    // A zero-length write reports success even on descriptor -1.
    EXPECT_TRUE(FdIo::writeAll(-1, &byte, 0));
}
