#pragma once
// The serial port layer of the control links: opens "/dev/ttyS<n>" at one of
// the nine speeds the links use (8N1, raw), keeps the set of ports it opened,
// reads what a port has, and sends a frame. A port opened for a half-duplex
// bus (RS-485) switches its line direction with RTS around every send: RTS
// low, 2 ms for the line to settle, the write, the wait until the bytes have
// left, RTS high. Ports that refuse the modem lines (a pseudo-terminal on
// the host) still send.
//
// One object per link; the links share nothing through it. The destructor
// forgets the ports, it does not close them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

class serial_modules {
public:
    // The supported speeds, searched in this order.
    static constexpr std::array<uint32_t, 9> name_arr = {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300};
    static bool supported(uint32_t baud);

    serial_modules() = default;
    serial_modules(const serial_modules &) = delete;
    serial_modules &operator=(const serial_modules &) = delete;

    // Opens serial port `port` at `baud`; the descriptor (it joins the set),
    // or -1 ("Open ttyS1 Port Faild!"). `rtsDirection`: the port is a
    // half-duplex bus whose direction RTS switches.
    int serial_init(int port, uint32_t baud, bool rtsDirection);
    // Opens and configures the port: the descriptor or -1.
    static int ttyS_Open(int port, uint32_t baud);
    // Forgets and closes a port of the set.
    void serial_close(int fd);

    // Reads up to `len` bytes the port has (it does not wait): the count,
    // 0 when nothing is there, -1 when the port failed or is gone.
    int recv_uart_data(int fd, uint8_t *buffer, size_t len);
    // Sends `len` bytes on a port of the set; the count, or -1 when the port
    // is not open or the write failed.
    int uart_send(int fd, const uint8_t *data, size_t len);

    std::set<int> ports() const;

private:
    mutable std::mutex mutex_;
    std::map<int, bool> ports_; // descriptor -> RTS switches the direction
};
