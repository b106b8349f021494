// The settings store: defaults, kept values, write-back, bad values, locking.
#include "settings_fixture.h"

#include "core/access_code.h"
#include "file_rewrites.h"
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>
#include <thread>

namespace {

// One row of the default table: the key under the config group and its default text.
struct Expected {
    const char *key;
    QString text;  // as QSettings reads it back from the file
};

// Rows are in ConfigItem numbering order: the test below checks that row i maps to enum value i. A
// null text marks a salted hash that changes from file to file, so those rows are checked through
// AccessCode::matches instead of by text.
const std::vector<Expected> &defaults()
{
    static const std::vector<Expected> table = {
        {"TcpPort", "5005"},
        {"UdpPort", "5008"},
        {"IPAddress", "192.168.0.199"},
        {"SubNetMask", "255.255.255.0"},
        {"GateWay", "192.168.0.1"},
        {"MAC", "FF:FF:FF:FF:FF:FF"},
        {"Barcode", " "},
        {"WifiIPAddress", "192.168.22.101"},
        {"EDIDCheck", "Once"},
        {"SourceCheck", "255"},
        {"ImageLayoutPassword", "No"},
        {"zAvodezavserverip", " "},
        {"zAvodezavserverport", " "},
        {"zAvodezavuserip", " "},
        {"zAvodezavcontrollername", " "},
        {"ZuvMaxPixel_UINT", "15728640"},
        {"usbupgradedir", "ZUV-K36"},
        {"ZuvLCDLang", "65567"},
        {"WifiPassphrase", "40719253"},
        {"ImageLayoutCode", QString()},  // salted hashes of "417" and "952"
        {"AgingCode", QString()},        // a salted hash of "6093"
    };
    return table;
}

// Counts exact whole-line matches, so a journal line that only contains the text is not counted.
int countOf(const std::vector<std::string> &lines, const std::string &line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

} // namespace

using ConfigEngineTest = SettingsFixture;

TEST_F(ConfigEngineTest, FreshRootGetsAllTwentyOneDefaultsAndOneChattr)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(ConfigEngine::p_config, config);

    QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
    file.beginGroup("config");
    // Exactly 21 keys means every default was written and nothing extra was added.
    EXPECT_EQ(file.childKeys().size(), 21);
    for (const Expected &e : defaults()) {
        if (!e.text.isNull()) {
            EXPECT_EQ(file.value(e.key).toString(), e.text) << e.key;
        }
    }
    const QString codes = file.value("ImageLayoutCode").toString();
    EXPECT_TRUE(AccessCode::matches(codes, "417"));
    EXPECT_TRUE(AccessCode::matches(codes, "952"));
    const QString aging = file.value("AgingCode").toString();
    EXPECT_TRUE(AccessCode::matches(aging, "6093"));
    EXPECT_FALSE(AccessCode::matches(aging, "417"));
    // No field of the stored texts is a code in clear (the hex digits of a
    // salt or hash may hold the same digits by chance, so whole fields are
    // compared).
    for (const QString &stored : {codes, aging})
        for (const QString &field : QString(stored).replace(QLatin1Char(' '), QLatin1Char(':')).split(QLatin1Char(':')))
            EXPECT_TRUE(field != "417" && field != "952" && field != "6093") << stored.toStdString();

    // The chattr line must be in the journal exactly once after the startup on a fresh root.
    EXPECT_EQ(countOf(journal(), "chattr +S /data/configs/tcpip.ini"), 1);
    // 0x1001F is 65567, the same number as the stored ZuvLCDLang text, so the global follows the
    // setting.
    EXPECT_EQ(g_lcd_lang_valid.load(), 0x1001Fu);
    EXPECT_EQ(g_zuv_max_pixel.load(), 15728640u);
}

TEST_F(ConfigEngineTest, ItemsAreNumberedInTableOrderAndMapped)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    // ConfigNameCount equal to 21 ties the enum to the table length, so i can serve both as a
    // table row and as an enum value in the loop.
    ASSERT_EQ(ConfigItem::ConfigNameCount, 21);
    for (int i = 0; i < ConfigItem::ConfigNameCount; ++i) {
        const QString key = QStringLiteral("config/") + QLatin1String(defaults()[i].key);
        ASSERT_TRUE(ConfigItem::_itemMap.contains(key)) << defaults()[i].key;
        EXPECT_EQ(ConfigItem::_itemMap.value(key), i) << defaults()[i].key;
        if (!defaults()[i].text.isNull()) {
            EXPECT_EQ(config->read_config_variant(static_cast<ConfigItem::ConfigName>(i)).toString(), defaults()[i].text)
                << defaults()[i].key;
        }
    }
}

TEST_F(ConfigEngineTest, StoredPortIsKeptAndMissingKeysAdded)
{
    // Only TcpPort is stored. The store must keep 6000 and add the 20 missing keys with their
    // defaults, leaving 21 keys in all.
    writeSettingsText("[config]\nTcpPort=6000\n");
    ConfigEngine::pInstance();

    // Both port globals take the stored value, not the default 5005.
    EXPECT_EQ(g_port.load(), 6000u);
    EXPECT_EQ(g_int_tcp_port.load(), 6000u);
    QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
    file.beginGroup("config");
    EXPECT_EQ(file.childKeys().size(), 21);
    EXPECT_EQ(file.value("TcpPort").toString(), "6000");
    EXPECT_EQ(file.value("GateWay").toString(), "192.168.0.1");
}

