#pragma once
// UDP links: control frames on 5008 (answers to the broadcast address at the
// sender's port, pass-through to the receiving cards served, host activity
// marked) and on 10005 (answers to the sender, every frame dispatched
// locally), and the Wi-Fi configuration service's datagrams on 13769, which
// are handed to the service while its access point runs.
#include "core/hook.h"
#include "protocol/udp_link_port.h"
#include "protocol/udpserver.h"

#include <QObject>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class udpnetManage : public QObject {
    Q_OBJECT
public:
    // The Wi-Fi service (set by the start-up): `wifi_ready` is true while
    // its access point runs; `wifi_handle` takes one datagram of port 13769
    // and queues its answers with post_13769_answer. Its result is
    // WAIT_FOR_ACCESS_POINT when the access point stopped after the datagram
    // was taken: the datagram goes back to wait for it, first in line.
    // Datagrams wait in the socket while the service is not ready.
    static constexpr int WAIT_FOR_ACCESS_POINT = -1;
    static Hook<bool()> wifi_ready;
    static Hook<int(const uint8_t *data, int length, const sockaddr_in &peer)> wifi_handle;

    // Creates the links on first call; receiving-card frames of 5008 go to
    // `cards` (the first call's).
    static udpnetManage *pInstance(CardForwarder *cards);
    static udpnetManage *p_udpnetManage;

    // Binds 5008, 13769 and 10005 and starts the three threads; 0 or 255.
    int initialize();

    // Call when the access point's state changed: datagrams waiting on 13769
    // are taken once it runs.
    void wifi_state_changed();
    // Queues an answer of the Wi-Fi service (sent from port 13769).
    void post_13769_answer(const uint8_t *data, size_t len, const sockaddr_in &to);

    UdpLinkPort &port5008() { return *control_; }
    UdpLinkPort &port10005() { return *fixed_; }
    int port13769() const { return wifi_.boundPort(); }

private:
    explicit udpnetManage(CardForwarder *cards);
    void udp_13769_acceptThread();
    bool wifiReady() const;

    std::unique_ptr<UdpLinkPort> control_;
    std::unique_ptr<UdpLinkPort> fixed_;
    UdpServer wifi_;
    int wifiWake_ = -1;
    std::thread wifiThread_;
    std::mutex answerMutex_;
    std::deque<UdpDatagram> answers_;
};
