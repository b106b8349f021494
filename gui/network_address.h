#pragma once
// The Ethernet settings as the pages store them: the address, mask and
// gateway settings written together in one rewrite of the settings file,
// "sync", a short wait, then eth0 set up again from the settings
// (Utils::initIPAddress). The caller checks the three texts first.
#include <QString>

class NetworkAddress {
public:
    static void store(const QString &address, const QString &mask, const QString &gateway);
};
