// Fuzz target of the "AT+" service of UDP port 13769: datagrams go to the
// Wi-Fi manager's datagram handler while the access point runs, as the UDP
// thread hands them over (the settings commands rewrite the daemon files and
// the configured address). A datagram is a command exactly when it starts
// with "AT+". Each input starts from the board image's daemon files, the
// first configured address and a fresh manager without its thread.
//
// After every datagram: an access point's file that the service rewrote still
// has its 27 lines, each "key=value" (a value with a line feed would add a
// line the daemon reads as its own setting), and the command journal holds
// only the network probes' texts (a value can never become a command).
//
// Input layout: per datagram a u16 length (mod 4096) and that many bytes.
#include "fuzz_support.h"

#include "cloud/k48_wifi_config.h"
#include "cloud/wifi_daemon_files.h"
#include "core/config_engine.h"
#include "core/global.h"
#include "platform/command_runner.h"

#include <QFile>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kHostapd[] = "interface=wlan0\nssid=ImageNet\nchannel=11\nwpa=3\nwpa_passphrase=image-pass-1\n";
const char kUdhcpd[] = "start  192.168.22.150\nend  192.168.22.199\ninterface wlan0\n";

struct World {
    ConfigEngine *config = nullptr;
    QVariant address;
    QString wifiIp;
    World()
    {
        fuzz::processRoot("at_fuzz");
        config = ConfigEngine::pInstance();
        address = config->read_config_variant(ConfigItem::WifiIPAddress);
        wifiIp = g_str_wifi_ip.get();
    }
};

World &world()
{
    static World *w = new World;
    return *w;
}

// The commands a datagram may lead to: the refresh's network probes.
const char *const kProbes[] = {
    "ifconfig wlan0 | grep inet",    "route -n | grep wlan0 |grep U", "ifconfig wlan0 | grep HWaddr",
    "ifconfig wlan1 | grep inet",    "route -n | grep wlan1 |grep UG", "ifconfig wlan1 | grep HWaddr",
};

void checkJournal()
{
    for (const std::string &line : platform::CommandRunner::journal()) {
        if (std::none_of(std::begin(kProbes), std::end(kProbes), [&](const char *p) { return line == p; }))
            std::abort();
    }
}

// The access point's file: the harness's own image, or 27 "key=value" lines.
void checkHostapd()
{
    QFile f(platform::Paths::map(QString::fromLatin1(WifiDaemonFiles::kHostapdFile)));
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray text = f.readAll();
    if (text == QByteArray(kHostapd))
        return;
    if (!text.endsWith('\n'))
        std::abort();
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.size() != 27)
        std::abort();
    for (const QByteArray &line : lines) {
        if (line.indexOf('=') <= 0 || line.contains('\r') || line.contains('\0'))
            std::abort();
    }
}

void startOver(World &w)
{
    fuzz::putFile(WifiDaemonFiles::kHostapdFile, kHostapd, sizeof kHostapd - 1);
    fuzz::putFile(WifiDaemonFiles::kUdhcpdFile, kUdhcpd, sizeof kUdhcpd - 1);
    if (w.config->read_config_variant(ConfigItem::WifiIPAddress) != w.address)
        w.config->write_config_variant(ConfigItem::WifiIPAddress, w.address);
    g_str_wifi_ip.set(w.wifiIp);
    g_wifi_reset_flag = 0;
    fuzz::forgetCommands();
}

int fuzzOne(const uint8_t *data, size_t size)
{
    World &w = world();
    startOver(w);
    auto wifi = std::make_unique<K48_WIFI_CONFIG>();
    K48_WIFI_CONFIG::p_wifi = wifi.get();
    wifi->reset_state();
    wifi_ap_state = 3;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(13769);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fuzz::Input in(data, size);
    while (!in.empty()) {
        const std::vector<uint8_t> datagram = in.bytes(in.u16() % 4096);
        const bool command = datagram.size() >= 3 && std::memcmp(datagram.data(), "AT+", 3) == 0;
        const int taken = wifi->wifi_AT_cmd_manage(datagram.data(), int(datagram.size()), peer);
        if (taken != (command ? 1 : 0))
            std::abort();
        checkHostapd();
        checkJournal();
        // A restart request moves no step here: the manager's thread does not run.
        wifi_ap_state = 3;
    }
    K48_WIFI_CONFIG::p_wifi = nullptr;
    wifi.reset();
    wifi_ap_state = 0;
    startOver(w);
    return 0;
}

} // namespace

// The set-up is made before the first input, outside its time limit.
extern const fuzz::Target atTarget{"at_fuzz", [] { world(); }, &fuzzOne};
