// The items of "AT+SETDATA=2": what is taken, what the files get, and every
// item that is refused.
#include "cloud/wifi_set_data.h"

#include <gtest/gtest.h>

namespace {

// This is the configured pass phrase, used when item 4 arrives empty. It is 8 characters, so it
// passes the same length rule as a given one.
const QString kDefault = QStringLiteral("40719253");

// The command with item `index` replaced by `value`.
QStringList with(int index, const QString &value)
{
    // The baseline splits at commas into exactly eight items: head, restart flag, SSID, encryption
    // code, pass phrase, channel code, address and port.
    QStringList items = QStringLiteral("AT+SETDATA=2,1,TestNet,3,abcdefgh,5,192.168.50.1,5005").split(',');
    items[index] = value;
    return items;
}

} // namespace

TEST(WifiSetData, ValidItemsGiveTheFileValues)
{
    WifiSetData::Values v;
    // Replacing item 0 with its own text leaves the baseline unchanged, so this checks every item
    // at its valid value.
    ASSERT_TRUE(WifiSetData::parse(with(0, "AT+SETDATA=2"), kDefault, &v));
    EXPECT_TRUE(v.restart);
    EXPECT_EQ(v.ssid, "TestNet");
    EXPECT_EQ(v.encryption, "2");
    EXPECT_EQ(v.passphrase, "abcdefgh");
    // The file channel is the code plus one. The baseline code 5 gives "6", and the edges 0 and 13
    // give "1" and "14" further down.
    EXPECT_EQ(v.channel, "6");
    EXPECT_EQ(v.address, "192.168.50.1");
    EXPECT_EQ(v.port, "5005");

    // Of the flags tried, only "1" sets restart; "0" and "yes" both clear it and still parse.
    ASSERT_TRUE(WifiSetData::parse(with(1, "0"), kDefault, &v));
    EXPECT_FALSE(v.restart);
    ASSERT_TRUE(WifiSetData::parse(with(1, "yes"), kDefault, &v));
    EXPECT_FALSE(v.restart);
    ASSERT_TRUE(WifiSetData::parse(with(4, ""), kDefault, &v));
    EXPECT_EQ(v.passphrase, kDefault);
}

TEST(WifiSetData, EncryptionCodeBecomesTheFileValue)
{
    // Codes 1 and 2 share file value "1"; 3 and 4 become "2" and "3".
    const std::pair<const char *, const char *> table[] = {{"0", "0"}, {"1", "1"}, {"2", "1"}, {"3", "2"}, {"4", "3"}};
    for (const auto &row : table) {
        WifiSetData::Values v;
        ASSERT_TRUE(WifiSetData::parse(with(3, row.first), kDefault, &v)) << row.first;
        EXPECT_EQ(v.encryption, row.second) << row.first;
    }
}

TEST(WifiSetData, BoundaryValuesAreTaken)
{
    // The SSID limit counts UTF-8 bytes: 16 × "é" at 2 bytes each is exactly 32, and 17 (34 bytes)
    // is refused below. The addresses .149 and .200 sit right outside the .150–.199 DHCP pool and
    // are accepted.
    const std::pair<int, QString> table[] = {
        {2, QString(32, 'x')},                       // 32 bytes
        {2, QString(16, QChar(0xE9))},               // 16 x "é": 32 bytes of UTF-8
        {2, QStringLiteral("a;b \"c\" =d")},
        {4, QString(8, 'p')},
        {4, QString(63, '~')},
        {4, QStringLiteral("with blank ;=\"\\")},
        {5, "0"},
        {5, "13"},
        {6, "10.0.0.1"},
        {6, "192.168.50.149"},
        {6, "192.168.50.200"},
        {6, "192.168.50.254"},
        // First octets a host may give an interface, at their edges.
        {6, "1.0.0.1"},
        {6, "126.255.255.254"},
        {6, "128.0.0.1"},
        {6, "223.255.255.254"},
        {7, "1"},
        {7, "65535"},
    };
    for (const auto &row : table) {
        WifiSetData::Values v;
        EXPECT_TRUE(WifiSetData::parse(with(row.first, row.second), kDefault, &v))
            << row.first << " " << row.second.toStdString();
    }
    WifiSetData::Values v;
    ASSERT_TRUE(WifiSetData::parse(with(5, "0"), kDefault, &v));
    EXPECT_EQ(v.channel, "1");
    ASSERT_TRUE(WifiSetData::parse(with(5, "13"), kDefault, &v));
    EXPECT_EQ(v.channel, "14");
}

