/*
 * Builds the single 4G serial link. pInstance() creates it once, publishes it in p_uart_inout_4G
 * and opens the port, which starts a ModemLinkPort thread on the open descriptor. The object owns
 * both the descriptor and the thread's port, and the destructor releases the port before it closes
 * the descriptor.
 */
#include "cloud/uart_inout_4G.h"

#include "core/global.h"
#include "platform/line_log.h"

#include <cstdio>
#include <cstring>
#include <mutex>

std::atomic<Jx_uart_inout_4G *> Jx_uart_inout_4G::p_uart_inout_4G{nullptr};

Jx_uart_inout_4G *Jx_uart_inout_4G::pInstance(CardForwarder *cards)
{
    static std::once_flag once;
    // Only the first call's `cards` is kept; later calls return the same link whatever they pass.
    std::call_once(once, [cards] {
        auto *link = new Jx_uart_inout_4G(cards);
        // The pointer is published before the port is opened, so it is set even when opening
        // fails.
        p_uart_inout_4G = link;
        link->usart1_init(kPort, g_BPS.load());
    });
    return p_uart_inout_4G.load();
}

Jx_uart_inout_4G::Jx_uart_inout_4G(CardForwarder *cards) : cards_(cards) {}

Jx_uart_inout_4G::~Jx_uart_inout_4G()
{
    Jx_uart_inout_4G *self = this;
    // The global is cleared only if it still points at this object, so a separately built instance
    // leaves it alone.
    p_uart_inout_4G.compare_exchange_strong(self, nullptr);
    link_.reset();
    if (fd_ >= 0)
        serial_.serial_close(fd_);
}

uint32_t Jx_uart_inout_4G::usart1_init(int port, uint32_t baud)
{
    if (link_)
        return 0;
    // The module's line needs no direction switching.
    fd_ = serial_.serial_init(port, baud, false);
    if (fd_ < 1)
        return 0;
    link_.reset(new ModemLinkPort(serial_, fd_, cards_));
    if (!link_->start()) {
        platform::LineLog::print("create uart receive_thread failed\n");
        link_.reset();
        return 255;
    }
    return 0;
}

void Jx_uart_inout_4G::wake()
{
    if (link_)
        link_->wake();
}

uint32_t Jx_uart_inout_4G::init_cmd_reg_4g(uint8_t *out)
{
    static const uint8_t kFrame[16] = {0xA5, 0x10, 0xF0, 0x00, 0xF1, 0x10, 0xCC, 0x01,
                                       0x00, 0x00, 0xA0, 0x01, 0x01, 0x01, 0x6D, 0x5A};
    std::memcpy(out, kFrame, sizeof kFrame);
    return sizeof kFrame;
}
