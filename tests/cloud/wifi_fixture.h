#pragma once
// A fresh root with a parameter model, a settings store, the board image's
// daemon files and a Wi-Fi manager of its own without its thread (the tests
// run the steps), the command journal emptied.
#include "cloud/k48_wifi_config.h"
#include "protocol/udpnetmanage.h"
#include "tests/protocol/protocol_fixture.h"

#include <QFile>
#include <QSettings>
#include <memory>
#include <string>

// The daemon files as a board image holds them.
inline const char *kImageHostapd = "interface=wlan0\n"
                                   "ssid=ImageNet\n"
                                   "channel=11\n"
                                   "wpa=3\n"
                                   "wpa_passphrase=image-pass-1\n";
inline const char *kImageUdhcpd = "start  192.168.22.150\nend  192.168.22.199\ninterface wlan0\n";
inline const char *kImageSupplicant = "ctrl_interface=/var/run/wpa_supplicant\nssid=HomeNet\npsk=home-pass\n";

// What the manager's DHCP file holds for an access point in the /24 "a.b.c":
// the pool .150 to .199, host 1 as router and DNS server.
inline std::string udhcpdFileOfSubnet(const std::string &subnet)
{
    return "#\n"
           "start  " + subnet + ".150\n"
           "end  " + subnet + ".199\n"
           "#\n"
           "interface wlan0\n"
           "#\n"
           "option dns " + subnet + ".1\n"
           "option router " + subnet + ".1\n"
           "option subnet 255.255.255.0\n"
           "#\n"
           "option domain local\n"
           "option lease 86400\n";
}

// What "ifconfig wlan0" prints with the access point at 192.168.22.101.
inline const char *kIfconfigWlan0 =
    "wlan0     Link encap:Ethernet  HWaddr 00:E0:4C:81:92:01  \n"
    "          inet addr:192.168.22.101  Bcast:192.168.22.255  Mask:255.255.255.0\n"
    "          inet6 addr: fe80::2e0:4cff:fe81:9201/64 Scope:Link\n"
    "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n";

class WifiFixture : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        writeEtc("/etc/rtl_hostapd_2G.conf", kImageHostapd);
        writeEtc("/etc/udhcpd.conf", kImageUdhcpd);
        writeEtc("/etc/wpa_supplicant.conf", kImageSupplicant);
        wifi_ap_state = 0;
        g_wifi_reset_flag = 0;
        wifi = std::make_unique<K48_WIFI_CONFIG>();
        K48_WIFI_CONFIG::p_wifi = wifi.get();
        wifi->reset_state();
        platform::CommandRunner::clearJournal();
    }

    void TearDown() override
    {
        // The "AT+" port's thread (when a test served it) calls in no more;
        // a call still inside finishes before the manager goes.
        udpnetManage::wifi_ready.clear();
        udpnetManage::wifi_handle.clear();
        wifi.reset();
        K48_WIFI_CONFIG::p_wifi = nullptr;
        wifi_ap_state = 0;
        g_wifi_reset_flag = 0;
        ProtocolFixture::TearDown();
    }

    void writeEtc(const std::string &systemPath, const std::string &text)
    {
        QFile f(QString::fromStdString(root.file(systemPath)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
    }

    // The three start-up steps: wlan0 addressed, both daemons started.
    void bringUp()
    {
        for (int i = 0; i < 3; ++i)
            wifi->wifi_ap_start_up();
        ASSERT_EQ(wifi_ap_state.load(), 3);
    }

    void setSwitch(uint8_t value)
    {
        QMutexLocker lock(&ParaHandoff::mutex());
        block().setU8(RamPara::WIFI_SWITCH, value);
    }

    QString setting(const char *key)
    {
        QSettings ini(QString::fromStdString(root.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return ini.value(QStringLiteral("config/") + QLatin1String(key)).toString();
    }

    std::vector<std::string> journal() const { return platform::CommandRunner::journal(); }

    std::unique_ptr<K48_WIFI_CONFIG> wifi;
};
