#include "core/app_install.h"

#include "core/global.h"
#include "core/launcher_check.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

const char *const app_install::kStagedPath = "/data/app/zuvK48N2";
const char *const app_install::kInstalledPath = "/data/app/zuvK48N";
const char *const app_install::kAppPath = "/data/app/zuvK48N -platform linuxfb";
const char *const app_install::kAppName = "zuvK48N";

bool app_install::install()
{
    const std::string staged = platform::Paths::map(std::string(kStagedPath));
    const std::string installed = platform::Paths::map(std::string(kInstalledPath));
    struct stat st;
    // Only a regular file is installed (a folder or link in its place is not).
    if (::lstat(staged.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Made executable before it takes the installed name: a power cut between
    // the two steps must not leave an installed executable the launcher
    // cannot start.
    bool ok = ::chmod(staged.c_str(), 0755) == 0 && ::rename(staged.c_str(), installed.c_str()) == 0;
    if (ok && g_update_status.load() == 0) {
        QSettings ini(platform::Paths::map(QString::fromLatin1(LauncherCheck::kLauncherPath)), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("app-1"));
        ini.setValue(QStringLiteral("app_path"), QString::fromLatin1(kAppPath));
        ini.setValue(QStringLiteral("app_name"), QString::fromLatin1(kAppName));
        ini.endGroup();
        ini.sync();
        ok = ini.status() == QSettings::NoError;
    }
    Utils::system_mutex(QStringLiteral("sync"), {"sync"});
    return ok;
}

uint32_t app_install::RegUpdate0E_install()
{
    if (g_app_reset_flag.load() != 0)
        return 0;
    if (!install()) {
        platform::LineLog::print("install of %s failed\n", kStagedPath);
        return 1;
    }
    G_reboot_tickTicks = G_timeTicks.load();
    g_app_reset_flag = 1;
    return 0;
}
