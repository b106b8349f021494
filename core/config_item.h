#pragma once
// One setting of the settings file: its key, number, default and current value.
#include <QMap>
#include <QString>
#include <QVariant>
#include <cstdint>

class QSettings;

class ConfigItem {
public:
    // The settings in the order of the settings table.
    enum ConfigName {
        TcpPort,
        UdpPort,
        IPAddress,
        SubNetMask,
        GateWay,
        MAC,
        Barcode,
        WifiIPAddress,
        EDIDCheck,
        SourceCheck,
        ImageLayoutPassword,
        zAvodezavserverip,
        zAvodezavserverport,
        zAvodezavuserip,
        zAvodezavcontrollername,
        ZuvMaxPixel_UINT,
        usbupgradedir,
        ZuvLCDLang,
        WifiPassphrase,
        ImageLayoutCode,
        AgingCode,
        ConfigNameCount
    };

    ConfigItem(const QString &key, ConfigName name, const QVariant &defaultValue, bool noSave, uint8_t kind,
               const QString &path);

    // Takes the value stored under the key when it is non-empty text (and
    // writes it back), else the default (written unless it is empty text or
    // the item is not saved).
    void load(QSettings &settings);

    // True for a value that can be read as text.
    static bool isText(const QVariant &value);

    const QString &key() const { return _key; }
    ConfigName name() const { return _name; }
    const QVariant &defaultValue() const { return _default; }
    bool noSave() const { return _noSave; }
    uint8_t kind() const { return _kind; }
    const QString &path() const { return _path; }
    const QVariant &value() const { return _value; }
    void setValue(const QVariant &value) { _value = value; }

    // Key string ("config/TcpPort") -> number.
    static QMap<QString, ConfigName> _itemMap;

private:
    QString _key;
    ConfigName _name;
    QVariant _default;
    bool _noSave;
    uint8_t _kind;
    QString _path;
    QVariant _value;
};
