/*
 * Relays control-link frames to the FPGA engine's pass-through and routes the engine's answers
 * back through one port slot per link id, kept under mutex_.
 */
#include "protocol/fpga_card_forwarder.h"

#include "fpga/fpga_manage.h"
#include "protocol/link_port_thread.h"

FpgaCardForwarder::FpgaCardForwarder(fpga_manage &engine) : engine_(engine) {}

void FpgaCardForwarder::attach(uint32_t link, LinkPortThread &port)
{
    if (link >= kLinks)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    ports_[link] = &port;
}

void FpgaCardForwarder::detach(uint32_t link, LinkPortThread &port)
{
    if (link >= kLinks)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the port still holding the slot clears it, so an older port's detach never drops a
    // newer attach for that link.
    if (ports_[link] == &port)
        ports_[link] = nullptr;
}

bool FpgaCardForwarder::forward(uint32_t link, const uint8_t *frame, uint32_t length)
{
    return engine_.pass_through(uint8_t(link), frame, length);
}

void FpgaCardForwarder::withdraw(uint32_t link)
{
    engine_.pass_through_withdraw(uint8_t(link));
}

void FpgaCardForwarder::answer(uint8_t link, const uint8_t *answer, uint32_t length)
{
    if (link >= kLinks)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (LinkPortThread *port = ports_[link])
        port->passby_answer(answer, length);
}
