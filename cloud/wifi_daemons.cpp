/*
 * Runs the commands that set wlan0's address and start and stop hostapd and udhcpd. Each command
 * is an argument vector run through Utils or the platform CommandRunner under
 * Utils::_system_mutex. Configuration file paths in the vectors pass through platform::Paths::map,
 * while the journal text keeps the system path.
 */
#include "cloud/wifi_daemons.h"

#include "cloud/wifi_daemon_files.h"
#include "core/utils.h"
#include "platform/command_runner.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QMutexLocker>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace {

std::string mappedArgument(const char *systemPath)
{
    return platform::Paths::map(std::string(systemPath));
}

// The process ids "pidof" printed: decimal numbers from 2 up (never 0, 1 or
// a negative number, which "kill" would take as a group or every process).
QStringList processIds(const std::string &output)
{
    QStringList ids;
    // simplified() folds the output's line feeds and runs of blanks into single spaces before the
    // split.
    const QStringList words = QString::fromLatin1(output.data(), int(output.size())).simplified().split(
        QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &w : words) {
        bool ok = false;
        const ulong pid = w.toULong(&ok, 10);
        const bool digitsOnly = std::all_of(w.begin(), w.end(), [](QChar c) { return c.isDigit(); });
        // A word with any character other than a digit, such as a sign, is rejected, and the
        // seven-digit cap bounds the value. The output "1234 1" gives only "1234".
        if (ok && digitsOnly && w.size() <= 7 && pid >= 2)
            ids << QString::number(pid);
    }
    return ids;
}

// "kill -9" for the processes that "pidof <names>" finds.
void killAll(const char *pidofText, const std::vector<std::string> &pidofArgv)
{
    const QStringList ids = processIds(Utils::shell_exec(pidofText, pidofArgv, 1000));
    if (ids.isEmpty())
        return;
    std::vector<std::string> argv = {"kill", "-9"};
    for (const QString &id : ids)
        argv.push_back(id.toStdString());
    // One kill covers all the ids found; the text is what the journal shows.
    Utils::system_mutex(QStringLiteral("kill -9 ") + ids.join(QLatin1Char(' ')), argv);
}

} // namespace

bool WifiDaemons::addressInterface(const QString &address)
{
    // Checked before the address is placed in the argument vector.
    if (!Utils::isValidIPv4(address)) {
        platform::LineLog::print("wifi: \"%s\" is not an IPv4 address, wlan0 keeps its address\n",
                                 address.toLocal8Bit().constData());
        return false;
    }
    Utils::system_mutex(QStringLiteral("ifconfig wlan0 %1").arg(address), {"ifconfig", "wlan0", address.toStdString()});
    return true;
}

void WifiDaemons::startDhcpServer()
{
    platform::Command cmd;
    cmd.text = "udhcpd -fS /etc/udhcpd.conf &";
    cmd.argv = {"udhcpd", "-fS", mappedArgument(WifiDaemonFiles::kUdhcpdFile)};
    // The lock serializes the spawn with the other commands. Spawning starts udhcpd without
    // waiting for it, since with -f it stays in the foreground.
    QMutexLocker lock(&Utils::_system_mutex);
    platform::CommandRunner::spawn(cmd);
}

void WifiDaemons::startAccessPoint()
{
    Utils::system_mutex(QStringLiteral("/usr/bin/hostapd /etc/rtl_hostapd_2G.conf -B"),
                        {"/usr/bin/hostapd", mappedArgument(WifiDaemonFiles::kHostapdFile), "-B"});
}

void WifiDaemons::stop()
{
    // hostapd is ended before udhcpd; each pidof names the binary and its configuration file.
    killAll("pidof /usr/bin/hostapd /etc/rtl_hostapd_2G.conf", {"pidof", "/usr/bin/hostapd", "/etc/rtl_hostapd_2G.conf"});
    killAll("pidof /usr/sbin/udhcpd  /etc/udhcpd.conf", {"pidof", "/usr/sbin/udhcpd", "/etc/udhcpd.conf"});
}
