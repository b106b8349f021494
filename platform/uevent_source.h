#pragma once
// Kernel uevents. Board: a netlink socket that accepts kernel messages only.
// Host: lines written to the FIFO <root>/sim/uevent; each line is one message,
// its blank-separated words becoming the message's NUL-separated fields
// ("add@/devices/.../sda/sda1 ACTION=add SUBSYSTEM=block").
#include <string>
#include <vector>

namespace platform {

class UeventSource {
public:
    // -1 on failure; the descriptor can be polled for input.
    static int open();
    // Waits up to `timeoutMs` for one message; false when none came.
    // `fields` gets the message's fields, the first being "action@devpath".
    static bool read(int fd, std::vector<std::string> &fields, int timeoutMs);
    static void close(int fd);
};

} // namespace platform
