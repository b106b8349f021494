#pragma once
// The commands that bring the access point up and down: wlan0's address, the
// DHCP server (started without waiting: it stays in the foreground), hostapd
// (it puts itself in the background), and the stop of both daemons. Each is
// an argument vector run through the platform layer one at a time under
// Utils::_system_mutex, and journaled with its usual text.
#include <QString>

class WifiDaemons {
public:
    // "ifconfig wlan0 <address>"; refused (false, nothing run, logged) when
    // `address` is not a dotted IPv4 address.
    static bool addressInterface(const QString &address);
    // "udhcpd -fS /etc/udhcpd.conf &"
    static void startDhcpServer();
    // "/usr/bin/hostapd /etc/rtl_hostapd_2G.conf -B"
    static void startAccessPoint();
    // Looks both daemons up with "pidof" and ends them with "kill -9": first
    // hostapd, then udhcpd; "kill" only for the process ids found.
    static void stop();
};
