// The Wi-Fi manager's object, its thread and the start-up and reset steps.
#include "cloud/k48_wifi_config.h"

#include "cloud/wifi_daemon_files.h"
#include "cloud/wifi_daemons.h"
#include "core/config_engine.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "platform/line_log.h"
#include "protocol/message_deal.h"
#include "protocol/udpnetmanage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <pthread.h>

// Process-wide Wi-Fi state shared between threads: the AP start-up step (0 to 3), the reset
// request flag, and the tick at which each step last ran.
std::atomic<uint8_t> wifi_ap_state{0};
std::atomic<uint8_t> g_wifi_reset_flag{0};
std::atomic<uint32_t> wifi_ap_timeticks{0};
std::atomic<uint32_t> wifi_reset_timeticks{0};
std::atomic<uint8_t> wifi_sta_state{0};
std::atomic<uint32_t> wifi_sta_timeticks{0};

std::atomic<K48_WIFI_CONFIG *> K48_WIFI_CONFIG::p_wifi{nullptr};

namespace {

constexpr uint32_t kStartUpTicks = 100;   // a start-up step after more than 100 ticks
constexpr uint32_t kResetTicks = 300;     // a reset step after more than 300 ticks
// A tick is taken as 10 ms when a tick count is turned into a sleep.
constexpr uint32_t kConfigTickMs = 10;

} // namespace

K48_WIFI_CONFIG *K48_WIFI_CONFIG::pInstance()
{
    static std::once_flag once;
    // The first caller builds, publishes and initializes the manager; call_once makes later
    // callers wait for that and get the same pointer.
    std::call_once(once, [] {
        auto *wifi = new K48_WIFI_CONFIG;
        p_wifi = wifi;
        wifi->initialize();
    });
    return p_wifi;
}

K48_WIFI_CONFIG::K48_WIFI_CONFIG() = default;

// A call that found this manager through p_wifi (the "AT+" port's thread, a
// control link's device information) finishes before the manager goes.
K48_WIFI_CONFIG::~K48_WIFI_CONFIG()
{
    stop_thread();
    // The exclusive lock waits out static callers holding the shared lock. The compare-exchange
    // clears p_wifi only if it still points at this object.
    std::unique_lock<std::shared_mutex> lock(instance_mutex());
    K48_WIFI_CONFIG *self = this;
    p_wifi.compare_exchange_strong(self, nullptr);
}

std::shared_mutex &K48_WIFI_CONFIG::instance_mutex()
{
    // Never destroyed: threads may call in while the process ends.
    static auto *mutex = new std::shared_mutex;
    return *mutex;
}

int K48_WIFI_CONFIG::initialize()
{
    // The state is reset on every call, but a thread that is already running makes the rest return
    // 0 early.
    reset_state();
    if (wifi_thread.joinable())
        return 0;
    // Before the thread and the AT service write the daemon files: what a
    // kill in the middle of such a write left beside them, and a DHCP file
    // that a kill left serving another subnet than the stored address.
    Utils::removeStaleWriteTemps(WifiDaemonFiles::kHostapdFile);
    Utils::removeStaleWriteTemps(WifiDaemonFiles::kUdhcpdFile);
    serve_configured_subnet();
    try {
        wifi_thread = std::thread(&K48_WIFI_CONFIG::WiFi_Start_Thread, this);
    } catch (...) {
        platform::LineLog::print("create wifi thread failed\n");
        // 255 reports that the thread could not be created; otherwise the result is 0.
        return 255;
    }
    return 0;
}

void K48_WIFI_CONFIG::reset_state()
{
    wifi_ap_state = 0;
    wifi_sta_state = 0;
    const uint32_t now = G_timeTicks.load();
    wifi_ap_timeticks = now;
    wifi_reset_timeticks = now;
    wifi_sta_timeticks = now;
    g_wifi_reset_flag = 0;
    {
        std::lock_guard<std::mutex> lock(record_mutex_);
        record_.ap_ip = g_str_wifi_ip.get();
        configured_ip_ = record_.ap_ip;
    }
}

void K48_WIFI_CONFIG::serve_at_commands(udpnetManage *udp)
{
    // udp_ is read elsewhere through load(); notifying at once lets the port take up the current
    // AP state.
    udp_ = udp;
    if (udp)
        udp->wifi_state_changed();
}

void K48_WIFI_CONFIG::stop_thread()
{
    if (!wifi_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(wait_mutex_);
        stop_ = true;
    }
    wait_cv_.notify_all();
    wifi_thread.join();
}

uint32_t K48_WIFI_CONFIG::ticks_to_next_step()
{
    const uint32_t sinceStartUp = Utils::getTimeSpace(wifi_ap_timeticks.load());
    const uint32_t sinceReset = Utils::getTimeSpace(wifi_reset_timeticks.load());
    // Ticks until each step is due: since-start-up 40 gives 61 and since-reset 250 gives 51, so
    // the wait is 51 ticks, or 510 ms.
    const uint32_t toStartUp = sinceStartUp > kStartUpTicks ? 1 : kStartUpTicks + 1 - sinceStartUp;
    const uint32_t toReset = sinceReset > kResetTicks ? 1 : kResetTicks + 1 - sinceReset;
    return std::max<uint32_t>(1, std::min(toStartUp, toReset));
}

