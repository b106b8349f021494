// The built program started as the board's launcher would: settings file,
// recorded commands, nothing executed, the tick running, a clean stop.
#include "eth0_commands.h"
#include "k48_process.h"
#include "loopback.h"
#include "wait_until.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {


const std::vector<std::string> kAddressSequence = eth0AddressCommands();

// True when `needle` appears in `lines` as consecutive lines.
bool containsSequence(const std::vector<std::string> &lines, const std::vector<std::string> &needle)
{
    return std::search(lines.begin(), lines.end(), needle.begin(), needle.end()) != lines.end();
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string all;
    for (const std::string &l : lines)
        all += l + "\n";
    return all;
}

// Stand-ins for the tools the board runs, first on the program's PATH: each
// would leave a mark in `marks` if it were ever executed.
class TrapTools {
public:
    TrapTools()
    {
        QDir(bin_.path()).mkpath(QStringLiteral("bin"));
        for (const char *tool : {"ifconfig", "route", "ip", "chattr", "reboot", "sync", "sh", "bash"}) {
            const QString path = bin_.path() + "/bin/" + tool;
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QStringLiteral("#!/bin/sh\necho \"$0 $*\" >> '%1/%2'\n").arg(marks_.path(), tool).toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    std::string path() const { return bin_.path().toStdString() + "/bin:" + std::getenv("PATH"); }
    QStringList marks() const { return QDir(marks_.path()).entryList(QDir::Files); }

private:
    QTemporaryDir bin_;
    QTemporaryDir marks_;
};

} // namespace

TEST(StartupE2E, FreshRootComesUpWithSettingsRecordedCommandsAndTicks)
{
    TrapTools traps;
    K48Process k48;
    k48.setEnv("PATH", traps.path());
    ASSERT_TRUE(k48.startAndWaitRunning(K48Process::kLongStartMs)) << k48.output();

    // The settings file holds all twenty-one keys with their defaults (the access codes hashed).
    QSettings ini(QString::fromStdString(k48.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
    ini.beginGroup("config");
    EXPECT_EQ(ini.childKeys().size(), 21) << ini.childKeys().join(',').toStdString();
    EXPECT_EQ(ini.value("TcpPort").toString(), "5005");
    EXPECT_EQ(ini.value("ZuvLCDLang").toString(), "65567");
    EXPECT_TRUE(ini.value("ImageLayoutCode").toString().startsWith("pbkdf2-sha256:"));
    EXPECT_TRUE(ini.value("AgingCode").toString().startsWith("pbkdf2-sha256:"));
    EXPECT_EQ(ini.value("ZuvMaxPixel_UINT").toString(), "15728640");
    EXPECT_EQ(ini.value("Barcode").toString(), " ");
    EXPECT_EQ(QFile::permissions(QString::fromStdString(k48.file("/data/configs/tcpip.ini"))) & 0x0FFF,
              QFile::ReadUser | QFile::WriteUser);  // 0600

    // The commands are recorded with their exact texts, in order.
    const std::vector<std::string> log = k48.commandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "chattr +S /data/configs/tcpip.ini"), 1) << joined(log);
    EXPECT_TRUE(containsSequence(log, kAddressSequence)) << joined(log);

    // The tick advances once the event loop runs.
    const std::string first = k48.stateValue("core.G_timeTicks");
    ASSERT_FALSE(first.empty()) << k48.output();
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string now = k48.stateValue("core.G_timeTicks");
            return !now.empty() && std::stoul(now) > std::stoul(first);
        },
        5000, 50))
        << "the tick stays at " << first;
    EXPECT_EQ(k48.stateValue("core.g_page_focus"), "0");
    // The identity of the simulated board's default chip-ID words 0x1A2B3C4D,
    // 0x00C0FFEE, 0x5EED0161: MD5 of their little-endian bytes.
    EXPECT_EQ(k48.stateValue("core.g_pid"),
              QCryptographicHash::hash(QByteArray::fromHex("4d3c2b1aeeffc0006101ed5e"), QCryptographicHash::Md5)
                  .toHex()
                  .toStdString());

    // SIGTERM ends it at once with exit code 0.
    ASSERT_TRUE(k48.sendSignal(SIGTERM));
    ASSERT_TRUE(k48.waitForExit(5000)) << k48.output();
    EXPECT_EQ(k48.termSignal(), 0);
    EXPECT_EQ(k48.exitCode(), 0) << k48.output();

    // None of the recorded commands was executed.
    EXPECT_TRUE(traps.marks().isEmpty()) << traps.marks().join(',').toStdString();
}

