#pragma once
// The Ethernet settings the processor leaves the factory with: the settings'
// defaults, the globals' start values, and what a full reset from the panel
// or from a host restores.
#include <QString>

struct NetworkDefaults {
    static QString address() { return QStringLiteral("192.168.0.199"); }
    static QString mask() { return QStringLiteral("255.255.255.0"); }
    static QString gateway() { return QStringLiteral("192.168.0.1"); }
};