// Each pass runs what is due and then sleeps until the next step is due by
// the tick period; the ticks may run late, so it looks at them again on
// waking instead of trusting the clock.
void K48_WIFI_CONFIG::WiFi_Start_Thread(K48_WIFI_CONFIG *self)
{
    pthread_setname_np(pthread_self(), "wifi_start");
    for (;;) {
        if (Utils::getTimeSpace(wifi_ap_timeticks.load()) > kStartUpTicks) {
            self->wifi_ap_start_up();
            // The stamp is taken after the step ran, so a slow step pushes the next one back.
            wifi_ap_timeticks = G_timeTicks.load();
        }
        if (Utils::getTimeSpace(wifi_reset_timeticks.load()) > kResetTicks) {
            self->wifi_reset();
            wifi_reset_timeticks = G_timeTicks.load();
        }
        std::unique_lock<std::mutex> lock(self->wait_mutex_);
        // The predicate makes a stop set before the wait return at once, and it ignores spurious
        // wakes.
        self->wait_cv_.wait_for(lock, std::chrono::milliseconds(kConfigTickMs * ticks_to_next_step()),
                                [self] { return self->stop_; });
        if (self->stop_)
            return;
    }
}

uint8_t K48_WIFI_CONFIG::wifi_switch()
{
    // Answers 0 until the parameter block exists, and wifi_ap_start_up treats 0 as allowing its
    // steps.
    if (!ZuvRamPara::p_zuvrampara_config)
        return 0;
    ParaHandoff hand;
    return hand.block().u8(RamPara::WIFI_SWITCH);
}

void K48_WIFI_CONFIG::set_ap_state(uint8_t state)
{
    const uint8_t before = wifi_ap_state.exchange(state);
    // Notifies only when the state crosses 3 in either direction, such as 2 to 3 or 3 to 0, never
    // for 0 to 1.
    if ((before == 3) != (state == 3)) {
        if (udpnetManage *udp = udp_.load())
            udp->wifi_state_changed();
    }
}

void K48_WIFI_CONFIG::wifi_ap_start_up()
{
    if (wifi_switch() != 0)
        return;
    // One step per pass, each more than 100 ticks apart: address the interface, start DHCP, then
    // start the access point. At 3 nothing more runs until a restart sets 0.
    switch (wifi_ap_state.load()) {
    case 0:
        WifiDaemons::addressInterface(configured_ip());
        set_ap_state(1);
        break;
    case 1:
        WifiDaemons::startDhcpServer();
        set_ap_state(2);
        break;
    case 2:
        WifiDaemons::startAccessPoint();
        set_ap_state(3);
        break;
    default:
        break;
    }
}

int K48_WIFI_CONFIG::wifi_reset()
{
    // Flag 1 (a request) stops the daemons and sets 2. A switch of 1 keeps them stopped. With any
    // other switch, a flag of 2 returns to 0 and sets state 0, so start-up begins again.
    const uint8_t flag = g_wifi_reset_flag.load();
    if (flag == 1) {
        stop();
    } else if (wifi_switch() == 1) {
        if (flag != 2)
            stop();
    } else if (flag == 2) {
        // A restart requested meanwhile stays requested.
        uint8_t expected = 2;
        if (g_wifi_reset_flag.compare_exchange_strong(expected, 0))
            set_ap_state(0);
    }
    return 1;
}

void K48_WIFI_CONFIG::stop()
{
    // Daemons are stopped only when all three start-up steps ran; in every case the flag becomes
    // 2.
    if (wifi_ap_state.load() == 3)
        stop_daemons();
    g_wifi_reset_flag = 2;
}

void K48_WIFI_CONFIG::stop_daemons()
{
    WifiDaemons::stop();
}

void K48_WIFI_CONFIG::set_wifi_reset_flag()
{
    g_wifi_reset_flag = 1;
    // Restamping the reset tick means the request is handled only after more than 300 further
    // ticks.
    wifi_reset_timeticks = G_timeTicks.load();
}

WifiRecord K48_WIFI_CONFIG::record() const
{
    std::lock_guard<std::mutex> lock(record_mutex_);
    return record_;
}

QString K48_WIFI_CONFIG::configured_ip() const
{
    std::lock_guard<std::mutex> lock(record_mutex_);
    return configured_ip_;
}

QString K48_WIFI_CONFIG::default_passphrase()
{
    ConfigEngine *config = ConfigEngine::pInstance();
    return config ? config->read_config_variant(ConfigItem::WifiPassphrase).toString() : QString();
}

std::vector<std::pair<std::string, std::string>> K48_WIFI_CONFIG::state_lines() const
{
    const WifiRecord r = record();
    return {
        {"wifi_ap_state", std::to_string(wifi_ap_state.load())},
        {"g_wifi_reset_flag", std::to_string(g_wifi_reset_flag.load())},
        {"switch", std::to_string(wifi_switch())},
        {"configured_ip", configured_ip().toStdString()},
        {"ap_ssid", r.ap_ssid.toStdString()},
        {"ap_encryption", r.ap_encryption.toStdString()},
        {"ap_channel", r.ap_channel.toStdString()},
        {"ap_ip", r.ap_ip.toStdString()},
        {"ap_port", r.ap_port.toStdString()},
        {"ap_mac", r.ap_mac.toStdString()},
    };
}

bool K48_WIFI_CONFIG::record_for_device_info(QStringList &fields)
{
    // The shared lock keeps the destructor from finishing while this reads the record.
    std::shared_lock<std::shared_mutex> lock(instance_mutex());
    K48_WIFI_CONFIG *wifi = p_wifi.load();
    if (!wifi)
        return false;
    fields = wifi->record().fields();
    return true;
}

bool K48_WIFI_CONFIG::at_service_ready()
{
    return p_wifi.load() && wifi_ap_state.load() == 3;
}

int K48_WIFI_CONFIG::at_service_handle(const uint8_t *data, int length, const sockaddr_in &peer)
{
    std::shared_lock<std::shared_mutex> lock(instance_mutex());
    K48_WIFI_CONFIG *wifi = p_wifi.load();
    // Answers 0 when no manager is published.
    return wifi ? wifi->wifi_AT_cmd_manage(data, length, peer) : 0;
}
