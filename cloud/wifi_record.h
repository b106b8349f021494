#pragma once
// The Wi-Fi settings record: the seventeen text fields the access point's
// manager keeps, in their fixed order (the device information reads them by
// position). All empty after construction.
#include <QString>
#include <QStringList>

struct WifiRecord {
    QString work_mode;      // "2": access-point mode
    QString ap_ssid;        // network name
    QString ap_passphrase;  // WPA pass phrase
    QString ap_encryption;  // after a refresh the encryption code, after a set the file's "wpa" value
    QString ap_channel;     // radio channel, decimal
    QString ap_ip;          // IPv4 address of wlan0 (the live one after a refresh)
    QString ap_port;        // TCP control port, decimal
    QString ap_mac;         // MAC of wlan0, 12 hexadecimal digits
    QString sta_ssid;       // station network name and a line feed
    QString sta_psk;        // station pass phrase and a line feed
    QString sta_ip;         // IPv4 address of wlan1
    QString sta_ip2;        // the same, a second copy
    QString sta_gateway;    // default gateway of wlan1
    QString sta_port;       // "5005"
    QString sta_netmask;    // netmask of wlan1 with the probed line's line feed
    QString sta_mac;        // MAC of wlan1, 12 hexadecimal digits
    QString baud_rate;      // "115200"

    static constexpr int kFieldCount = 17;
    // The seventeen fields in their order.
    QStringList fields() const;
};
