#include "protocol/serial_link_port.h"

#include "core/global.h"
#include "platform/poll_wait.h"
#include "protocol/serial_modules.h"

#include <poll.h>

namespace {

// The link took a good frame or sent: the FPGA engine holds its card work off.
void markHostActivity()
{
    pc_cmd_valid = 1;
    pc_cmd_time = G_timeTicks.load();
}

// How long a port that hung up (a pseudo-terminal whose other side closed)
// is left alone before it is looked at again.
constexpr int kHangupRetryMs = 500;

} // namespace

size_t SerialLinkPort::readSize() { return size_t(g_dataLen.load()) * 1024 + 28; }

SerialLinkPort::SerialLinkPort(std::string name, const char *banner, const LinkOptions &options,
                               serial_modules &modules, int fd, size_t maxFrame)
    : LinkPortThread(std::move(name), banner, options), modules_(modules), fd_(fd), collector_(maxFrame)
{
}

SerialLinkPort::~SerialLinkPort() { stop(); }

void SerialLinkPort::frameTaken(bool good)
{
    if (good)
        markHostActivity();
}

// The serial line has one peer: the bus.
void SerialLinkPort::sendTo(const uint8_t *data, size_t len, const LinkPeer &)
{
    modules_.uart_send(fd_, data, len);
    markHostActivity();
}

void SerialLinkPort::readPort()
{
    readBuffer_.resize(readSize());
    const int n = modules_.recv_uart_data(fd_, readBuffer_.data(), readBuffer_.size());
    if (n < 0) {
        hungUp_ = true;
        return;
    }
    collector_.feed(readBuffer_.data(), size_t(n),
                    [this](const uint8_t *wire, size_t len) { takeFrame(wire, len, LinkPeer{}); });
    overlong_ = collector_.overlongDropped();
}

bool SerialLinkPort::waitAndServe(int wakeFd)
{
    pollfd p[2] = {{wakeFd, POLLIN, 0}, {fd_, POLLIN, 0}};
    // A port that hung up reports so at once on every poll: it is looked at
    // again only after a while (signals meanwhile do not start the while
    // again), so the thread does not spin.
    const int count = hungUp_ ? 1 : 2;
    const int r = platform::PollWait::poll(p, nfds_t(count), hungUp_ ? kHangupRetryMs : -1);
    if (r == 0) {
        hungUp_ = false;
        return false;
    }
    if (count == 2 && (p[1].revents & (POLLIN | POLLERR | POLLHUP)))
        readPort();
    return (p[0].revents & POLLIN) != 0;
}
