#pragma once
// The upgrade packages the communication page lists: regular files of the
// stick's upgrade folder (the setting usbupgradedir under /mnt/usb1/; none
// when that name would leave the folder) whose suffix is exactly "ZUV" or
// "ZUVZK", sorted by name ignoring case, at most 100. Marked are every
// "ZUVZK" package and the first "ZUV" one.
#include <QString>
#include <QStringList>
#include <vector>

class UsbPackages {
public:
    static constexpr int kMax = 100;

    struct Scan {
        QStringList paths;        // system paths
        std::vector<bool> marks;  // one per path
    };
    static Scan scan();
};
