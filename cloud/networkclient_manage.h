#pragma once
// The cloud client link: keeps the system logged in to the cloud service as a
// TCP client. One thread connects to the server in the cloud record
// (g_4G_property: address bytes 68..71, port 126..127; port 0 = no server),
// sends the login frame, joins received chunks into frames, hands each to the
// cloud command handler and sends its answer, re-sends the login frame after
// more than 2000 ticks without a login or a handled frame, reconnects when the
// server drops the link or g_rconfig_device_zavodezav asks for it, and stays
// off the link while the 4G module reports itself online (g_4G_RAM byte 0
// 0xAA, byte 56 not 0; checked again every 2001 ticks). A failed connection
// attempt is followed by the next one 100 ticks later.
//
// While connected the thread waits in the receive poll (at most 3 s, or to
// the keep-alive); otherwise it sleeps to its next due tick. wake() cuts
// either wait short.
#include "cloud/cloud_frame_joiner.h"
#include "cloud/message_deal_cloud_4g.h"
#include "cloud/protocol_phy_cloud_4g.h"
#include "protocol/tcpclinet.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class networkclient_Manage {
public:
    static constexpr uint8_t LINK_DUE = 0;
    static constexpr uint8_t LINK_WAITING = 0x50; // 'P'
    static constexpr uint32_t KEEPALIVE_TICKS = 2000; // a login is due after more than this
    static constexpr uint32_t RETRY_TICKS = 100;      // between failed connection attempts
    static constexpr int RECEIVE_WAIT_MS = 3000;

    // The control links reach the link through CloudHooks, which the
    // start-up binds to the object pInstance() made: its connected state and
    // wake().
    static networkclient_Manage *pInstance();
    // Atomic: the simulated board's state dump reads it from its own thread.
    static std::atomic<networkclient_Manage *> p_networkclient_Manage;

    // The program uses pInstance(); tests make their own object (it becomes
    // p_networkclient_Manage while it lives) and run passes by hand.
    networkclient_Manage();
    ~networkclient_Manage();
    networkclient_Manage(const networkclient_Manage &) = delete;
    networkclient_Manage &operator=(const networkclient_Manage &) = delete;

    // Starts the link thread: 0, or 255 when it cannot be created.
    int initialize();
    static void *acceptThread(void *object);
    // One pass of the link. `waitMs` bounds the receive wait (connected) or
    // the sleep (not connected); the thread passes the time to its next due step.
    void acceptPass(int waitMs);
    // Milliseconds until the link has something due (what the thread waits).
    int dueWaitMs() const;
    void wake();
    // Ends the thread (tests; the program never stops it).
    void stop();

    // "a.b.c.d:port" of the last connection attempt ("" before the first).
    std::string endpoint() const;

    std::atomic<uint8_t> link_state{LINK_DUE};
    std::atomic<uint8_t> connected{0};
    uint8_t last_result = 0;
    std::atomic<uint32_t> state_since{0};
    std::unique_ptr<TcpClinet> client;
    std::thread thread;
    std::unique_ptr<protocol_phy_cloud_4g> phy;
    std::unique_ptr<message_deal_cloud_4g> handler;
    // Chunks not yet used up by whole frames.
    CloudFrameJoiner partial;
    // The frame being handled, and its answer.
    std::vector<uint8_t> pending;

private:
    void threadLoop();
    void waitFor(int waitMs);
    void receive(int waitMs);
    void handleFrame(const uint8_t *frame, uint32_t length, int socket);
    void takeReconnectRequest();
    void dueStep();
    void closeLink();
    void sendLogin();
    void markWaiting();

    bool retryPending_ = false;
    uint32_t failedAt_ = 0;
    std::atomic<uint64_t> endpoint_{0}; // address << 16 | port, bit 48 once set
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
};