TEST_F(ConfigEngineTest, WrittenValueReadsBackThroughAFreshQSettings)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    config->write_config_variant(ConfigItem::EDIDCheck, QStringLiteral("Never"));
    // An int is written here, yet the file and the reads give back the text "7001".
    config->write_config_variant(ConfigItem::TcpPort, 7001);

    QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
    EXPECT_EQ(file.value("config/EDIDCheck").toString(), "Never");
    EXPECT_EQ(file.value("config/TcpPort").toString(), "7001");
    EXPECT_EQ(config->read_config_variant(ConfigItem::EDIDCheck).toString(), "Never");

    // And a store built again from the file keeps them.
    ConfigEngine::destroyInstance();
    // After destroyInstance() the store is rebuilt from the file, so "Never" and g_port 7001 must
    // come from disk, not from the old instance's memory.
    EXPECT_EQ(ConfigEngine::pInstance()->read_config_variant(ConfigItem::EDIDCheck).toString(), "Never");
    EXPECT_EQ(g_port.load(), 7001u);
}

TEST_F(ConfigEngineTest, SettingsWrittenTogetherAreOneRewriteOfTheFile)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    // Set up before any write, FileRewrites reports through count() how many times the settings
    // file has been rewritten since.
    FileRewrites rewrites(settingsFile());
    ASSERT_TRUE(rewrites.ok());
    config->write_config_variants({{ConfigItem::IPAddress, QStringLiteral("10.9.8.7")},
                                   {ConfigItem::GateWay, QStringLiteral("10.9.8.1")},
                                   {ConfigItem::SubNetMask, QStringLiteral("255.255.255.0")},
                                   {ConfigItem::TcpPort, 6001}});
    // Four values given together must cost one rewrite, not four.
    EXPECT_EQ(rewrites.count(), 1);
    {
        QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
        EXPECT_EQ(file.value("config/IPAddress").toString(), "10.9.8.7");
        EXPECT_EQ(file.value("config/GateWay").toString(), "10.9.8.1");
        EXPECT_EQ(file.value("config/SubNetMask").toString(), "255.255.255.0");
        EXPECT_EQ(file.value("config/TcpPort").toString(), "6001");
    }
    EXPECT_EQ(config->read_config_variant(ConfigItem::IPAddress).toString(), "10.9.8.7");
    EXPECT_EQ(config->read_config_variant(ConfigItem::TcpPort).toInt(), 6001);

    // One setting alone is one rewrite too; a number out of range among the
    // values is passed over; nothing to store rewrites nothing.
    config->write_config_variant(ConfigItem::EDIDCheck, QStringLiteral("Never"));
    // The counts trace as follows: 1 after the batch, 2 after a single write, 3 after a batch that
    // skips its ConfigNameCount entry but stores Barcode. The empty batch and a batch holding only
    // an out-of-range entry leave the count at 3.
    EXPECT_EQ(rewrites.count(), 2);
    config->write_config_variants({{ConfigItem::ConfigNameCount, QStringLiteral("x")},
                                   {ConfigItem::Barcode, QStringLiteral("SN-9")}});
    EXPECT_EQ(rewrites.count(), 3);
    config->write_config_variants({});
    config->write_config_variants({{ConfigItem::ConfigNameCount, QStringLiteral("x")}});
    EXPECT_EQ(rewrites.count(), 3);
    QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
    EXPECT_EQ(file.value("config/Barcode").toString(), "SN-9");
    file.beginGroup("config");
    // The skipped out-of-range entries added no key.
    EXPECT_EQ(file.childKeys().size(), 21);
}

TEST_F(ConfigEngineTest, ValuesThatAreNotTextCountAsAbsent)
{
    // A list, an empty value and a structured value are replaced by the defaults.
    writeSettingsText("[config]\nIPAddress=10.0.0.1, 10.0.0.2\nGateWay=\nEDIDCheck=@Rect(1 2 3 4)\n"
                      "Barcode=AB-12\n");
    // QSettings reads the comma-separated IPAddress as a list, GateWay as empty and @Rect(...) as
    // a rectangle. Each of these gets its default, while the plain-text Barcode is kept.
    ConfigEngine *config = ConfigEngine::pInstance();

    EXPECT_EQ(config->read_config_variant(ConfigItem::IPAddress).toString(), "192.168.0.199");
    EXPECT_EQ(config->read_config_variant(ConfigItem::GateWay).toString(), "192.168.0.1");
    EXPECT_EQ(config->read_config_variant(ConfigItem::EDIDCheck).toString(), "Once");
    EXPECT_EQ(config->read_config_variant(ConfigItem::Barcode).toString(), "AB-12");
    // The string globals mirror the values the store chose, not the raw file contents.
    EXPECT_EQ(g_str_ip, "192.168.0.199");
    EXPECT_EQ(g_str_barcode, "AB-12");

    QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
    // The defaults also overwrite the bad values in the file.
    EXPECT_EQ(file.value("config/IPAddress").toString(), "192.168.0.199");
    EXPECT_EQ(file.value("config/EDIDCheck").toString(), "Once");
}

