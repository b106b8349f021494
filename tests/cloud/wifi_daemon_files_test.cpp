// The daemons' files as the Wi-Fi manager writes them, and the reading of
// the access point's file back.
#include "cloud/wifi_daemon_files.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(WifiDaemonFiles, AccessPointFileHasItsTwentySevenLines)
{
    WifiRecord r;
    // Non-ASCII SSID text must come out as its UTF-8 bytes, as the second expected line spells
    // out.
    r.ap_ssid = QStringLiteral("Café 网络");
    r.ap_channel = QStringLiteral("6");
    r.ap_encryption = QStringLiteral("2");
    r.ap_passphrase = QStringLiteral("abcdefgh");
    const QByteArray text = WifiDaemonFiles::hostapdText(r);
    QList<QByteArray> lines = text.split('\n');
    // Twenty-seven lines, each ending in a line feed, split into 28 pieces, the last of them
    // empty.
    ASSERT_EQ(lines.size(), 28);  // each line ends with a line feed
    EXPECT_TRUE(lines.last().isEmpty());
    const QRegularExpression uuid(QStringLiteral("^uuid=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
                                  QRegularExpression::CaseInsensitiveOption);
    // The fifteenth line's identity is checked only by its UUID shape. It is then replaced with
    // "uuid" so every other line can be compared exactly.
    EXPECT_TRUE(uuid.match(QString::fromLatin1(lines[14])).hasMatch()) << lines[14].constData();
    lines[14] = "uuid";
    const QList<QByteArray> expected = {
        "interface=wlan0",
        "ssid=Caf\xc3\xa9 \xe7\xbd\x91\xe7\xbb\x9c",
        "ctrl_interface=/var/run/hostapd",
        "channel=6",
        "hw_mode=g",
        "driver=rtl871xdrv",
        "wpa=2",
        "wpa_passphrase=abcdefgh",
        "wpa_key_mgmt=WPA-PSK",
        "wpa_pairwise=CCMP",
        "ieee80211n=1",
        "ht_capab=[SHORT-GI-20][SHORT-GI-40][HT40+]",
        "eap_server=1",
        "wps_state=2",
        "uuid",
        "device_name=RTL8192CU",
        "manufacturer=Realtek",
        "model_name=RTW_SOFTAP",
        "model_number=WLAN_CU",
        "serial_number=12345",
        "device_type=6-0050F204-1",
        "os_version=01020300",
        "config_methods=label display push_button keypad",
        "beacon_int=100",
        "wme_enabled=1",
        "max_num_sta=8",
        "wpa_group_rekey=86400",
        "",
    };
    EXPECT_EQ(lines, expected);
    // The same identity on every write.
    EXPECT_EQ(WifiDaemonFiles::hostapdText(WifiRecord()).split('\n')[14], text.split('\n')[14]);
}

TEST(WifiDaemonFiles, DhcpFileServesHostsOfTheAddressSubnet)
{
    EXPECT_EQ(WifiDaemonFiles::udhcpdText(QStringLiteral("10.20.30.40")),
              QByteArray("#\n"
                         "start  10.20.30.150\n"
                         "end  10.20.30.199\n"
                         "#\n"
                         "interface wlan0\n"
                         "#\n"
                         "option dns 10.20.30.1\n"
                         "option router 10.20.30.1\n"
                         "option subnet 255.255.255.0\n"
                         "#\n"
                         "option domain local\n"
                         "option lease 86400\n"));
    // Not an address: nothing to write (never a read past the parts).
    for (const char *bad : {"10.20", "", "ERR", "10.20.30.40\n", "1.2.3.4;x"})
        EXPECT_TRUE(WifiDaemonFiles::udhcpdText(QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST(WifiDaemonFiles, KeysAreReadWholeAsTheDaemonReadsThem)
{
    // The value is everything after the first '=', kept raw with its quotes, backslashes and
    // trailing space. A CR before the LF is dropped, and the last line is read without a line
    // feed.
    const QByteArray content = "# comment=ignored\n"
                               "ssid=a;b \"c\" \\d \n"
                               "wpa=1\r\n"
                               "no equals sign\n"
                               "channel=3\n"
                               "channel=9\n"
                               "wpa_passphrase=\n"
                               "ssid2=Caf\xc3\xa9";
    const QMap<QString, QString> keys = WifiDaemonFiles::readKeys(content);
    EXPECT_EQ(keys.value("ssid"), QStringLiteral("a;b \"c\" \\d "));
    EXPECT_EQ(keys.value("wpa"), QStringLiteral("1"));
    // For a repeated key the later line wins.
    EXPECT_EQ(keys.value("channel"), QStringLiteral("9"));
    EXPECT_TRUE(keys.contains("wpa_passphrase"));
    EXPECT_EQ(keys.value("wpa_passphrase"), QString());
    EXPECT_EQ(keys.value("ssid2"), QStringLiteral("Café"));
    EXPECT_FALSE(keys.contains("# comment"));
    // Only ssid, wpa, channel, wpa_passphrase and ssid2 are kept. The comment line and the line
    // without '=' add no key.
    EXPECT_EQ(keys.size(), 5);
}
