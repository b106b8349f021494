/*
 * Seeds the simulated board's Wi-Fi daemon configuration files under the mapped root, and scripts
 * the command runner's canned answers for the network tools. install() creates each file only when
 * it is absent, so a file already on disk is kept unchanged. script() registers each answer as a
 * command, an exit status and optional output text.
 */
#include "sim/wifi_board.h"

#include "platform/command_runner.h"
#include "platform/fd_io.h"
#include "platform/paths.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace sim {

namespace {

// The access point's daemon settings: interface wlan0, channel 6, WPA2 with a pre-shared key.
const char kHostapd[] = "interface=wlan0\n"
                        "driver=rtl871xdrv\n"
                        "ctrl_interface=/var/run/hostapd\n"
                        "ssid=POU-UGUZ_P2\n"
                        "channel=6\n"
                        "hw_mode=g\n"
                        "ieee80211n=1\n"
                        "wpa=2\n"
                        "wpa_passphrase=40719253\n"
                        "wpa_key_mgmt=WPA-PSK\n"
                        "wpa_pairwise=CCMP\n";

const char kUdhcpd[] = "# DHCP server of the access point\n"
                       "start  192.168.22.150\n"
                       "end  192.168.22.199\n"
                       "interface wlan0\n"
                       "option dns 192.168.22.1\n"
                       "option router 192.168.22.1\n"
                       "option subnet 255.255.255.0\n"
                       "option domain local\n"
                       "option lease 86400\n";

const char kSupplicant[] = "ctrl_interface=/var/run/wpa_supplicant\n"
                           "update_config=1\n";

const char kIfconfigWlan0[] =
    "wlan0     Link encap:Ethernet  HWaddr 00:E0:4C:81:92:01  \n"
    "          inet addr:192.168.22.101  Bcast:192.168.22.255  Mask:255.255.255.0\n"
    "          inet6 addr: fe80::2e0:4cff:fe81:9201/64 Scope:Link\n"
    "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n"
    "          RX packets:0 errors:0 dropped:0 overruns:0 frame:0\n"
    "          TX packets:0 errors:0 dropped:0 overruns:0 carrier:0\n"
    "          collisions:0 txqueuelen:1000 \n"
    "          RX bytes:0 (0.0 B)  TX bytes:0 (0.0 B)\n"
    "\n";

const char kRoute[] = "Kernel IP routing table\n"
                      "Destination     Gateway         Genmask         Flags Metric Ref    Use Iface\n"
                      "0.0.0.0         192.168.0.1     0.0.0.0         UG    100    0        0 eth0\n"
                      "192.168.0.0     0.0.0.0         255.255.255.0   U     0      0        0 eth0\n"
                      "192.168.22.0    0.0.0.0         255.255.255.0   U     0      0        0 wlan0\n";

// Writes `text` to the file standing for `systemPath` unless it exists.
void seed(const char *systemPath, const char *text, mode_t mode)
{
    const std::string path = platform::Paths::map(std::string(systemPath));
    // O_EXCL makes open fail when the file exists, so nothing is overwritten; mode applies only to
    // a newly created file, subject to the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return;
    // A failed or short write is not reported; the file stays as written.
    platform::FdIo::writeAll(fd, text, std::strlen(text));
    ::close(fd);
}

} // namespace

void WifiBoard::install()
{
    // The access point's file holds its pass phrase: owner-only.
    seed("/etc/rtl_hostapd_2G.conf", kHostapd, 0600);
    // Readable by all, as it holds no pass phrase.
    seed("/etc/udhcpd.conf", kUdhcpd, 0644);
    seed("/etc/wpa_supplicant.conf", kSupplicant, 0644);
}

void WifiBoard::script()
{
    platform::CommandRunner::script("ifconfig wlan0", 0, kIfconfigWlan0);
    // Scripted with status 1 << 8 and no output text.
    platform::CommandRunner::script("ifconfig wlan1", 1 << 8);
    platform::CommandRunner::script("route -n", 0, kRoute);
    // Scripted with status 1 << 8 and no output text.
    platform::CommandRunner::script("pidof", 1 << 8);
}

} // namespace sim
