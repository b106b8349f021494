// The "AT+" configuration commands of the Wi-Fi manager: one text command per
// UDP datagram on port 13769, one text reply to its sender.
#include "cloud/k48_wifi_config.h"

#include "cloud/wifi_daemon_files.h"
#include "cloud/wifi_set_data.h"
#include "core/config_engine.h"
#include "core/debug_switch.h"
#include "platform/line_log.h"
#include "protocol/udpnetmanage.h"

#include <QStringList>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kVersionReply[] = "OK+GETVER=0,5FAF,22032001,02,00,00,2022-03-2109:06:00,ZUV_K48_IN_V13PCB20210915";
const char kRestoreSsid[] = "POU-UGUZ_P2";
const char kRestoreChannel[] = "6";
// hostapd's "wpa" value of WPA2 (the encryption code 3).
const char kRestoreWpa[] = "2";

void debug(const char *line)
{
    if (debugOn())
        platform::LineLog::print("%s\n", line);
}

// The line of a command word, printed together with the gate's line (one
// write to the log for the two).
void debugCommand(const char *line)
{
    if (debugOn())
        platform::LineLog::print("AT CMD!!\n%s\n", line);
}

} // namespace

int K48_WIFI_CONFIG::wifi_AT_cmd_manage(const uint8_t *data, int length, const sockaddr_in &peer)
{
    if (!data || length < 3 || std::memcmp(data, "AT+", 3) != 0) {
        debug("NOT AT CMD !!");
        return 0;
    }
    // The access point stopped since the port's thread took the datagram:
    // it waits there until the access point runs again.
    if (wifi_ap_state.load() != 3) {
        debug("NOT AT CMD !!");
        return udpnetManage::WAIT_FOR_ACCESS_POINT;
    }
    // The text ends at the first zero byte.
    const void *zero = std::memchr(data, 0, size_t(length));
    const int size = zero ? int(static_cast<const uint8_t *>(zero) - data) : length;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), size);
    post_reply(at_reply(text).toUtf8(), peer);
    return 1;
}

QString K48_WIFI_CONFIG::at_reply(const QString &text)
{
    const QStringList items = text.split(QLatin1Char(','));
    const QString &word = items[0];
    if (word == QLatin1String("AT+CHECKDATA")) {
        debugCommand("wifi query CMD!!");
        wifi_config_file_read();
        const WifiRecord r = record();
        const QStringList fields = {r.work_mode, r.ap_ssid, r.ap_encryption, r.ap_passphrase, r.ap_channel,
                                    r.ap_ip,     r.ap_port, r.ap_mac,        r.baud_rate};
        return QStringLiteral("OK+CHECKDATA=") + fields.join(QLatin1Char(','));
    }
    if (word == QLatin1String("AT+SETDATA=1")) {
        debugCommand("wifi sta set CMD!!");
        return QStringLiteral("OK+SETDATA");
    }
    if (word == QLatin1String("AT+SETDATA=2")) {
        debug("AT CMD!!");
        return set_data(items);
    }
    if (word == QLatin1String("AT+SETDATA=3")) {
        debugCommand("wifi ap+sta set CMD!!");
        return QStringLiteral("OK+SETDATA");
    }
    if (word == QLatin1String("AT+RST")) {
        debugCommand("wifi reset CMD!!");
        set_wifi_reset_flag();
        return QStringLiteral("OK");
    }
    if (word == QLatin1String("AT+RESTORE")) {
        debugCommand("wifi restore CMD!!");
        return restore();
    }
    if (word == QLatin1String("AT+GETVER")) {
        debugCommand("wifi get version CMD!!");
        return QLatin1String(kVersionReply);
    }
    debugCommand("wifi CMD error!!");
    return QStringLiteral("ERR");
}

// Every item is checked first, and both daemon files' texts are built and
// checked before any file or setting changes: "ERR" means nothing changed.
// The address setting is compared with what is stored, not with the address
// the program started with, so going back to that address after a change
// stores it again.
QString K48_WIFI_CONFIG::set_data(const QStringList &items)
{
    const QString refused = QStringLiteral("ERR");
    WifiSetData::Values v;
    if (!WifiSetData::parse(items, default_passphrase(), &v))
        return refused;
    WifiRecord next = record();
    next.ap_ssid = v.ssid;
    next.ap_encryption = v.encryption;
    next.ap_passphrase = v.passphrase;
    next.ap_channel = v.channel;
    next.ap_ip = v.address;
    next.ap_port = v.port;
    const QByteArray hostapd = WifiDaemonFiles::hostapdText(next);
    const bool withDhcp = udhcpd_file_exists();
    const QByteArray dhcp = withDhcp ? WifiDaemonFiles::udhcpdText(v.address) : QByteArray();
    if (hostapd.count('\n') != WifiDaemonFiles::kHostapdLines || (withDhcp && dhcp.isEmpty()))
        return refused;

    QByteArray previous;
    const bool hadHostapd = read_daemon_file(WifiDaemonFiles::kHostapdFile, &previous);
    if (!write_hostapd_text(hostapd))
        return refused;
    if (withDhcp && !write_udhcpd_text(dhcp)) {
        // The access point's file goes back to what it was.
        restore_hostapd_file(hadHostapd, previous);
        return refused;
    }
    take_ap_settings(next, true);
    if (ConfigEngine *config = ConfigEngine::pInstance()) {
        if (config->read_config_variant(ConfigItem::WifiIPAddress).toString() != v.address) {
            debug("\n  ip compare error !");
            config->write_config_variant(ConfigItem::WifiIPAddress, v.address);
        }
    }
    if (v.restart)
        set_wifi_reset_flag();
    return QStringLiteral("OK+SETDATA");
}

// The default network: WPA2 with the configured pass phrase on channel 6.
QString K48_WIFI_CONFIG::restore()
{
    const QString passphrase = default_passphrase();
    if (!WifiSetData::validPassphrase(passphrase)) {
        platform::LineLog::print(
            "wifi: the configured pass phrase is not 8-63 printable characters, nothing restored\n");
        return QStringLiteral("ERR");
    }
    WifiRecord next = record();
    next.ap_ssid = QLatin1String(kRestoreSsid);
    next.ap_encryption = QLatin1String(kRestoreWpa);
    next.ap_passphrase = passphrase;
    next.ap_channel = QLatin1String(kRestoreChannel);
    if (!write_hostapd(next))
        return QStringLiteral("ERR");
    take_ap_settings(next, false);
    set_wifi_reset_flag();
    return QStringLiteral("OK");
}

void K48_WIFI_CONFIG::take_ap_settings(const WifiRecord &next, bool withAddress)
{
    std::lock_guard<std::mutex> lock(record_mutex_);
    record_.ap_ssid = next.ap_ssid;
    record_.ap_encryption = next.ap_encryption;
    record_.ap_passphrase = next.ap_passphrase;
    record_.ap_channel = next.ap_channel;
    if (withAddress) {
        record_.ap_ip = next.ap_ip;
        record_.ap_port = next.ap_port;
        configured_ip_ = next.ap_ip;
    }
}

void K48_WIFI_CONFIG::post_reply(const QByteArray &reply, const sockaddr_in &peer)
{
    if (udpnetManage *udp = udp_.load())
        udp->post_13769_answer(reinterpret_cast<const uint8_t *>(reply.constData()), size_t(reply.size()), peer);
}
