#include "core/config_engine.h"

#include "core/access_code.h"
#include "core/device_identity.h"
#include "core/global.h"
#include "core/launcher_check.h"
#include "core/network_defaults.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

const char *const ConfigEngine::kSettingsPath = "/data/configs/tcpip.ini";
ConfigEngine *ConfigEngine::p_config = nullptr;

namespace {

// Held while the store is created and its start-up steps run; recursive
// because those steps read the settings through pInstance() again.
std::recursive_mutex g_instanceMutex;
// The store once its start-up steps are done (the lock-free path).
std::atomic<ConfigEngine *> g_ready{nullptr};

struct ItemDef {
    const char *name;
    ConfigItem::ConfigName number;
    QVariant defaultValue;
    uint8_t kind;
};

QList<ItemDef> itemTable()
{
    const QString blank = QStringLiteral(" ");
    return {
        {"TcpPort", ConfigItem::TcpPort, 5005, 1},
        {"UdpPort", ConfigItem::UdpPort, 5008, 1},
        {"IPAddress", ConfigItem::IPAddress, NetworkDefaults::address(), 0},
        {"SubNetMask", ConfigItem::SubNetMask, NetworkDefaults::mask(), 0},
        {"GateWay", ConfigItem::GateWay, NetworkDefaults::gateway(), 0},
        {"MAC", ConfigItem::MAC, QStringLiteral("FF:FF:FF:FF:FF:FF"), 0},
        {"Barcode", ConfigItem::Barcode, blank, 0},
        {"WifiIPAddress", ConfigItem::WifiIPAddress, QStringLiteral("192.168.22.101"), 0},
        {"EDIDCheck", ConfigItem::EDIDCheck, QStringLiteral("Once"), 0},
        {"SourceCheck", ConfigItem::SourceCheck, 255, 1},
        {"ImageLayoutPassword", ConfigItem::ImageLayoutPassword, QStringLiteral("No"), 0},
        {"zAvodezavserverip", ConfigItem::zAvodezavserverip, blank, 0},
        {"zAvodezavserverport", ConfigItem::zAvodezavserverport, blank, 1},
        {"zAvodezavuserip", ConfigItem::zAvodezavuserip, blank, 0},
        {"zAvodezavcontrollername", ConfigItem::zAvodezavcontrollername, blank, 0},
        {"ZuvMaxPixel_UINT", ConfigItem::ZuvMaxPixel_UINT, 0xF00000, 1},
        {"usbupgradedir", ConfigItem::usbupgradedir, QStringLiteral("ZUV-K36"), 0},
        {"ZuvLCDLang", ConfigItem::ZuvLCDLang, 0x1001F, 1},
        // The access point's pass phrase when none is given; it reaches the
        // access point's file in clear, so both files are owner-only.
        {"WifiPassphrase", ConfigItem::WifiPassphrase, QStringLiteral("40719253"), 0},
        // The codes of the window-layout prompt, as salted hashes (AccessCode).
        {"ImageLayoutCode", ConfigItem::ImageLayoutCode, QString(), 0},
        // The code of the factory aging log, as a salted hash (AccessCode).
        {"AgingCode", ConfigItem::AgingCode, QString(), 0},
    };
}

// Access codes that a fresh settings file starts with; kept hashed, so each
// gets its salt when it is first written.
struct CodeDefault {
    ConfigItem::ConfigName number;
    QStringList codes;
};

QList<CodeDefault> codeDefaults()
{
    return {{ConfigItem::ImageLayoutCode, {QStringLiteral("417"), QStringLiteral("952")}},
            {ConfigItem::AgingCode, {QStringLiteral("6093")}}};
}

// The settings file is created readable by its owner only; QSettings keeps
// the mode of an existing file when it rewrites it.
void createPrivateFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

ConfigEngine::ConfigEngine()
    : _path(platform::Paths::map(QString::fromLatin1(kSettingsPath)))
{
    // What a kill in the middle of a write of the settings or launcher file
    // left beside them (QSettings' lock file); nothing writes them yet.
    Utils::removeStaleWriteTemps(kSettingsPath);
    Utils::removeStaleWriteTemps(LauncherCheck::kLauncherPath);
    createPrivateFile(_path);
    QSettings settings(_path, QSettings::IniFormat);

    // Synchronous writes for the settings file.
    const QString chattr = QStringLiteral("chattr +S %1").arg(QString::fromLatin1(kSettingsPath));
    Utils::system_mutex(chattr, {"chattr", "+S", QFile::encodeName(_path).toStdString()});

    for (const ItemDef &def : itemTable()) {
        ConfigItem item(QStringLiteral("config/") + QLatin1String(def.name), def.number, def.defaultValue, false,
                        def.kind, _path);
        item.load(settings);
        _items.append(item);
    }
    for (const CodeDefault &code : codeDefaults()) {
        ConfigItem &item = _items[code.number];
        if (item.value().toString().trimmed().isEmpty()) {
            item.setValue(AccessCode::hashed(code.codes));
            settings.setValue(item.key(), item.value());
        }
    }
    settings.sync();
    restrictFileMode();
}

ConfigEngine *ConfigEngine::pInstance()
{
    if (ConfigEngine *ready = g_ready.load(std::memory_order_acquire))
        return ready;
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    if (!p_config) {
        p_config = new ConfigEngine;
        p_config->runStartupSteps();
        g_ready.store(p_config, std::memory_order_release);
    }
    return p_config;
}

void ConfigEngine::destroyInstance()
{
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    g_ready.store(nullptr, std::memory_order_release);
    delete p_config;
    p_config = nullptr;
}

void ConfigEngine::runStartupSteps()
{
    // Without the SoC window only the identity is missing; the settings are
    // still copied and applied.
    if (!DeviceIdentity::load(g_pid))
        platform::LineLog::print("ConfigEngine: chip ID not readable, device identity left empty\n");
    Utils::getIPAddress();
    Utils::initIPAddress();
    g_update_status.store(LauncherCheck::namesInstalledExecutable() ? 1 : 0);
    factoryage_log.clear();
}

QVariant ConfigEngine::read_config_variant(ConfigItem::ConfigName name)
{
    QMutexLocker lock(&_mutex);
    if (name < 0 || name >= _items.size())
        return QVariant();
    return _items.at(name).value();
}

void ConfigEngine::write_config_variant(ConfigItem::ConfigName name, const QVariant &value)
{
    write_config_variants({{name, value}});
}

void ConfigEngine::write_config_variants(const QVector<Setting> &values)
{
    QMutexLocker lock(&_mutex);
    QVector<Setting> stored;
    for (const Setting &setting : values) {
        if (setting.first < 0 || setting.first >= _items.size())
            continue;
        ConfigItem &item = _items[setting.first];
        item.setValue(setting.second);
        if (!item.noSave() && ConfigItem::_itemMap.contains(item.key()))
            stored.append(setting);
    }
    if (stored.isEmpty())
        return;
    createPrivateFile(_path);   // recreated private if it went missing
    QSettings settings(_path, QSettings::IniFormat);
    for (const Setting &setting : stored)
        settings.setValue(_items.at(setting.first).key(), setting.second);
    settings.sync();
    restrictFileMode();
}

void ConfigEngine::restrictFileMode() const
{
    QFile::setPermissions(_path, QFile::ReadOwner | QFile::WriteOwner);
}
