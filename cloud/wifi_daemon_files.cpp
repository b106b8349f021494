/*
 * Builds and reads the text of the Wi-Fi daemons' configuration files; nothing here touches the
 * file system, since callers pass and receive bytes. hostapdText() and udhcpdText() produce whole
 * files from a record or an address. udhcpdServesSubnet() checks an existing DHCP file against an
 * address through the two helpers: one reduces an address to its /24 prefix, the other reduces a
 * line to the addresses it names. readKeys() parses key=value lines.
 */
#include "cloud/wifi_daemon_files.h"

#include "core/utils.h"

#include <QRegularExpression>
#include <QStringList>

const char *const WifiDaemonFiles::kHostapdFile = "/etc/rtl_hostapd_2G.conf";
const char *const WifiDaemonFiles::kUdhcpdFile = "/etc/udhcpd.conf";
const char *const WifiDaemonFiles::kSupplicantFile = "/etc/wpa_supplicant.conf";

namespace {

// The identity the access point announces for WPS; the same on every unit.
const char kWpsUuid[] = "12345678-9abc-def0-1234-56789abcdef0";

// The first three numbers of a dotted IPv4 address ("a.b.c"); empty when
// `text` is not one.
QString subnet24Of(const QString &text)
{
    if (!Utils::isValidIPv4(text))
        return QString();
    return text.left(text.lastIndexOf(QLatin1Char('.')));
}

// The addresses a DHCP file line gives a pool bound or a router: the words
// after "start" or "end", or after "option router" ("opt router"); none for
// any other line. Comments ("#" to the line's end) are left out.
QStringList udhcpdBoundAddresses(const QByteArray &line)
{
    const int hash = line.indexOf('#');
    const QString text = QString::fromLatin1(hash < 0 ? line : line.left(hash));
    QStringList words = text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString key = words.takeFirst();
    if (key == QLatin1String("start") || key == QLatin1String("end"))
        return words;
    if ((key == QLatin1String("option") || key == QLatin1String("opt")) && !words.isEmpty() &&
        words.first() == QLatin1String("router")) {
        // Drops "router" so that only the addresses remain.
        words.removeFirst();
        return words;
    }
    return {};
}

} // namespace

QByteArray WifiDaemonFiles::hostapdText(const WifiRecord &r)
{
    // Record fields go in as they are; the file keeps its 27 lines only while none of them holds a
    // line feed.
    const QStringList lines = {
        QStringLiteral("interface=wlan0"),
        QStringLiteral("ssid=") + r.ap_ssid,
        QStringLiteral("ctrl_interface=/var/run/hostapd"),
        QStringLiteral("channel=") + r.ap_channel,
        QStringLiteral("hw_mode=g"),
        QStringLiteral("driver=rtl871xdrv"),
        QStringLiteral("wpa=") + r.ap_encryption,
        QStringLiteral("wpa_passphrase=") + r.ap_passphrase,
        QStringLiteral("wpa_key_mgmt=") + QStringLiteral("WPA-PSK"),
        QStringLiteral("wpa_pairwise=CCMP"),
        QStringLiteral("ieee80211n=1"),
        QStringLiteral("ht_capab=[SHORT-GI-20][SHORT-GI-40][HT40+]"),
        QStringLiteral("eap_server=1"),
        QStringLiteral("wps_state=2"),
        QStringLiteral("uuid=") + QLatin1String(kWpsUuid),
        QStringLiteral("device_name=RTL8192CU"),
        QStringLiteral("manufacturer=Realtek"),
        QStringLiteral("model_name=RTW_SOFTAP"),
        QStringLiteral("model_number=WLAN_CU"),
        QStringLiteral("serial_number=12345"),
        QStringLiteral("device_type=6-0050F204-1"),
        QStringLiteral("os_version=01020300"),
        QStringLiteral("config_methods=label display push_button keypad"),
        QStringLiteral("beacon_int=100"),
        QStringLiteral("wme_enabled=1"),
        QStringLiteral("max_num_sta=8"),
        QStringLiteral("wpa_group_rekey=86400"),
    };
    QByteArray out;
    for (const QString &line : lines) {
        out += line.toUtf8();
        out += '\n';
    }
    return out;
}

QByteArray WifiDaemonFiles::udhcpdText(const QString &address)
{
    if (!Utils::isValidIPv4(address))
        return QByteArray();
    const QStringList parts = address.split(QLatin1Char('.'));
    const QString p = parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[2];
    const QString text = QStringLiteral("#\n"
                                        "start  %1.150\n"
                                        "end  %1.199\n"
                                        "#\n"
                                        "interface wlan0\n"
                                        "#\n"
                                        "option dns %1.1\n"
                                        "option router %1.1\n"
                                        "option subnet 255.255.255.0\n"
                                        "#\n"
                                        "option domain local\n"
                                        "option lease 86400\n")
                             .arg(p);
    // Only digits and dots are substituted into the template, so Latin-1 loses nothing.
    return text.toLatin1();
}

bool WifiDaemonFiles::udhcpdServesSubnet(const QByteArray &content, const QString &address)
{
    const QString subnet = subnet24Of(address);
    if (subnet.isEmpty())
        return false;
    for (const QByteArray &line : content.split('\n')) {
        for (const QString &bound : udhcpdBoundAddresses(line)) {
            if (subnet24Of(bound) != subnet)
                return false;
        }
    }
    return true;
}

QMap<QString, QString> WifiDaemonFiles::readKeys(const QByteArray &content)
{
    QMap<QString, QString> keys;
    for (const QByteArray &raw : content.split('\n')) {
        QByteArray line = raw;
        // Drops a carriage return so that files with CRLF endings give the same values.
        if (line.endsWith('\r'))
            line.chop(1);
        const int eq = line.indexOf('=');
        // The test eq <= 0 skips both lines without '=' and lines with an empty key such as "=x".
        if (eq <= 0 || line.startsWith('#'))
            continue;
        // The key is trimmed but the value is not: " channel = 6" gives key "channel" and value "
        // 6". insert() replaces an earlier value of the same key.
        keys.insert(QString::fromUtf8(line.left(eq)).trimmed(), QString::fromUtf8(line.mid(eq + 1)));
    }
    return keys;
}
