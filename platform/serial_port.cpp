// Serial ports through termios, shared by both builds: on the host the node is
// whatever stands at the mapped path (a test links a pseudo-terminal there).
#include "platform/serial_port.h"

#include "platform/paths.h"
#include "platform/poll_wait.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Looks up the termios constant for `baud` among the twelve listed rates; any other rate, such as
// 14400, returns false and leaves `speed` unset.
bool speedFor(uint32_t baud, speed_t &speed)
{
    static const struct { uint32_t baud; speed_t speed; } table[] = {
        {300, B300},       {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto &e : table) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

// Puts the port in raw mode with 8 data bits, no parity, one stop bit and no hardware or software
// flow control; CLOCAL ignores the modem lines and CREAD lets it receive.
bool makeRaw8N1(int fd, speed_t speed)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF | IXANY | ICRNL);
    tio.c_cc[VTIME] = 1;
    tio.c_cc[VMIN] = 1;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
        return false;
    // Discards bytes queued under the old settings before the new ones take effect.
    tcflush(fd, TCIOFLUSH);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

int SerialPort::open(const std::string &node, uint32_t baud)
{
    speed_t speed;
    // The rate is checked before the node is opened, so an unsupported rate never touches the
    // device.
    if (!speedFor(baud, speed)) {
        std::fprintf(stderr, "UartSetSpeed failed!, dev :%s\n", node.c_str());
        return -1;
    }
    const std::string path = Paths::map(node);
    // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK makes
    // full-buffer writes return EAGAIN, which write() handles.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A path that is not a terminal is refused before any termios call.
    if (!isatty(fd)) {
        ::close(fd);
        return -1;
    }
    setRts(fd, true);  // a pseudo-terminal refuses modem lines: tolerated
    if (!makeRaw8N1(fd, speed)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SerialPort::close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool SerialPort::write(int fd, const void *data, size_t size, int waitMs)
{
    if (fd < 0)
        return false;
    const auto *p = static_cast<const unsigned char *>(data);
    // A partial write moves `p` on and loops until every byte has gone.
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The port's output buffer is full: wait for room, not for ever
            // (a signal meanwhile does not end the wait).
            pollfd out{fd, POLLOUT, 0};
            // The wait restarts at `waitMs` on each full buffer, so several stalls can add up to
            // more than `waitMs` in all.
            if (PollWait::poll(&out, 1, waitMs) > 0 && !(out.revents & (POLLERR | POLLHUP | POLLNVAL)))
                continue;
        }
        // Reached on a zero-byte write, any other error, a timed-out wait or a hang-up.
        return false;
    }
    return true;
}

bool SerialPort::drain(int fd)
{
    if (fd < 0)
        return false;
    int r;
    do {
        r = tcdrain(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool SerialPort::setRts(int fd, bool on)
{
    // Read-modify-write, so only RTS changes and the other modem bits keep their state.
    int bits = 0;
    if (fd < 0 || ioctl(fd, TIOCMGET, &bits) != 0)
        return false;
    if (on)
        bits |= TIOCM_RTS;
    else
        bits &= ~TIOCM_RTS;
    return ioctl(fd, TIOCMSET, &bits) == 0;
}

} // namespace platform
