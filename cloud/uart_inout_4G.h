#pragma once
// The 4G module's serial link: serial port 1 at g_BPS (115200) 8N1. One
// thread (ModemLinkPort) collects the module's control frames, hands
// receiving-card frames to the cards it was given (their answer comes back
// to its port), dispatches the rest (0xC4 carries the 4G text commands) and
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

    // Creates the link on first call and opens port 1 at g_BPS; its
    // receiving-card frames go to `cards` (the first call's).
    static Jx_uart_inout_4G *pInstance(CardForwarder *cards);
    static std::atomic<Jx_uart_inout_4G *> p_uart_inout_4G;

    // The program uses pInstance(); tests build their own. `cards`: where
    // receiving-card frames go (none: they get no answer).
    explicit Jx_uart_inout_4G(CardForwarder *cards = nullptr);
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

    // Wakes the link's thread (after g_reconfig_4g was raised: the start-up
    // binds message_deal::reconfig_4g_wake here); nothing while it does not run.
    void wake();

    bool running() const { return link_ != nullptr; }
    // The link's port (frame counters); null while it does not run.
    ModemLinkPort *link() { return link_.get(); }

private:
    CardForwarder *cards_;
    serial_modules serial_;
    int fd_ = -1;
    std::unique_ptr<ModemLinkPort> link_;
};