TEST_F(ConfigEngineTest, EmptyOrGarbageFileGivesDefaultsWrittenBack)
{
    // The contents include a zero byte, bytes that are not valid text and no [config] group.
    // sizeof includes the final zero.
    static const char garbage[] = "\x01\x02\xff\xfe garbage without any group\n\x00\x00";
    const std::vector<QByteArray> contents = {
        QByteArray(),
        QByteArray(garbage, sizeof garbage),
        QByteArray(4096, '\xff'),
    };
    for (const QByteArray &content : contents) {
        // The contents are not printable, so the trace shows them as hex.
        SCOPED_TRACE(content.toHex().toStdString());
        // The fixture is restarted by hand so that each content is tried as if in its own test,
        // not on the file and store left by the previous case.
        TearDown();
        SetUp();
        writeSettingsText(content);
        ConfigEngine *config = ConfigEngine::pInstance();
        EXPECT_EQ(config->read_config_variant(ConfigItem::TcpPort).toInt(), 5005);
        EXPECT_EQ(g_port.load(), 5005u);
        QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
        file.beginGroup("config");
        EXPECT_EQ(file.childKeys().size(), 21);
        // A key other than the one read back also holds its default, so the whole table was
        // written back.
        EXPECT_EQ(file.value("ZuvLCDLang").toString(), "65567");
    }
}

TEST_F(ConfigEngineTest, SettingsFileIsPrivateToItsOwner)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    struct stat st {};
    ASSERT_EQ(::stat(settingsFile().c_str(), &st), 0);
    // st_mode & 0777 keeps only the permission bits, and 0600 means the owner may read and write
    // while no one else may do anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    config->write_config_variant(ConfigItem::Barcode, QStringLiteral("SN-1"));
    ASSERT_EQ(::stat(settingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file that went missing comes back private, holding the written value.
    ASSERT_EQ(::unlink(settingsFile().c_str()), 0);
    // The write recreates the deleted file, and the recreated file must also be mode 0600 and hold
    // SN-2.
    config->write_config_variant(ConfigItem::Barcode, QStringLiteral("SN-2"));
    ASSERT_EQ(::stat(settingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
    EXPECT_EQ(file.value("config/Barcode").toString(), "SN-2");
}

TEST_F(ConfigEngineTest, StartupStepsRunOnceOnly)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    const std::vector<std::string> first = journal();
    // The eth0 check from the fixture is run once by the first pInstance().
    EXPECT_EQ(countOf(first, kEth0Check), 1);

    // Values set in memory are not overwritten by a later call.
    g_port = 1234;
    // If the startup ran again, these would be reset to the port and LCD-language values loaded
    // from the file, and the checks below would fail.
    g_lcd_lang_valid = 3;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ConfigEngine::pInstance(), config);
    // An unchanged journal means no startup command ran a second time.
    EXPECT_EQ(journal(), first);
    EXPECT_EQ(g_port.load(), 1234u);
    EXPECT_EQ(g_lcd_lang_valid.load(), 3u);
}

TEST_F(ConfigEngineTest, ConcurrentWritersLoseNothing)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    // Each writer makes 100 writes to its own key, while a third thread reads during them. The
    // file must end with both last values and all 21 keys, so neither key's final write is undone
    // by the other thread's rewrite.
    auto writer = [config](ConfigItem::ConfigName name, const char *prefix) {
        for (int i = 0; i < 100; ++i)
            config->write_config_variant(name, QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(i));
    };
    std::thread a(writer, ConfigItem::Barcode, "bar");
    std::thread b(writer, ConfigItem::usbupgradedir, "dir");
    std::thread c([config] {
        for (int i = 0; i < 200; ++i)
            config->read_config_variant(ConfigItem::Barcode);
    });
    a.join();
    b.join();
    c.join();

    QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
    EXPECT_EQ(file.value("config/Barcode").toString(), "bar-99");
    EXPECT_EQ(file.value("config/usbupgradedir").toString(), "dir-99");
    file.beginGroup("config");
    EXPECT_EQ(file.childKeys().size(), 21);
}

TEST_F(ConfigEngineTest, OutOfRangeNumbersAreIgnored)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    // Reads of ConfigNameCount or -1 give an invalid QVariant, and a write to ConfigNameCount adds
    // no key.
    EXPECT_FALSE(config->read_config_variant(ConfigItem::ConfigNameCount).isValid());
    EXPECT_FALSE(config->read_config_variant(static_cast<ConfigItem::ConfigName>(-1)).isValid());
    config->write_config_variant(ConfigItem::ConfigNameCount, QStringLiteral("x"));
    QSettings file(QString::fromStdString(settingsFile()), QSettings::IniFormat);
    file.beginGroup("config");
    EXPECT_EQ(file.childKeys().size(), 21);
}
