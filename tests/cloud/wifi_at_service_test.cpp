// The "AT+" service on the UDP link's port 13769: datagrams are read only
// while the access point runs, answered in the order they came, each reply
// sent to its sender.
#include "wifi_fixture.h"

#include "protocol/udpnetmanage.h"
#include "tests/e2e/protocol_e2e_client.h"

#include "wait_until.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// A phone on the access point: datagrams out, replies as text.
class UdpPeer {
public:
    void send(int port, const std::string &text) { client_.sendTo(port, e2e::Bytes(text.begin(), text.end())); }
    // The next datagram within `ms`, or "<none>".
    std::string receive(int ms)
    {
        e2e::Bytes got;
        return client_.receive(got, ms) ? std::string(got.begin(), got.end()) : "<none>";
    }

private:
    e2e::UdpClient client_;
};

const std::string kVersion = "OK+GETVER=0,5FAF,22032001,02,00,00,2022-03-2109:06:00,ZUV_K48_IN_V13PCB20210915";

using WifiAtService = WifiFixture;

} // namespace

TEST_F(WifiAtService, AnswersHeldDatagramsInOrderOnceTheAccessPointRuns)
{
    // An offset no other test takes (end-to-end tests use multiples of 10).
    const std::string offset = std::to_string(39007 + (getpid() % 1200) * 10);
    setenv("K48_PORT_OFFSET", offset.c_str(), 1);
    udpnetManage *udp = udpnetManage::pInstance(nullptr);
    ASSERT_NE(udp->port13769(), 0);
    udpnetManage::wifi_ready = &K48_WIFI_CONFIG::at_service_ready;
    udpnetManage::wifi_handle = &K48_WIFI_CONFIG::at_service_handle;
    wifi->serve_at_commands(udp);

    UdpPeer a, b;
    a.send(udp->port13769(), "AT+GETVER");
    b.send(udp->port13769(), "AT+RST,x");
    a.send(udp->port13769(), "at+rst");
    a.send(udp->port13769(), std::string("AT+GETVER\0,ignored", 18));
    a.send(udp->port13769(), "AT+");
    EXPECT_EQ(a.receive(300), "<none>");
    EXPECT_EQ(b.receive(10), "<none>");

    for (int i = 0; i < 3; ++i)
        wifi->wifi_ap_start_up();
    EXPECT_EQ(a.receive(2000), kVersion);
    EXPECT_EQ(b.receive(2000), "OK");
    EXPECT_EQ(a.receive(2000), kVersion);  // the zero byte ended the text
    EXPECT_EQ(a.receive(2000), "ERR");
    EXPECT_EQ(a.receive(300), "<none>");   // nothing for the lower-case word
    EXPECT_EQ(g_wifi_reset_flag.load(), 1);

    // The restart takes the access point out of service: datagrams wait again.
    wifi->wifi_reset();
    wifi->wifi_reset();
    ASSERT_EQ(wifi_ap_state.load(), 0);
    a.send(udp->port13769(), "AT+GETVER");
    EXPECT_EQ(a.receive(300), "<none>");
    for (int i = 0; i < 3; ++i)
        wifi->wifi_ap_start_up();
    EXPECT_EQ(a.receive(2000), kVersion);
}

// A command that the port's thread is still carrying out when the manager
// goes (a test's end): the manager waits for it instead of being freed
// underneath it, and calls that come after find no manager.
TEST_F(WifiAtService, ManagerGoesOnlyOnceTheCommandInsideItIsDone)
{
    bringUp();
    // The first probe of "AT+CHECKDATA" holds the command inside the manager
    // until the test lets it go.
    struct Held {
        std::mutex mutex;
        std::condition_variable cv;
        bool inside = false;
        bool released = false;
    };
    auto held = std::make_shared<Held>();
    platform::CommandRunner::setHook([held](const platform::Command &) {
        std::unique_lock<std::mutex> lock(held->mutex);
        held->inside = true;
        held->cv.notify_all();
        held->cv.wait_for(lock, testtime::Limit(10000).duration(), [&] { return held->released; });
    });
    const std::string ask = "AT+CHECKDATA";
    const sockaddr_in peer{};
    std::atomic<int> handled{-1};
    std::thread port([&] {
        handled = K48_WIFI_CONFIG::at_service_handle(reinterpret_cast<const uint8_t *>(ask.data()), int(ask.size()), peer);
    });
    bool inside = false;
    {
        std::unique_lock<std::mutex> lock(held->mutex);
        inside = held->cv.wait_for(lock, testtime::Limit(5000).duration(), [&] { return held->inside; });
    }
    EXPECT_TRUE(inside) << "the command ran no probe";
    std::atomic<bool> gone{false};
    std::thread end([&] {
        wifi.reset();
        gone = true;
    });
    if (inside) {
        EXPECT_FALSE(waitUntil([&] { return gone.load(); }, testtime::window(300))) << "freed under the command";
    }
    {
        std::lock_guard<std::mutex> lock(held->mutex);
        held->released = true;
    }
    held->cv.notify_all();
    port.join();
    end.join();
    platform::CommandRunner::setHook(nullptr);
    EXPECT_EQ(handled.load(), 1);
    EXPECT_TRUE(gone.load());
    EXPECT_EQ(K48_WIFI_CONFIG::p_wifi.load(), nullptr);
    EXPECT_EQ(K48_WIFI_CONFIG::at_service_handle(reinterpret_cast<const uint8_t *>(ask.data()), int(ask.size()), peer), 0);
    QStringList fields;
    EXPECT_FALSE(K48_WIFI_CONFIG::record_for_device_info(fields));
}
