#pragma once
// RS-485 control link: serial port 2 at g_BPS (115200) 8N1, its line
// direction switched by RTS around every send. One thread collects frames,
// hands receiving-card frames to the cards it was given (the cards' answer
// comes back to its port) and dispatches the rest; answers go out on the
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

    // Creates the link on first call and opens port 2 at g_BPS; its
    // receiving-card frames go to `cards` (the first call's).
    static Jx_uart_inout *pInstance(CardForwarder *cards);
    static Jx_uart_inout *p_uart_inout;

    // The program uses pInstance(); tests build their own (closed) link.
    // `cards`: where receiving-card frames go (none: they get no answer).
    explicit Jx_uart_inout(CardForwarder *cards = nullptr);
    ~Jx_uart_inout();
    Jx_uart_inout(const Jx_uart_inout &) = delete;
    Jx_uart_inout &operator=(const Jx_uart_inout &) = delete;

    // Opens the port and starts the receive thread: 0, also when the port
    // cannot be opened (no thread then); 255 when the thread cannot start
    // ("create uart receive_thread failed").
    uint32_t usart1_init(int port, uint32_t baud);

    // True while the receive thread runs.
    bool running() const { return link_ != nullptr; }
    // The link's port (frame counters); null while it does not run.
    SerialLinkPort *link() { return link_.get(); }

private:
    CardForwarder *cards_;
    serial_modules serial_;
    int fd_ = -1;
    std::unique_ptr<SerialLinkPort> link_;
};
