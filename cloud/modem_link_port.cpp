#include "cloud/modem_link_port.h"

#include "cloud/uart_inout_4G.h"

ModemLinkPort::ModemLinkPort(serial_modules &modules, int fd, CardForwarder *cards)
    : SerialLinkPort("receive_thread_4G", "Jx_uart_inout_4G", {message_deal::Link4G, true, false, false, cards}, modules,
                     fd, MAX_FRAME)
{
}

ModemLinkPort::~ModemLinkPort() { stop(); }

bool ModemLinkPort::waitAndServe(int wakeFd)
{
    // A raise from before the wait, then what the wait brought.
    sendReconfiguration();
    const bool woken = SerialLinkPort::waitAndServe(wakeFd);
    sendReconfiguration();
    return woken;
}

void ModemLinkPort::frameTaken(bool good)
{
    SerialLinkPort::frameTaken(good);
    // The module itself just stored the new settings: it needs no telling.
    if (const uint32_t raise = channel().dispatcher().reconfig_4g_raised())
        message_deal::clear_reconfig_4g(raise);
}

void ModemLinkPort::sendReconfiguration()
{
    if (!message_deal::take_reconfig_4g())
        return;
    uint8_t frame[16];
    const uint32_t n = Jx_uart_inout_4G::init_cmd_reg_4g(frame);
    sendTo(frame, n, LinkPeer{});
    ++reconfigurations_;
}
