/*
 * Maps the board's fixed system paths onto a folder tree under one root on the host build, and
 * passes them through unchanged when K48_BOARD is defined. The root is resolved once, on the first
 * call to root(), from K48_ROOT or the relative folder "k48-root", and is stored as an absolute
 * path. setRoot replaces it and then creates the folder tree, so callers that need the folders
 * call it (or prepare) before opening files. The port offset is read from K48_PORT_OFFSET on every
 * call.
 */
#include "platform/paths.h"

#include <QDir>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex g_rootMutex;
std::string g_root;
bool g_rootSet = false;

std::string rootFromEnvironment()
{
    const char *env = std::getenv("K48_ROOT");
    // A relative root resolves against the working directory at the first call.
    QString root = (env && *env) ? QString::fromLocal8Bit(env) : QStringLiteral("k48-root");
    return QDir(root).absolutePath().toStdString();
}

} // namespace

bool Paths::isHost()
{
#ifdef K48_BOARD
    return false;
#else
    return true;
#endif
}

std::string Paths::root()
{
    // The board build has no root; root() returns an empty string there.
    if (!isHost())
        return std::string();
    std::lock_guard<std::mutex> lock(g_rootMutex);
    // Cached after the first call, so later changes to K48_ROOT are ignored unless setRoot is
    // called.
    if (!g_rootSet) {
        g_root = rootFromEnvironment();
        g_rootSet = true;
    }
    return g_root;
}

void Paths::setRoot(const std::string &root)
{
    {
        std::lock_guard<std::mutex> lock(g_rootMutex);
        g_root = QDir(QString::fromStdString(root)).absolutePath().toStdString();
        g_rootSet = true;
    }
    prepare();
}

std::string Paths::map(const std::string &systemPath)
{
    if (!isHost())
        return systemPath;
    // "sim/uevent" and "/sim/uevent" both map to root + "/sim/uevent"; an empty path maps to root
    // + "/".
    if (systemPath.empty() || systemPath[0] != '/')
        return root() + "/" + systemPath;
    return root() + systemPath;
}

QString Paths::map(const QString &systemPath)
{
    return QString::fromStdString(map(systemPath.toStdString()));
}

void Paths::prepare()
{
    static const char *const folders[] = {
        "/data/configs", "/data/modes", "/data/app", "/data/edidramtable", "/data/rcvrecovery",
        "/data/smartmapping", "/etc/network", "/dev/input", "/mnt/usb1", "/proc/scsi", "/sim", "/var/log",
    };
    if (!isHost())
        return;
    // mkpath creates missing parents and accepts folders that already exist.
    for (const char *f : folders)
        QDir().mkpath(QString::fromStdString(map(std::string(f))));
}

int Paths::portOffset()
{
    if (!isHost())
        return 0;
    const char *env = std::getenv("K48_PORT_OFFSET");
    if (!env || !*env)
        return 0;
    char *end = nullptr;
    long v = std::strtol(env, &end, 10);
    // For example, "100" gives 100, while "12x", "-5" and "70000" each give 0.
    if (*end != '\0' || v < 0 || v > 60000)
        return 0;
    return static_cast<int>(v);
}

} // namespace platform
