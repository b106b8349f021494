#pragma once
// Serial ports "/dev/ttySN" through termios (raw, 8N1).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class SerialPort {
public:
    // Opens the port non-blocking at `baud`; -1 when it cannot be opened.
    // Modem-line controls that the device refuses (a pseudo-terminal) are tolerated.
    static int open(const std::string &node, uint32_t baud);
    static void close(int fd);
    // Writes all of `data` on the (non-blocking) port, waiting up to `waitMs`
    // each time its output buffer is full (signals neither end nor lengthen
    // that wait); false when the port fails or stays full.
    static bool write(int fd, const void *data, size_t size, int waitMs = 1000);
    // Waits until everything written has left the port.
    static bool drain(int fd);
    // RTS line (RS-485 direction); false when the device has no such line.
    static bool setRts(int fd, bool on);
};

} // namespace platform
