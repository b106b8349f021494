/*
 * Lists the upgrade packages by walking the regular files of the mapped upgrade folder in name
 * order, keeping ZUV and ZUVZK ones and stopping at kMax.
 */
#include "gui/setup/usb_packages.h"

#include "fpga/usb_upgrade.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

UsbPackages::Scan UsbPackages::scan()
{
    Scan out;
    const QString folder = usb_upgrade::folder();
    if (folder.isEmpty())
        return out;
    const QDir dir(platform::Paths::map(folder));
    bool firstSeen = false;
    for (const QFileInfo &e : dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase)) {
        const QString suffix = e.suffix();
        const bool zk = suffix == QLatin1String("ZUVZK");
        if (!zk && suffix != QLatin1String("ZUV"))
            continue;
        out.paths << folder + e.fileName();
        // Each ZUVZK file is marked, but a ZUV file only before any ZUV has been seen.
        out.marks.push_back(zk || !firstSeen);
        firstSeen = firstSeen || !zk;
        if (out.paths.size() == kMax)
            break;
    }
    return out;
}
