#pragma once
// RS-485 control link: serial port 2 at g_BPS (115200) 8N1, its line
// direction switched by RTS around every send. One thread collects frames,
// hands receiving-card frames to the FPGA engine (the cards' answer comes
// back through passby_reply) and dispatches the rest; answers go out on the
// port, a command without answer leaves the line silent.
//
// A port that cannot be opened leaves the link without a thread; the process
// carries on.
#include "protocol/serial_link_port.h"
#include "protocol/serial_modules.h"

#include <cstdint>
#include <memory>

class Jx_uart_inout {
public:
    static constexpr int kPort = 2;
    // Link 1: receiving-card frames pass through, no answer means silence;
    // good frames and every send mark host activity (the serial port does).
    static constexpr LinkOptions kLinkOptions{message_deal::LinkSerial, true, false, false};

    // Creates the link on first call and opens port 2 at g_BPS.
    static Jx_uart_inout *pInstance();
    static Jx_uart_inout *p_uart_inout;

    // The program uses pInstance(); tests build their own (closed) link.
    Jx_uart_inout();
    ~Jx_uart_inout();
    Jx_uart_inout(const Jx_uart_inout &) = delete;
    Jx_uart_inout &operator=(const Jx_uart_inout &) = delete;

    // Opens the port and starts the receive thread: 0, also when the port
    // cannot be opened (no thread then); 255 when the thread cannot start
    // ("create uart receive_thread failed").
    uint32_t usart1_init(int port, uint32_t baud);

    // The receiving cards' answer to the link's last pass-through frame, as
    // the cards sent it (`len` 0: none came); escaped and sent by the link's
    // thread.
    void passby_reply(const uint8_t *answer, size_t len);

    // True while the receive thread runs.
    bool running() const { return link_ != nullptr; }
    // The link's port (frame counters); null while it does not run.
    SerialLinkPort *link() { return link_.get(); }

private:
    serial_modules serial_;
    int fd_ = -1;
    std::unique_ptr<SerialLinkPort> link_;
};
