// Network settings: copying them into the globals and applying the Ethernet
// address with ifconfig/route/ip. Every value that goes into a command is
// checked first; the commands run as argument vectors through the platform
// layer, one at a time under Utils::_system_mutex.
#include "core/config_engine.h"
#include "core/global.h"
#include "core/utils.h"
#include "platform/line_log.h"

#include <QDebug>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <cstdio>

namespace {

// Any value that does not parse as an integer, an absent one included, reads as 0.
int readInteger(ConfigEngine *config, ConfigItem::ConfigName name)
{
    bool ok = false;
    const int value = config->read_config_variant(name).toString().toInt(&ok);
    return ok ? value : 0;
}

QString readText(ConfigEngine *config, ConfigItem::ConfigName name)
{
    return config->read_config_variant(name).toString();
}

bool parseIPv4(const QString &text, uint32_t *hostOrder)
{
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    if (!dotted.match(text).hasMatch())
        return false;
    in_addr addr{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), &addr) != 1)
        return false;
    if (hostOrder)
        *hostOrder = ntohl(addr.s_addr);
    return true;
}

// The text is the command's readable form; argv is what runs. Callers here ignore the result.
int run(const QString &text, std::vector<std::string> argv)
{
    return Utils::system_mutex(text, argv);
}

// The interface exists. Its result is the only one the sequences examine.
// The text form runs as {"ifconfig", "eth0"} with its output discarded.
bool eth0Present()
{
    return Utils::system_mutex(QStringLiteral("ifconfig eth0 &>/dev/null")) == 0;
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// who names the caller in the log line for a refused set of values.
bool addressesValid(const QString &address, const QString &netmask, const QString &gateway, const char *who)
{
    if (Utils::isValidIPv4(address) && Utils::isValidNetmask(netmask) && Utils::isValidIPv4(gateway))
        return true;
    platform::LineLog::print("%s: refused address \"%s\" netmask \"%s\" gateway \"%s\"\n", who,
                             address.toLocal8Bit().constData(), netmask.toLocal8Bit().constData(),
                             gateway.toLocal8Bit().constData());
    return false;
}

// Adds the host route to the gateway on eth0 before the default route through it with metric 100.
// Both results are ignored.
void addHostRoutes(const QString &gateway, bool logged)
{
    const QString hostRoute = QStringLiteral("route add -host %1 dev eth0").arg(gateway);
    if (logged)
        qDebug() << hostRoute;
    run(hostRoute, {"route", "add", "-host", s(gateway), "dev", "eth0"});
    const QString defaultGw = QStringLiteral("route add default gw %1 metric 100").arg(gateway);
    if (logged)
        qDebug() << defaultGw;
    run(defaultGw, {"route", "add", "default", "gw", s(gateway), "metric", "100"});
}

// Sends the limited broadcast address out of eth0 and removes its route on wlan1. Both results are
// ignored.
void broadcastRoutes()
{
    run(QStringLiteral("route add -host 255.255.255.255 eth0"), {"route", "add", "-host", "255.255.255.255", "eth0"});
    run(QStringLiteral("route del 255.255.255.255 wlan1"), {"route", "del", "255.255.255.255", "wlan1"});
}

} // namespace

bool Utils::isValidIPv4(const QString &text)
{
    return parseIPv4(text, nullptr);
}

bool Utils::isValidNetmask(const QString &text)
{
    uint32_t mask = 0;
    if (!parseIPv4(text, &mask))
        return false;
    const uint32_t hostBits = ~mask;
    return (hostBits & (hostBits + 1)) == 0;   // ones first, then only zeros
}

// Only the first of the four octets is read: 0, 127 and 224 or above are refused, and every other
// first octet passes.
bool Utils::isHostAddress(const uint8_t *octets)
{
    return octets[0] != 0 && octets[0] != 127 && octets[0] < 224;
}

bool Utils::isHostAddress(const QString &text)
{
    uint32_t address = 0;
    if (!parseIPv4(text, &address))
        return false;
    const uint8_t octets[4] = {uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
                               uint8_t(address)};
    return isHostAddress(octets);
}

