#pragma once
// The 4G module's serial link: serial port 1 at g_BPS (115200) 8N1. One
// thread (ModemLinkPort) collects the module's control frames, hands
// receiving-card frames to the FPGA engine (their answer comes back through
// passby_reply), dispatches the rest (0xC4 carries the 4G text commands) and
// writes the replies back; it sends the reconfiguration frame when new cloud
// settings arrive.
//
// A port that cannot be opened leaves the link without a thread; the process
// carries on.
#include "cloud/modem_link_port.h"
#include "protocol/serial_modules.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Jx_uart_inout_4G {
public:
    static constexpr int kPort = 1;

    // Creates the link on first call and opens port 1 at g_BPS.
    static Jx_uart_inout_4G *pInstance();
    static std::atomic<Jx_uart_inout_4G *> p_uart_inout_4G;
    // Wakes the link of p_uart_inout_4G (after g_reconfig_4g was raised).
    static void wakeCurrent();

    // The program uses pInstance(); tests build their own.
    Jx_uart_inout_4G();
    ~Jx_uart_inout_4G();
    Jx_uart_inout_4G(const Jx_uart_inout_4G &) = delete;
    Jx_uart_inout_4G &operator=(const Jx_uart_inout_4G &) = delete;

    // Opens the port and starts the receive thread: 0, also when the port
    // cannot be opened (no thread then); 255 when the thread cannot start
    // ("create uart receive_thread failed").
    uint32_t usart1_init(int port, uint32_t baud);

    // The reconfiguration frame, written to the port as it is (no escaping):
    // a register write from 0xF100 to 0xF010 with its check byte. Returns 16.
    static uint32_t init_cmd_reg_4g(uint8_t *out);

    // The receiving cards' answer to the link's last pass-through frame, as
    // the cards sent it (`len` 0: none came); escaped and sent by the link's
    // thread.
    void passby_reply(const uint8_t *answer, size_t len);

    bool running() const { return link_ != nullptr; }
    // The link's port (frame counters); null while it does not run.
    ModemLinkPort *link() { return link_.get(); }

private:
    serial_modules serial_;
    int fd_ = -1;
    std::unique_ptr<ModemLinkPort> link_;
};
