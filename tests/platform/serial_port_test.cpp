#include "k48_test_root.h"
#include "platform/serial_port.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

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
