/*
 * Tests UeventSource against a FIFO at /sim/uevent under the test root, which open creates. The
 * fixture opens the reader first and then a non-blocking writer, and send pushes text through the
 * writer. The tests show that read waits up to its time-out for one newline-ended line. That line
 * comes back as space-separated fields, blank lines are skipped, and a line without its newline is
 * held back. Closing the writer does not end the wait early, and a plain file at the FIFO's path
 * makes open fail.
 */
#include "k48_test_root.h"
#include "platform/uevent_source.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class UeventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must come first, because open creates the FIFO and the writer's non-blocking open
        // needs a reader already present.
        fd_ = platform::UeventSource::open();
        ASSERT_GE(fd_, 0);
        writer_ = ::open(root_.file("/sim/uevent").c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer_, 0);
    }
    void TearDown() override
    {
        // writer_ is -1 when a test has already closed the writer itself, so it is not closed
        // twice.
        if (writer_ >= 0)
            ::close(writer_);
        platform::UeventSource::close(fd_);
    }
    void send(const std::string &text) { ASSERT_EQ(::write(writer_, text.data(), text.size()), (ssize_t)text.size()); }

    K48TestRoot root_;
    int fd_ = -1;
    int writer_ = -1;
};

} // namespace

TEST_F(UeventTest, OpenMakesTheFifo)
{
    struct stat st{};
    ASSERT_EQ(::stat(root_.file("/sim/uevent").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(UeventTest, EachLineIsOneMessage)
{
    // The first line splits into three fields; the empty line between the two messages is not
    // returned as a message of its own.
    send("add@/devices/usb1/1-1/host0/block/sda/sda1 ACTION=add SUBSYSTEM=block\n\n"
         "remove@/devices/usb1/1-1/host0/block/sda ACTION=remove\n");
    std::vector<std::string> fields;
    ASSERT_TRUE(platform::UeventSource::read(fd_, fields, 1000));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], "add@/devices/usb1/1-1/host0/block/sda/sda1");
    EXPECT_EQ(fields[1], "ACTION=add");
    EXPECT_EQ(fields[2], "SUBSYSTEM=block");
    ASSERT_TRUE(platform::UeventSource::read(fd_, fields, 1000));  // the blank line is skipped
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], "remove@/devices/usb1/1-1/host0/block/sda");
}

TEST_F(UeventTest, TimesOutWhenNothingComes)
{
    std::vector<std::string> fields{"stale"};
    auto msOfRead = [&](int timeoutMs) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(platform::UeventSource::read(fd_, fields, timeoutMs));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    const auto ms = msOfRead(150);
    // Each lower bound allows 10 ms of slack against the requested time-out.
    EXPECT_GE(ms, 140);
    // The wait follows the time-out it is given: against a longer one
    // measured here, on the same machine, it ends sooner.
    const auto longer = msOfRead(600);
    EXPECT_GE(longer, 590);
    EXPECT_LT(ms, longer);
}

TEST_F(UeventTest, PartialLineWaitsForItsEnd)
{
    std::vector<std::string> fields;
    send("add@/devices/x");
    // Without its newline the text is no message, so the 50 ms wait ends with false.
    EXPECT_FALSE(platform::UeventSource::read(fd_, fields, 50));
    send(" ACTION=add\n");
    ASSERT_TRUE(platform::UeventSource::read(fd_, fields, 1000));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], "add@/devices/x");
    EXPECT_EQ(fields[1], "ACTION=add");
}

TEST_F(UeventTest, WriterGoingAwayIsNotEndOfFile)
{
    ::close(writer_);
    writer_ = -1;
    std::vector<std::string> fields;
    const auto start = std::chrono::steady_clock::now();
    // With no writer left, read still waits out its time-out instead of returning at once.
    EXPECT_FALSE(platform::UeventSource::read(fd_, fields, 100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
}

TEST(Uevent, PlainFileInPlaceOfTheFifoIsRefused)
{
    K48TestRoot root;
    // A regular file in place of the FIFO makes open return -1.
    std::ofstream(root.file("/sim/uevent")) << "add@/x\n";
    EXPECT_EQ(platform::UeventSource::open(), -1);
}
