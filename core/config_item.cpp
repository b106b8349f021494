#include "core/config_item.h"

#include <QSettings>

QMap<QString, ConfigItem::ConfigName> ConfigItem::_itemMap;

ConfigItem::ConfigItem(const QString &key, ConfigName name, const QVariant &defaultValue, bool noSave, uint8_t kind,
                       const QString &path)
    : _key(key), _name(name), _default(defaultValue), _noSave(noSave), _kind(kind), _path(path), _value(defaultValue)
{
    _itemMap.insert(key, name);
}

bool ConfigItem::isText(const QVariant &value)
{
    // A single value (text, or a number written by this process) reads as
    // text; a list ("1,2" in the file) or a structured value does not.
    switch (value.userType()) {
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return false;
    default:
        return value.isValid() && value.canConvert<QString>();
    }
}

void ConfigItem::load(QSettings &settings)
{
    const QVariant stored = settings.value(_key);
    if (isText(stored) && !stored.toString().isEmpty()) {
        _value = stored;
        settings.setValue(_key, stored);
        return;
    }
    _value = _default;
    if (!_noSave && !_default.toString().isEmpty())
        settings.setValue(_key, _default);
}
