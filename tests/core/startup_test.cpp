// Start-up steps of the settings store: device identity and launcher check.
#include "core/device_identity.h"
#include "core/launcher_check.h"
#include "eth0_commands.h"
#include "settings_fixture.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// g_pid has no terminator, so all 32 chars are read, including NULs. This lets a lost identity
// compare equal to 32 NULs.
std::string pidText(const char pid[32])
{
    return std::string(pid, 32);
}

// True only when every char is a digit or a to f. Uppercase letters or a NUL give false.
bool isLowerHex(const std::string &text)
{
    for (char ch : text)
        if (!std::isdigit(static_cast<unsigned char>(ch)) && !(ch >= 'a' && ch <= 'f'))
            return false;
    return true;
}

} // namespace

using StartupTest = SettingsFixture;

// fromWords is deterministic. The identity is the lowercase hex MD5 of the three words laid out as
// 12 little-endian bytes, and its 32 hex chars fill the whole buffer. For example, 0x1A2B3C4D
// becomes 4d 3c 2b 1a.
TEST_F(StartupTest, SameChipWordsGiveTheSameIdentity)
{
    const uint32_t words[3] = {0x1A2B3C4D, 0x00C0FFEE, 0x5EED0161};
    char a[32], b[32];
    DeviceIdentity::fromWords(words, a);
    DeviceIdentity::fromWords(words, b);
    EXPECT_EQ(pidText(a), pidText(b));
    EXPECT_TRUE(isLowerHex(pidText(a))) << pidText(a);
    // MD5 of the twelve little-endian bytes 4d 3c 2b 1a ee ff c0 00 61 01 ed 5e.
    const QByteArray bytes = QByteArray::fromHex("4d3c2b1aeeffc0006101ed5e");
    EXPECT_EQ(pidText(a), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString());

    // One bit more in the third word: 62 in place of 61.
    const uint32_t other[3] = {0x1A2B3C4D, 0x00C0FFEE, 0x5EED0162};
    char c[32];
    DeviceIdentity::fromWords(other, c);
    // Only the ninth byte differs, 62 instead of 61, and the digest follows that byte.
    const QByteArray otherBytes = QByteArray::fromHex("4d3c2b1aeeffc0006201ed5e");
    EXPECT_EQ(pidText(c), QCryptographicHash::hash(otherBytes, QCryptographicHash::Md5).toHex().toStdString());
}

TEST_F(StartupTest, IdentityIsReadThroughTheSocWindow)
{
    platform::HostSoc &soc = platform::HostSoc::instance();
    soc.setChipId(0, 0x11111111);
    soc.setChipId(1, 0x22222222);
    soc.setChipId(2, 0x33333333);
    // The register starts as all ones, so any bit the start-up clears shows. Clearing bit 8
    // (0x100) leaves 0xFFFFFEFF.
    soc.poke32(0x1F00400C, 0xFFFFFFFF);

    // Building the store runs the start-up, which reads the three chip words into g_pid.
    ConfigEngine::pInstance();

    const uint32_t words[3] = {0x11111111, 0x22222222, 0x33333333};
    char expected[32];
    DeviceIdentity::fromWords(words, expected);
    EXPECT_EQ(pidText(g_pid), pidText(expected));
    // Bit 8 of the control register was cleared, nothing else.
    EXPECT_EQ(soc.read32(0x1F00400C), 0xFFFFFEFFu);
}

TEST_F(StartupTest, WithoutTheSocWindowOnlyTheIdentityIsLost)
{
    // With the window failing to open, g_pid stays all NULs while the rest of start-up still runs.
    platform::HostSoc::instance().setOpenFails(true);
    writeSettingsText("[config]\nTcpPort=6000\nZuvLCDLang=7\n");
    QSettings launcher(QString::fromStdString(root.file("/data/configs/led_load_config.ini")), QSettings::IniFormat);
    launcher.setValue("app-1/app_path", "/data/app/zuvK48N -platform linuxfb");
    launcher.sync();
    // The stale line shows that start-up empties the log.
    factoryage_log << "stale line";

    ConfigEngine::pInstance();

    EXPECT_EQ(pidText(g_pid), std::string(32, '\0'));
    EXPECT_EQ(g_port.load(), 6000u);
    EXPECT_EQ(g_lcd_lang_valid.load(), 7u);
    // The launcher file holds the exact path text, so the check sets status 1.
    EXPECT_EQ(g_update_status.load(), 1);
    EXPECT_TRUE(factoryage_log.isEmpty());
    // The settings file made synchronous, then the address applied to eth0.
    std::vector<std::string> expected = {"chattr +S /data/configs/tcpip.ini"};
    // The order is checked: chattr first, then the eth0 address commands.
    for (const std::string &cmd : eth0AddressCommands())
        expected.push_back(cmd);
    EXPECT_EQ(journal(), expected);
}

TEST_F(StartupTest, LauncherCheckNeedsTheExactText)
{
    struct Case {
        const char *name;
        const char *content;  // nullptr: no launcher file
        uint8_t status;
    };
    // Only the exact app_path value in group app-1 gives 1. Each of the other cases gives 0: a
    // quoted value with a trailing blank, another group, a missing key, a missing file, or a value
    // QSettings splits at the comma into a list.
    const Case cases[] = {
        {"exact", "[app-1]\napp_path=/data/app/zuvK48N -platform linuxfb\napp_name=zuvK48N\n", 1},
        {"path alone", "[app-1]\napp_path=/data/app/zuvK48N\n", 0},
        {"trailing blank", "[app-1]\napp_path=\"/data/app/zuvK48N -platform linuxfb \"\n", 0},
        {"other group", "[app-2]\napp_path=/data/app/zuvK48N -platform linuxfb\n", 0},
        {"key missing", "[app-1]\napp_name=zuvK48N\n", 0},
        {"file missing", nullptr, 0},
        {"as a list", "[app-1]\napp_path=/data/app/zuvK48N -platform linuxfb, x\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp destroys the store and resets the globals, so pInstance runs the start-up again
        // for each case.
        TearDown();
        SetUp();
        const QString path = QString::fromStdString(root.file("/data/configs/led_load_config.ini"));
        QFile::remove(path);
        if (c.content) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // 7 is neither answer, so the check must write the status in every case.
        g_update_status = 7;
        ConfigEngine::pInstance();
        EXPECT_EQ(g_update_status.load(), c.status);
        // The check's own answer must agree with the status start-up wrote.
        EXPECT_EQ(LauncherCheck::namesInstalledExecutable(), c.status == 1);
        EXPECT_EQ(QFile::exists(path), c.content != nullptr);  // the check never creates the file
    }
}
