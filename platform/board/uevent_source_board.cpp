// Board uevents: a netlink socket on the kernel's uevent group. Only messages
// whose sender is the kernel (port id 0) are accepted.
#include "platform/uevent_source.h"

#include <chrono>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// A datagram larger than this arrives with MSG_TRUNC and is skipped by read.
constexpr size_t kBufferSize = 64 * 1024;

// Splits on NUL bytes and treats the end of data as one more separator, skipping empty fields.
// Example: "add@/x\0ACTION=add\0" (18 bytes) gives "add@/x" and "ACTION=add".
void split(const char *data, size_t length, std::vector<std::string> &fields)
{
    fields.clear();
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || data[i] == '\0') {
            if (i > start)
                fields.emplace_back(data + start, i - start);
            start = i + 1;
        }
    }
}

} // namespace

int UeventSource::open()
{
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return -1;
    sockaddr_nl address;
    std::memset(&address, 0, sizeof address);
    address.nl_family = AF_NETLINK;
    address.nl_pid = 0;  // let the kernel choose a free port id
    // Group 1 is the kernel's uevent multicast group.
    address.nl_groups = 1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits up to timeoutMs for one message from the kernel; messages from other senders, truncated
// ones and ones with no fields are skipped, and the wait goes on with whatever remains before the
// deadline. A negative time-out polls once without waiting.
bool UeventSource::read(int fd, std::vector<std::string> &fields, int timeoutMs)
{
    if (fd < 0)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        // The time-out is recomputed from the deadline on each pass, so skipped messages never
        // stretch the total wait.
        const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        sockaddr_nl sender;
        std::memset(&sender, 0, sizeof sender);
        iovec io{buffer.data(), buffer.size()};
        msghdr msg;
        std::memset(&msg, 0, sizeof msg);
        msg.msg_name = &sender;
        msg.msg_namelen = sizeof sender;
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        // MSG_DONTWAIT keeps a datagram that is already gone from blocking; a failed receive just
        // falls through to the deadline check.
        const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
        if (n > 0 && msg.msg_namelen == sizeof sender && sender.nl_family == AF_NETLINK && sender.nl_pid == 0 &&
            !(msg.msg_flags & MSG_TRUNC)) {
            split(buffer.data(), static_cast<size_t>(n), fields);
            if (!fields.empty())
                return true;
        }
        // With a zero time-out, one rejected message ends the call with false.
        if (Clock::now() >= deadline)
            return false;
    }
}

void UeventSource::close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace platform