// Copies the configured network, cloud and display values into the globals and always returns 0.
int Utils::getIPAddress()
{
    ConfigEngine *config = ConfigEngine::pInstance();
    g_str_ip = readText(config, ConfigItem::IPAddress);
    g_str_gateway = readText(config, ConfigItem::GateWay);
    g_srt_mask = readText(config, ConfigItem::SubNetMask);
    g_port.store(static_cast<uint32_t>(readInteger(config, ConfigItem::TcpPort)));
    // The TCP port global mirrors g_port.
    g_int_tcp_port.store(g_port.load());
    g_str_barcode = readText(config, ConfigItem::Barcode);
    g_str_wifi_ip = readText(config, ConfigItem::WifiIPAddress);
    g_check_edid = readText(config, ConfigItem::EDIDCheck);
    g_imagelayoutpassword = readText(config, ConfigItem::ImageLayoutPassword);
    g_check_source.store(static_cast<uint32_t>(readInteger(config, ConfigItem::SourceCheck)));
    g_uKel_cloudserverip = readText(config, ConfigItem::zAvodezavserverip);
    g_uKel_cloudserverport.store(static_cast<uint32_t>(readInteger(config, ConfigItem::zAvodezavserverport)));
    g_uKel_clouduserid = readText(config, ConfigItem::zAvodezavuserip);
    g_uKel_controllername = readText(config, ConfigItem::zAvodezavcontrollername);

    const QString blank = QStringLiteral(" ");
    // The comparison is against a single space, so an empty stored text counts as set. Example:
    // all three texts " " with port 0 leave the flag at 0; any other text or a nonzero port sets
    // it to 1.
    const bool cloudSet = g_uKel_cloudserverip != blank || g_uKel_clouduserid != blank ||
                          g_uKel_controllername != blank || g_uKel_cloudserverport.load() != 0;
    g_uKel_cloud.store(cloudSet ? 1 : 0);

    g_zuv_max_pixel.store(static_cast<uint32_t>(readInteger(config, ConfigItem::ZuvMaxPixel_UINT)));
    g_usb_grade_path = readText(config, ConfigItem::usbupgradedir);
    g_lcd_lang_valid.store(static_cast<uint32_t>(readInteger(config, ConfigItem::ZuvLCDLang)));
    return 0;
}

// Returns 255 before any command when a value is invalid or eth0 is absent, and otherwise 0,
// whatever the commands return. The globals are refreshed only after both checks.
int Utils::initIPAddress()
{
    // The stored values are checked before anything runs: a bad one ends the
    // operation with 255 and no command at all.
    // The commands use these checked copies, whatever another thread stores
    // in the meantime.
    ConfigEngine *config = ConfigEngine::pInstance();
    const QString address = readText(config, ConfigItem::IPAddress);
    const QString netmask = readText(config, ConfigItem::SubNetMask);
    const QString gateway = readText(config, ConfigItem::GateWay);
    if (!addressesValid(address, netmask, gateway, "initIPAddress"))
        return 255;
    if (!eth0Present())
        return 255;
    getIPAddress();

    // The wlan0 default route is removed before eth0's address and routes are added.
    run(QStringLiteral("route del default wlan0"), {"route", "del", "default", "wlan0"});
    const QString up = QStringLiteral("ifconfig eth0 %1 netmask %2 up").arg(address, netmask);
    qDebug() << up;
    run(up, {"ifconfig", "eth0", s(address), "netmask", s(netmask), "up"});
    addHostRoutes(gateway, true);
    const QString ipRoute = QStringLiteral("ip route add default via %1 dev eth0").arg(gateway);
    qDebug() << ipRoute;
    run(ipRoute, {"ip", "route", "add", "default", "via", s(gateway), "dev", "eth0"});
    broadcastRoutes();
    return 0;
}

// Works like initIPAddress but with the caller's values. It runs no ip route command, omits "up",
// does not log the commands and leaves the globals untouched.
int Utils::init_resteth(const QString &address, const QString &netmask, const QString &gateway)
{
    if (!addressesValid(address, netmask, gateway, "init_resteth"))
        return 255;
    if (!eth0Present())
        return 255;
    run(QStringLiteral("route del default wlan0"), {"route", "del", "default", "wlan0"});
    run(QStringLiteral("ifconfig eth0 %1 netmask %2").arg(address, netmask),
        {"ifconfig", "eth0", s(address), "netmask", s(netmask)});
    addHostRoutes(gateway, false);
    broadcastRoutes();
    return 0;
}