TEST(WifiSetData, InvalidItemsAreRefused)
{
    // Items 2 and 4 refuse control characters, C1 and replacement characters. A line feed in the
    // SSID would otherwise start a new line in a daemon file. Numbers with a leading zero or a
    // sign ("03", "005", "+5005") are refused. Addresses must be plain dotted IPv4 outside the
    // pool, not the network's .0 or .255 host, and not in 0, 127 or 224 and above.
    const std::pair<int, QString> table[] = {
        {2, ""},
        {2, QString(33, 'x')},
        {2, QString(17, QChar(0xE9))},               // 34 bytes
        {2, QStringLiteral("a\nctrl_interface=/tmp")},
        {2, QStringLiteral("a\rb")},
        {2, QStringLiteral("a\tb")},
        {2, QStringLiteral("a\x7f")},
        {2, QString(QStringLiteral("a")) + QChar(0x85)},
        {2, QString(QStringLiteral("a")) + QChar(QChar::ReplacementCharacter)},
        {3, ""},
        {3, "5"},
        {3, "x"},
        {3, "03"},
        {3, "-1"},
        {4, QString(7, 'p')},
        {4, QString(64, 'p')},
        {4, QString(QStringLiteral("pässwort"))},
        {4, QStringLiteral("abcdefgh\n")},
        {5, "14"},
        {5, "20"},
        {5, "-1"},
        {5, "x"},
        {5, ""},
        {5, "005"},
        {6, "192.168.50.1;reboot"},
        {6, "192.168.50.0"},
        {6, "192.168.50.255"},
        {6, "192.168.50.150"},
        {6, "192.168.50.199"},
        {6, "192.168.50"},
        {6, "256.1.1.1"},
        {6, " 192.168.50.1"},
        {6, "192.168.050.1"},
        // Not an address a host may give an interface: this network,
        // loopback, multicast and above.
        {6, "0.1.2.3"},
        {6, "127.0.0.1"},
        {6, "127.1.2.3"},
        {6, "224.1.2.3"},
        {6, "239.255.255.1"},
        {6, "240.1.2.3"},
        {6, "254.1.2.3"},
        {6, ""},
        {7, "0"},
        {7, "65536"},
        {7, "x"},
        {7, ""},
        {7, "+5005"},
    };
    for (const auto &row : table) {
        WifiSetData::Values v;
        // The sentinel checks that a refused command writes nothing into the output, so no partial
        // set of values is left behind.
        v.ssid = QStringLiteral("untouched");
        EXPECT_FALSE(WifiSetData::parse(with(row.first, row.second), kDefault, &v))
            << row.first << " " << row.second.toStdString();
        EXPECT_EQ(v.ssid, "untouched");
    }
}

TEST(WifiSetData, ItemCountMustBeEight)
{
    WifiSetData::Values v;
    QStringList items = with(0, "AT+SETDATA=2");
    // Every prefix of 1 to 7 items is refused, as is a ninth item below. The item count is exact,
    // not a minimum.
    for (int n = 1; n < 8; ++n)
        EXPECT_FALSE(WifiSetData::parse(items.mid(0, n), kDefault, &v)) << n;
    items << QStringLiteral("extra");
    EXPECT_FALSE(WifiSetData::parse(items, kDefault, &v));
    // A network name with a comma arrives as one item too many.
    EXPECT_FALSE(WifiSetData::parse(QStringLiteral("AT+SETDATA=2,1,Test,Net,3,abcdefgh,5,192.168.50.1,5005").split(','),
                                    kDefault, &v));
}

TEST(WifiSetData, EmptyPassPhraseNeedsAValidConfiguredOne)
{
    WifiSetData::Values v;
    // "short" is under 8 characters, so an empty item cannot fall back to it. An empty configured
    // value is refused too.
    EXPECT_FALSE(WifiSetData::parse(with(4, ""), QStringLiteral("short"), &v));
    EXPECT_FALSE(WifiSetData::parse(with(4, ""), QString(), &v));
    // A pass phrase given in the command is used without the configured one being checked.
    EXPECT_TRUE(WifiSetData::parse(with(4, "given-pass"), QStringLiteral("short"), &v));
}
