#include "protocol/udpnetmanage.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "platform/line_log.h"
#include "platform/net_reach.h"
#include "protocol/cloud_hooks.h"
#include "protocol/net_rules.h"

#include <cstdio>
#include <pthread.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

udpnetManage *udpnetManage::p_udpnetManage = nullptr;
Hook<bool()> udpnetManage::wifi_ready{"udpnetManage::wifi_ready"};
Hook<int(const uint8_t *, int, const sockaddr_in &)> udpnetManage::wifi_handle{"udpnetManage::wifi_handle"};

namespace {

// True on the thread of port 13769.
thread_local bool onWifiThread = false;

} // namespace

udpnetManage *udpnetManage::pInstance(CardForwarder *cards)
{
    static std::once_flag once;
    std::call_once(once, [cards] {
        p_udpnetManage = new udpnetManage(cards);
        p_udpnetManage->initialize();
        // The cloud properties load here, once: the cloud client is already
        // running and idles until a server port appears.
        CloudHooks::reload();
        if (debugOn())
            platform::LineLog::print("\n udpnetManage pInstance  .... %u ,port = %d!!! \n", G_timeTicks.load(),
                                     int(g_4G_property.at(126) | g_4G_property.at(127) << 8));
    });
    return p_udpnetManage;
}

udpnetManage::udpnetManage(CardForwarder *cards)
    : control_(new UdpLinkPort("udpaccept_5008", {message_deal::LinkUdp, true, false, true, cards}, 0)),
      fixed_(new UdpLinkPort("udp_10005", {message_deal::LinkUdp, false, false, false}, 1))
{
    if (debugOn()) {
        platform::LineLog::print("====udpnetManage::udpnetManage()=====\n");
        platform::LineLog::print("g_udpnetMode ======= %d \n", int(g_udpnetmode.load()));
    }
    wifiWake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

int udpnetManage::initialize()
{
    if (g_udpnetmode.load()) {
        control_->open(platform::NetReach::listenPort(NetRules::kUdpControlPort));
        wifi_.initialize(platform::NetReach::listenPort(NetRules::kWifiPort));
        fixed_->open(platform::NetReach::listenPort(NetRules::kUdpFixedPort));
    }
    bool ok = control_->start() && fixed_->start();
    try {
        wifiThread_ = std::thread([this] { udp_13769_acceptThread(); });
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        platform::LineLog::print("create accept thread failed\n");
        return 255;
    }
    return 0;
}

void udpnetManage::wifi_state_changed()
{
    uint64_t one = 1;
    (void)!::write(wifiWake_, &one, sizeof one);
}

void udpnetManage::post_13769_answer(const uint8_t *data, size_t len, const sockaddr_in &to)
{
    {
        std::lock_guard<std::mutex> lock(answerMutex_);
        UdpDatagram d;
        d.data.assign(data, data + len);
        d.replyTo = to;
        answers_.push_back(std::move(d));
    }
    // The port's own thread sends it once the datagram is handled; another
    // thread wakes it.
    if (!onWifiThread)
        wifi_state_changed();
}

bool udpnetManage::wifiReady() const
{
    return g_udpnetmode.load() && wifi_handle && wifi_ready();
}

// Waits on the wake descriptor, and on the socket only while the access
// point runs: datagrams that arrive before stay in the socket.
void udpnetManage::udp_13769_acceptThread()
{
    pthread_setname_np(pthread_self(), "udp_13769");
    onWifiThread = true;
    for (;;) {
        const bool ready = wifiReady();
        bool woken = true;
        if (ready && wifi_.isOpen()) {
            wifi_.recvData(1, -1, wifiWake_, &woken);
        } else {
            pollfd p{wifiWake_, POLLIN, 0};
            ::poll(&p, 1, -1);
        }
        // One read empties the wake counter.
        uint64_t v;
        if (woken)
            (void)!::read(wifiWake_, &v, sizeof v);
        // A datagram read just as the access point stopped waits for it to
        // run again, like those still in the socket.
        auto &queue = wifi_.datagrams();
        while (!queue.empty() && wifiReady()) {
            UdpDatagram d = std::move(queue.front());
            queue.pop_front();
            if (wifi_handle(d.data.data(), int(d.data.size()), d.peer) == WAIT_FOR_ACCESS_POINT) {
                queue.push_front(std::move(d));
                break;
            }
        }
        std::deque<UdpDatagram> answers;
        {
            std::lock_guard<std::mutex> lock(answerMutex_);
            answers.swap(answers_);
        }
        if (g_udpnetmode.load())
            for (const auto &a : answers)
                wifi_.sendData(a.data.data(), a.data.size(), a.replyTo);
    }
}
