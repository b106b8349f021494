// The manager's own thread: the start-up steps come more than 100 ticks
// apart, a restart request stops the daemons more than 300 ticks later and
// starts them again two reset intervals after that. Ticks advance every 10 ms
// as the GUI tick does; every command is stamped with the tick it ran at.
#include "wifi_fixture.h"

#include "spin_until.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Stamped {
    std::string text;
    uint32_t tick;
};

class WifiThread : public WifiFixture {
protected:
    void SetUp() override
    {
        WifiFixture::SetUp();
        platform::CommandRunner::setHook([this](const platform::Command &cmd) {
            std::lock_guard<std::mutex> lock(mutex_);
            ran_.push_back({cmd.text, G_timeTicks.load()});
        });
    }
    void TearDown() override
    {
        stopTicks();
        platform::CommandRunner::setHook(nullptr);
        WifiFixture::TearDown();
        G_timeTicks = 0;
    }

    void startTicks()
    {
        ticking_ = true;
        pump_ = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            while (ticking_) {
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
                G_timeTicks.fetch_add(1);
            }
        });
    }
    void stopTicks()
    {
        ticking_ = false;
        if (pump_.joinable())
            pump_.join();
    }

    // The tick `text` ran at the `nth` time (counting from 0); waits for it.
    bool tickOf(const std::string &text, int nth, uint32_t *tick, int waitMs)
    {
        return spinUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                int seen = 0;
                for (const Stamped &s : ran_) {
                    if (s.text == text && seen++ == nth) {
                        *tick = s.tick;
                        return true;
                    }
                }
                return false;
            },
            waitMs);
    }

    std::mutex mutex_;
    std::vector<Stamped> ran_;
    std::atomic<bool> ticking_{false};
    std::thread pump_;
};

// How late a step may come after it is due: the thread wakes by the clock
// and the tick source may be a little ahead of it.
constexpr uint32_t kSlack = 20;

} // namespace

TEST_F(WifiThread, StepsFollowTheTicks)
{
    K48_WIFI_CONFIG running;
    K48_WIFI_CONFIG::p_wifi = &running;
    ASSERT_EQ(running.initialize(), 0);
    startTicks();

    uint32_t address = 0, dhcp = 0, hostapd = 0;
    ASSERT_TRUE(tickOf("ifconfig wlan0 192.168.22.101", 0, &address, 4000));
    ASSERT_TRUE(tickOf("udhcpd -fS /etc/udhcpd.conf &", 0, &dhcp, 4000));
    ASSERT_TRUE(tickOf("/usr/bin/hostapd /etc/rtl_hostapd_2G.conf -B", 0, &hostapd, 4000));
    EXPECT_GE(address, 101u);
    EXPECT_LE(address, 101u + kSlack);
    EXPECT_GE(dhcp - address, 101u);
    EXPECT_LE(dhcp - address, 101u + kSlack);
    EXPECT_GE(hostapd - dhcp, 101u);
    EXPECT_LE(hostapd - dhcp, 101u + kSlack);
    ASSERT_TRUE(spinUntil([] { return wifi_ap_state.load() == 3; }, 1000));

    const uint32_t request = G_timeTicks.load();
    running.set_wifi_reset_flag();
    uint32_t stop = 0, again = 0;
    ASSERT_TRUE(tickOf("pidof /usr/bin/hostapd /etc/rtl_hostapd_2G.conf", 0, &stop, 5000));
    EXPECT_GE(stop - request, 301u);
    EXPECT_LE(stop - request, 301u + kSlack);
    ASSERT_TRUE(tickOf("/usr/bin/hostapd /etc/rtl_hostapd_2G.conf -B", 1, &again, 12000));
    // Two reset intervals, then up to one start-up interval to step 0 and two
    // more to hostapd.
    EXPECT_GE(again - request, 602u + 202u);
    EXPECT_LE(again - request, 602u + 303u + kSlack);
    K48_WIFI_CONFIG::p_wifi = wifi.get();
}

TEST_F(WifiThread, NothingRunsWhileTheTicksStandStill)
{
    K48_WIFI_CONFIG running;
    ASSERT_EQ(running.initialize(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(wifi_ap_state.load(), 0);
}

TEST_F(WifiThread, DhcpServerStartsOnAFileOfTheStoredSubnet)
{
    // A kill between the DHCP file and the setting of a new address left the
    // file serving the new subnet while the stored address is the old one.
    writeEtc("/etc/udhcpd.conf", udhcpdFileOfSubnet("192.168.204"));
    ConfigEngine::pInstance()->write_config_variant(ConfigItem::WifiIPAddress, QStringLiteral("192.168.167.96"));
    Utils::getIPAddress();
    // What the DHCP file held when each command ran.
    auto fileAt = std::make_shared<std::vector<std::string>>();
    platform::CommandRunner::setHook([this, fileAt](const platform::Command &cmd) {
        const std::string file = readFile("/etc/udhcpd.conf");
        std::lock_guard<std::mutex> lock(mutex_);
        ran_.push_back({cmd.text, G_timeTicks.load()});
        fileAt->push_back(file);
    });

    K48_WIFI_CONFIG running;
    K48_WIFI_CONFIG::p_wifi = &running;
    ASSERT_EQ(running.initialize(), 0);
    startTicks();
    uint32_t dhcp = 0;
    ASSERT_TRUE(tickOf("udhcpd -fS /etc/udhcpd.conf &", 0, &dhcp, 4000));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ASSERT_EQ(ran_.size(), 2u);
        EXPECT_EQ(ran_[0].text, "ifconfig wlan0 192.168.167.96");
        EXPECT_EQ(ran_[1].text, "udhcpd -fS /etc/udhcpd.conf &");
        EXPECT_EQ((*fileAt)[0], udhcpdFileOfSubnet("192.168.167"));
        EXPECT_EQ((*fileAt)[1], udhcpdFileOfSubnet("192.168.167"));
    }
    stopTicks();
    K48_WIFI_CONFIG::p_wifi = wifi.get();
}
