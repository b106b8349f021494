#pragma once
// The settings store: the twenty settings of "/data/configs/tcpip.ini"
// (group "config"), read and written by number from any thread.
#include "core/config_item.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QVariant>
#include <QVector>

class ConfigEngine : public QObject {
    Q_OBJECT
public:
    // System path of the settings file.
    static const char *const kSettingsPath;

    // Creates the store on the first call and then runs the start-up steps
    // once: device identity, settings copied into the globals, eth0 address
    // applied, launcher check, ageing log emptied. Later calls return it.
    static ConfigEngine *pInstance();
    static ConfigEngine *p_config;

    // A copy of the setting's current value.
    QVariant read_config_variant(ConfigItem::ConfigName name);
    // Sets the value and stores it in the file at once (synced).
    void write_config_variant(ConfigItem::ConfigName name, const QVariant &value);

    // A setting and its new value.
    using Setting = QPair<ConfigItem::ConfigName, QVariant>;
    // Sets the values and stores them all in one rewrite of the file (one
    // sync), so that settings which make one record (an address with its
    // mask and gateway) are in the file together or not at all, whenever the
    // process is killed. Numbers out of range are passed over.
    void write_config_variants(const QVector<Setting> &values);

    // Drops the store so the next pInstance() builds it again from the file
    // (tests that start over with a fresh root; the program never calls it).
    static void destroyInstance();

private:
    ConfigEngine();
    void runStartupSteps();
    void restrictFileMode() const;

    QString _path;        // file system path of the settings file
    QList<ConfigItem> _items;
    QMutex _mutex;        // serialises reads, writes and file syncs
};
