// The Wi-Fi manager's record refresh (daemon files and network probes) and
// the writers of the two daemon files.
#include "cloud/k48_wifi_config.h"

#include "cloud/wifi_daemon_files.h"
#include "cloud/wifi_probe.h"
#include "core/global.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <cstdio>

namespace {

QString mappedPath(const char *systemPath)
{
    return platform::Paths::map(QString::fromLatin1(systemPath));
}

QByteArray readAll(const char *systemPath)
{
    QFile f(mappedPath(systemPath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// hostapd's "wpa" value 1, 2 or 3 as the encryption code 2, 3 or 4; any
// other text unchanged.
QString encryptionCode(const QString &wpa)
{
    if (wpa == QLatin1String("1") || wpa == QLatin1String("2") || wpa == QLatin1String("3"))
        return QString::number(wpa.toInt() + 1);
    return wpa;
}

} // namespace

QString K48_WIFI_CONFIG::get_network_info(int selector)
{
    std::string text;
    std::vector<std::string> argv;
    if (!WifiProbe::command(selector, &text, &argv))
        return QStringLiteral("ERR");
    return WifiProbe::value(selector, Utils::shell_exec(text, argv, 1000));
}

// Reads everything first and takes it over in one step, so a reader of the
// record never sees half a refresh.
int K48_WIFI_CONFIG::wifi_config_file_read()
{
    WifiRecord r;
    r.work_mode = QStringLiteral("2");
    const QMap<QString, QString> ap = WifiDaemonFiles::readKeys(readAll(WifiDaemonFiles::kHostapdFile));
    r.ap_ssid = ap.value(QStringLiteral("ssid"));
    r.ap_encryption = encryptionCode(ap.value(QStringLiteral("wpa")));
    r.ap_passphrase = ap.value(QStringLiteral("wpa_passphrase"));
    r.ap_channel = ap.value(QStringLiteral("channel"));
    r.ap_ip = get_network_info(0);
    r.ap_port = QString::number(g_port.load());
    r.ap_mac = get_network_info(3);
    {
        QSettings station(mappedPath(WifiDaemonFiles::kSupplicantFile), QSettings::IniFormat);
        r.sta_ssid = station.value(QStringLiteral("ssid")).toString() + QLatin1Char('\n');
        r.sta_psk = station.value(QStringLiteral("psk")).toString() + QLatin1Char('\n');
    }
    r.sta_ip = get_network_info(4);
    r.sta_ip2 = get_network_info(4);
    r.sta_gateway = get_network_info(5);
    r.sta_netmask = get_network_info(6);
    r.sta_port = QStringLiteral("5005");
    r.sta_mac = get_network_info(7);
    r.baud_rate = QStringLiteral("115200");
    std::lock_guard<std::mutex> lock(record_mutex_);
    record_ = r;
    return 1;
}

int K48_WIFI_CONFIG::wifi_ap_config_file_create()
{
    return write_hostapd(record());
}

// The file holds the pass phrase in clear (the daemon's format): owner-only.
int K48_WIFI_CONFIG::write_hostapd(const WifiRecord &r)
{
    return write_hostapd_text(WifiDaemonFiles::hostapdText(r));
}

int K48_WIFI_CONFIG::write_hostapd_text(const QByteArray &text)
{
    QMutexLocker lock(&Utils::_file_deal_mutex);
    if (!Utils::writeFileAtomic(WifiDaemonFiles::kHostapdFile, text.constData(), size_t(text.size()), 0600)) {
        platform::LineLog::print("wifi: %s could not be written\n", WifiDaemonFiles::kHostapdFile);
        return 0;
    }
    return 1;
}

int K48_WIFI_CONFIG::wifi_ap_udhcpd_config_file_create()
{
    if (!udhcpd_file_exists())
        return 1;
    return write_udhcpd_text(WifiDaemonFiles::udhcpdText(record().ap_ip));
}

// Only an existing file is rewritten; the board image provides it.
bool K48_WIFI_CONFIG::udhcpd_file_exists()
{
    return QFileInfo::exists(mappedPath(WifiDaemonFiles::kUdhcpdFile));
}

int K48_WIFI_CONFIG::write_udhcpd_text(const QByteArray &text)
{
    if (text.isEmpty())
        return 0;
    QMutexLocker lock(&Utils::_file_deal_mutex);
    if (!Utils::writeFileAtomic(WifiDaemonFiles::kUdhcpdFile, text.constData(), size_t(text.size()))) {
        platform::LineLog::print("wifi: %s could not be written\n", WifiDaemonFiles::kUdhcpdFile);
        return 0;
    }
    return 1;
}

bool K48_WIFI_CONFIG::read_daemon_file(const char *systemPath, QByteArray *content)
{
    QMutexLocker lock(&Utils::_file_deal_mutex);
    QFile f(mappedPath(systemPath));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *content = f.readAll();
    return true;
}

// "AT+SETDATA=2" writes the DHCP file before it stores the address: a kill
// in between leaves the file serving the new subnet while wlan0 comes up on
// the old address, and the DHCP server would hand out addresses outside the
// access point's subnet.
void K48_WIFI_CONFIG::serve_configured_subnet()
{
    const QString address = configured_ip();
    const QByteArray text = WifiDaemonFiles::udhcpdText(address);
    QByteArray content;
    if (text.isEmpty() || !read_daemon_file(WifiDaemonFiles::kUdhcpdFile, &content) ||
        WifiDaemonFiles::udhcpdServesSubnet(content, address))
        return;
    if (write_udhcpd_text(text))
        platform::LineLog::print("wifi: %s served another subnet than %s; written again\n", WifiDaemonFiles::kUdhcpdFile,
                                 address.toLatin1().constData());
}

void K48_WIFI_CONFIG::restore_hostapd_file(bool existed, const QByteArray &content)
{
    if (existed) {
        write_hostapd_text(content);
        return;
    }
    QMutexLocker lock(&Utils::_file_deal_mutex);
    QFile::remove(mappedPath(WifiDaemonFiles::kHostapdFile));
}