TEST(StartupE2E, StoredSettingsLauncherAndMissingEth0)
{
    K48Process k48;
    ASSERT_TRUE(k48.writeFile("/data/configs/tcpip.ini", "[config]\nTcpPort=6000\nIPAddress=10.1.1.5\n"));
    ASSERT_TRUE(k48.writeFile("/data/configs/led_load_config.ini",
                              "[app-1]\napp_path=/data/app/zuvK48N -platform linuxfb\napp_name=zuvK48N\n"));
    ASSERT_TRUE(k48.writeFile("/sim/board.json", R"({"faults": {"eth0_present": 0}})"));
    ASSERT_TRUE(k48.startAndWaitRunning(K48Process::kLongStartMs)) << k48.output();

    QSettings ini(QString::fromStdString(k48.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
    ini.beginGroup("config");
    EXPECT_EQ(ini.childKeys().size(), 21);
    EXPECT_EQ(ini.value("TcpPort").toString(), "6000");
    EXPECT_EQ(ini.value("IPAddress").toString(), "10.1.1.5");

    // Without eth0 only the check is recorded.
    const std::vector<std::string> log = k48.commandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "ifconfig eth0 &>/dev/null"), 1) << joined(log);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string &l) { return l.rfind("route ", 0) == 0 || l.rfind("ip ", 0) == 0; }),
              0)
        << joined(log);
    EXPECT_EQ(k48.stateValue("core.g_update_status"), "1");

    // SIGINT leaves as cleanly as SIGTERM.
    ASSERT_TRUE(k48.sendSignal(SIGINT));
    ASSERT_TRUE(k48.waitForExit(5000)) << k48.output();
    EXPECT_EQ(k48.exitCode(), 0) << k48.output();
}

namespace {

bool tcpConnects(int port)
{
    const int fd = Loopback::connectTcp(port);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

TEST(StartupE2E, RestartOnTheSameRootUsesTheChangedSettings)
{
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning(K48Process::kLongStartMs)) << k48.output();
    EXPECT_FALSE(k48.waitForOutput("a line the program never prints", testtime::window(200)));

    // A hard stop (power cut) leaves the settings file whole.
    k48.kill();
    EXPECT_EQ(k48.termSignal(), SIGKILL);
    EXPECT_FALSE(k48.running());

    // The control port is taken from the settings file at the next start.
    const int tcpPort = 6123;
    {
        QSettings ini(QString::fromStdString(k48.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        ASSERT_EQ(ini.allKeys().size(), 21);
        ini.setValue("config/TcpPort", QString::number(tcpPort));
    }
    ASSERT_TRUE(k48.startAndWaitRunning(K48Process::kLongStartMs)) << k48.output();
    EXPECT_TRUE(tcpConnects(k48.port(tcpPort))) << k48.output();

    const std::vector<std::string> log = k48.commandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "chattr +S /data/configs/tcpip.ini"), 2) << joined(log);
    QSettings ini(QString::fromStdString(k48.file("/data/configs/tcpip.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value("config/TcpPort").toString().toInt(), tcpPort);

    ASSERT_TRUE(k48.sendSignal(SIGTERM));
    ASSERT_TRUE(k48.waitForExit(5000)) << k48.output();
    EXPECT_EQ(k48.exitCode(), 0) << k48.output();
}
