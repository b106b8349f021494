/*
 * Opens serial ports by number and speed, records each opened descriptor together with whether RTS
 * switches its line direction, and reads and sends on them. serial_init goes through ttyS_Open,
 * which checks the speed against name_arr before the device is touched, and only then adds the
 * descriptor to the map. Sending and closing act only on descriptors in that map. One mutex guards
 * the map, so opens, sends and closes from different threads see one set.
 */
#include "protocol/serial_modules.h"

#include "core/debug_switch.h"
#include "platform/line_log.h"
#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

constexpr std::array<uint32_t, 9> serial_modules::name_arr;

bool serial_modules::supported(uint32_t baud)
{
    // A linear search over the nine listed speeds, so an unlisted one such as 14400 fails.
    return std::find(name_arr.begin(), name_arr.end(), baud) != name_arr.end();
}

int serial_modules::ttyS_Open(int port, uint32_t baud)
{
    const std::string node = "/dev/ttyS" + std::to_string(port);
    if (debugOn())
        platform::LineLog::print("Serial Port = %s\n", node.c_str());
    if (!supported(baud)) {
        platform::LineLog::print("UartSetSpeed failed!, dev :%s\n", node.c_str());
        return -1;
    }
    const int fd = platform::SerialPort::open(node, baud);
    if (fd < 0) {
        platform::LineLog::print("Can't Open Serial Port %s\n", node.c_str());
        return -1;
    }
    if (debugOn())
        platform::LineLog::print("ttyS = %s,fd = %d\n", node.c_str(), fd);
    return fd;
}

int serial_modules::serial_init(int port, uint32_t baud, bool rtsDirection)
{
    const int fd = ttyS_Open(port, baud);
    if (fd < 0) {
        platform::LineLog::print("Open ttyS1 Port Faild!\n");
        return fd;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A descriptor number reused after a close overwrites the old entry, so each open descriptor
    // has one flag.
    ports_[fd] = rtsDirection;
    return fd;
}

void serial_modules::serial_close(int fd)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A descriptor that is not in the set is left untouched, so a second close of the same
        // port does nothing.
        if (!ports_.erase(fd))
            return;
    }
    platform::SerialPort::close(fd);
}

int serial_modules::recv_uart_data(int fd, uint8_t *buffer, size_t len)
{
    for (;;) {
        // EINTR retries the read; EAGAIN gives 0; end of file (n == 0) and other errors give -1,
        // which SerialLinkPort takes as a hang-up.
        const ssize_t n = ::read(fd, buffer, len);
        if (n > 0)
            return int(n);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return -1;
    }
}

int serial_modules::uart_send(int fd, const uint8_t *data, size_t len)
{
    bool rts;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = ports_.find(fd);
        if (fd <= 0 || it == ports_.end())
            return -1;
        // The flag is copied out under the lock, so the 2 ms settle, the write and the drain run
        // without holding the mutex.
        rts = it->second;
    }
    if (rts) {
        // Take the bus, let the line settle.
        platform::SerialPort::setRts(fd, false);
        std::this_thread::sleep_for(std::chrono::microseconds(2000));
    }
    const bool ok = platform::SerialPort::write(fd, data, len);
    if (rts) {
        // Give the bus back only once the last byte has left.
        platform::SerialPort::drain(fd);
        platform::SerialPort::setRts(fd, true);
    }
    return ok ? int(len) : -1;
}

std::set<int> serial_modules::ports() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<int> out;
    for (const auto &p : ports_)
        out.insert(p.first);
    return out;
}
