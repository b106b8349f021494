#pragma once
// The two daemons' configuration files as the Wi-Fi manager writes them: the
// access point's "/etc/rtl_hostapd_2G.conf" (27 lines from the record) and
// the DHCP server's "/etc/udhcpd.conf" (12 lines from the address), and the
// reading of "key=value" lines back from the access point's file.
#include "cloud/wifi_record.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class WifiDaemonFiles {
public:
    static const char *const kHostapdFile;      // "/etc/rtl_hostapd_2G.conf"
    static const char *const kUdhcpdFile;       // "/etc/udhcpd.conf"
    static const char *const kSupplicantFile;   // "/etc/wpa_supplicant.conf"
    // Lines of the access point's file.
    static constexpr int kHostapdLines = 27;

    // The access point's file: 27 lines, each ended by a line feed, in UTF-8.
    static QByteArray hostapdText(const WifiRecord &record);
    // The DHCP file for the access point at `address`: the pool .150 to .199
    // and .1 as router and DNS server of its /24. Empty when `address` is not
    // a dotted IPv4 address.
    static QByteArray udhcpdText(const QString &address);
    // Whether the DHCP file `content` serves the subnet that udhcpdText()
    // gives `address` (its /24): every pool bound ("start", "end") and every
    // router ("option router", "opt router") the file names lies in it. A
    // value that is not an address does not; a line the file does not have
    // is not looked at. False when `address` is not a dotted IPv4 address.
    static bool udhcpdServesSubnet(const QByteArray &content, const QString &address);
    // The "key=value" lines of a file in UTF-8, values taken whole (up to the
    // line's end, without the line feed) as the daemon reads them; a key met
    // twice keeps its last value. Comment lines ("#") and lines without "="
    // are skipped.
    static QMap<QString, QString> readKeys(const QByteArray &content);
};
