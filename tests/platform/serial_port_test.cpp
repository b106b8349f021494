#include "frame_writer_thread.h"
#include "k48_test_root.h"
#include "platform/serial_port.h"
#include "pty_pair.h"
#include "signal_storm.h"
#include "wait_until.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class Pty {
public:
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = ptsname(master);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    int master = -1;
    std::string slave;
};

} // namespace

TEST(SerialPort, OpensAPseudoTerminalLinkedUnderTheRoot)
{
    K48TestRoot root;
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(symlink(pty.slave.c_str(), root.file("/dev/ttyS2").c_str()), 0);

    const int fd = platform::SerialPort::open("/dev/ttyS2", 115200);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(tio.c_cflag & PARENB);
    EXPECT_FALSE(tio.c_lflag & ICANON);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);

    // Raw bytes pass both ways unchanged (no CR/LF mapping, no echo).
    const unsigned char frame[] = {0xA5, 0x0D, 0x0A, 0x11, 0x5A};
    ASSERT_EQ(::write(pty.master, frame, sizeof frame), (ssize_t)sizeof frame);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    unsigned char got[16] = {};
    ASSERT_EQ(::read(fd, got, sizeof got), (ssize_t)sizeof frame);
    EXPECT_EQ(0, memcmp(got, frame, sizeof frame));

    ASSERT_EQ(::write(fd, frame, sizeof frame), (ssize_t)sizeof frame);
    pollfd m{pty.master, POLLIN, 0};
    ASSERT_EQ(poll(&m, 1, 2000), 1);
    ASSERT_EQ(::read(pty.master, got, sizeof got), (ssize_t)sizeof frame);
    EXPECT_EQ(0, memcmp(got, frame, sizeof frame));

    platform::SerialPort::setRts(fd, false);  // refused by a pty: must not fail the port
    platform::SerialPort::close(fd);
}

TEST(SerialPort, RefusesWhatIsNoPort)
{
    K48TestRoot root;
    EXPECT_EQ(platform::SerialPort::open("/dev/ttyS1", 115200), -1);  // absent
    std::ofstream(root.file("/dev/ttyS1")) << "x";
    EXPECT_EQ(platform::SerialPort::open("/dev/ttyS1", 115200), -1);  // not a terminal
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(symlink(pty.slave.c_str(), root.file("/dev/ttyS2").c_str()), 0);
    EXPECT_EQ(platform::SerialPort::open("/dev/ttyS2", 12345), -1);  // no such speed
    EXPECT_FALSE(platform::SerialPort::setRts(-1, true));
}

namespace {

// The port opened on a pseudo-terminal linked as ttyS2; the test is the
// other end of the line and reads it only when it says so.
class SerialPortLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.linkAs(root.file("/dev/ttyS2")));
        port = platform::SerialPort::open("/dev/ttyS2", 115200);
        ASSERT_GE(port, 0);
    }
    void TearDown() override { platform::SerialPort::close(port); }

    // False once the line holds all it can: a write would have to wait.
    bool lineHasRoom() const
    {
        pollfd p{port, POLLOUT, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    // Takes what the line holds, at most `most` bytes, waiting up to `waitMs`
    // for the first.
    std::vector<uint8_t> take(size_t most, int waitMs)
    {
        std::vector<uint8_t> out(most);
        pollfd p{line.master(), POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return {};
        const ssize_t n = ::read(line.master(), out.data(), out.size());
        out.resize(n > 0 ? size_t(n) : 0);
        return out;
    }

    K48TestRoot root;
    PtyPair line;
    int port = -1;
};

// Sends a frame on the port, waiting up to `waitMs` for room each time.
FrameWriterThread::Send serialLineSend(int port, int waitMs)
{
    return [port, waitMs](const FrameWriterThread::Frame &f) {
        return platform::SerialPort::write(port, f.data(), f.size(), waitMs);
    };
}

TEST_F(SerialPortLineTest, FramesGoOutWholeWhileSignalsInterruptTheWaitsForRoom)
{
    // Frames of 1 KiB: several times what fills the line.
    FrameWriterThread writer(FrameWriterThread::numbered(256, 1024), serialLineSend(port, testtime::scaledMs(5000)));
    ASSERT_GT(writer.tid(), 0);
    SignalStorm storm(::getpid(), writer.tid());
    // Nobody reads until the line is full; then the other end takes it a
    // little at a time, so the writer waits for room again and again while
    // the signals come.
    const bool filled = waitUntil([&] { return !lineHasRoom() || writer.done(); }, 10000, 1);
    const std::vector<uint8_t> expected = writer.stream();
    const std::vector<uint8_t> got = writer.readSlowly(line.master(), expected.size());
    storm.stop();
    writer.join();
    EXPECT_TRUE(filled) << "the line never filled";
    EXPECT_GT(storm.taken(), 0u);
    EXPECT_EQ(writer.firstFailed(), -1) << "a write gave up after " << storm.taken() << " signals";
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the frames arrived changed";
}

TEST_F(SerialPortLineTest, AWriteThatFindsNoRoomGivesUpAfterItsWaitEvenWhileSignalsArrive)
{
    // Four times what the line holds, and nobody ever reads it.
    constexpr int kWaitMs = 300;
    for (const bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "signals arrive" : "quiet");
        FrameWriterThread writer(FrameWriterThread::numbered(1, 256 * 1024), serialLineSend(port, kWaitMs));
        ASSERT_GT(writer.tid(), 0);
        std::unique_ptr<SignalStorm> storm;
        if (signalled)
            storm.reset(new SignalStorm(::getpid(), writer.tid()));
        const bool ended = waitUntil([&] { return writer.done(); }, 10000 + kWaitMs);
        if (storm)
            storm->stop();
        // A write that never gives up is let go by reading the line.
        const auto end = testtime::Limit(10000).deadline();
        while (!writer.done() && std::chrono::steady_clock::now() < end)
            take(65536, 10);
        writer.join();
        ASSERT_TRUE(ended) << "the write never gave up";
        EXPECT_EQ(writer.firstFailed(), 0);
        EXPECT_GE(writer.spentMs(), kWaitMs);
        if (storm) {
            EXPECT_GT(storm->taken(), 0u);
        }
    }
}

} // namespace
