/*
 * Maps the fixed launcher path through platform::Paths, then reads that file as INI settings.
 */
#include "core/launcher_check.h"

#include "platform/paths.h"

#include <QFileInfo>
#include <QSettings>

const char *const LauncherCheck::kLauncherPath = "/data/configs/led_load_config.ini";
const char *const LauncherCheck::kExpectedAppPath = "/data/app/zuvK48N -platform linuxfb";

bool LauncherCheck::namesInstalledExecutable()
{
    const QString path = platform::Paths::map(QString::fromLatin1(kLauncherPath));
    if (!QFileInfo(path).isFile())
        return false;
    const QSettings launcher(path, QSettings::IniFormat);
    const QVariant value = launcher.value(QStringLiteral("app-1/app_path"));
    // A missing file or key, a non-string value, or any difference in the text, spaces included,
    // gives false.
    return value.userType() == QMetaType::QString && value.toString() == QLatin1String(kExpectedAppPath);
}
