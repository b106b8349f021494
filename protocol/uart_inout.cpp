/*
 * Holds the process's single RS-485 link: the first pInstance call builds it and opens the port,
 * and usart1_init wraps the opened descriptor in a SerialLinkPort whose thread serves it.
 */
#include "protocol/uart_inout.h"

#include "core/global.h"
#include "platform/line_log.h"

#include <cstdio>
#include <mutex>

Jx_uart_inout *Jx_uart_inout::p_uart_inout = nullptr;

Jx_uart_inout *Jx_uart_inout::pInstance(CardForwarder *cards)
{
    static std::once_flag once;
    // Later calls return the same link, whatever `cards` they pass.
    std::call_once(once, [cards] {
        p_uart_inout = new Jx_uart_inout(cards);
        p_uart_inout->usart1_init(kPort, g_BPS.load());
    });
    return p_uart_inout;
}

Jx_uart_inout::Jx_uart_inout(CardForwarder *cards) : cards_(cards) {}

Jx_uart_inout::~Jx_uart_inout()
{
    // The port was given serial_ and fd_, so it goes before the descriptor closes.
    link_.reset();
    if (fd_ >= 0)
        serial_.serial_close(fd_);
    if (p_uart_inout == this)
        p_uart_inout = nullptr;
}

uint32_t Jx_uart_inout::usart1_init(int port, uint32_t baud)
{
    if (link_)
        return 0;
    fd_ = serial_.serial_init(port, baud, true);
    // Descriptor 0 also counts as a failed open: no thread, yet 0 is returned.
    if (fd_ < 1)
        return 0;
    LinkOptions options = kLinkOptions;
    options.cards = cards_;
    link_.reset(new SerialLinkPort("receive_thread", "Jx_uart_inout", options, serial_, fd_));
    if (!link_->start()) {
        platform::LineLog::print("create uart receive_thread failed\n");
        link_.reset();
        return 255;
    }
    return 0;
}
