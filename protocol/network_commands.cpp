// Network and identity commands: 0xA4 (MAC address, IP settings, network
// search, device information) and 0xA2 (barcode, offered GUI languages).
#include "protocol/network_commands.h"
#include "platform/line_log.h"

#include "core/config_engine.h"
#include "core/global.h"
#include "core/little_endian.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "protocol/cloud_hooks.h"
#include "protocol/command_context.h"
#include "protocol/command_table.h"
#include "protocol/message_deal.h"
#include "protocol/net_rules.h"

#include <QByteArray>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Four address bytes as "a.b.c.d" without leading zeros.
QString dotted(const uint8_t *p)
{
    return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

// "a.b.c.d" into four bytes; fields that do not parse give 0.
void putDotted(uint8_t *out, const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint v = i < parts.size() ? parts[i].toUInt(&ok, 10) : 0;
        out[i] = ok && v <= 255 ? uint8_t(v) : 0;
    }
}

// "aa:bb:cc:dd:ee:ff" into six bytes; fields that do not parse give 0.
void putMac(uint8_t *out, const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint v = i < parts.size() ? parts[i].toUInt(&ok, 16) : 0;
        out[i] = ok && v <= 255 ? uint8_t(v) : 0;
    }
}

// Twelve hexadecimal digits (the Wi-Fi record's MAC form) into six bytes;
// anything else leaves the six bytes 0.
void putMacDigits(uint8_t *out, const QString &text)
{
    const QByteArray digits = text.trimmed().toLatin1();
    if (digits.size() != 12 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)); }))
        return;
    const QByteArray bytes = QByteArray::fromHex(digits);
    std::memcpy(out, bytes.constData(), 6);
}

// A dotted IPv4 address into four bytes; anything else leaves them 0.
void putIPv4(uint8_t *out, const QString &text)
{
    if (Utils::isValidIPv4(text.trimmed()))
        putDotted(out, text);
}

// A decimal number within `max` as `width` little-endian bytes; anything
// else leaves them 0.
void putDecimal(uint8_t *out, const QString &text, uint32_t max, int width)
{
    bool ok = false;
    const uint32_t v = text.trimmed().toUInt(&ok, 10);
    if (!ok || v > max)
        return;
    for (int i = 0; i < width; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

// Bytes 217-402 of the device information from the Wi-Fi record's fields
// (work mode, access-point MAC, port and address, station MAC, port,
// address, netmask and gateway) and the cloud device id.
void putWifiRecord(uint8_t *frame, const QStringList &f)
{
    putDecimal(frame + 217, f[0], 255, 1);
    putMacDigits(frame + 218, f[7]);
    putDecimal(frame + 288, f[6], 65535, 2);
    putIPv4(frame + 290, f[5]);
    putMacDigits(frame + 294, f[15]);
    putDecimal(frame + 364, f[13], 65535, 2);
    putIPv4(frame + 366, f[11]);
    putIPv4(frame + 370, f[14]);
    putIPv4(frame + 374, f[12]);
    frame[378] = 24;
    g_4G_property.read(CloudHooks::ID_TEXT, frame + 379, 24);
}

bool isMacText(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 6)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        if (p.size() != 2 || p.toUInt(&ok, 16) > 255 || !ok)
            return false;
    }
    return true;
}


uint32_t u32Of(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The address is the network or the broadcast address of its subnet: its
// host part all zeros or all ones (subnets of two or more host bits: a /31 or
// /32 has neither).
bool isNetworkOrBroadcast(const uint8_t *address, const uint8_t *mask)
{
    const uint32_t hostBits = ~u32Of(mask);
    const uint32_t host = u32Of(address) & hostBits;
    return hostBits > 1 && (host == 0 || host == hostBits);
}

// The gateway lies in the subnet of `address`.
bool inSubnet(const uint8_t *gateway, const uint8_t *address, const uint8_t *mask)
{
    const uint32_t m = u32Of(mask);
    return (u32Of(gateway) & m) == (u32Of(address) & m);
}

// The longest barcode the read-back answer carries whole (its UTF-8 bytes).
constexpr int kBarcodeMax = 60000;

int writeSetting(ConfigItem::ConfigName name, const QVariant &value)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    if (!config)
        return 255;
    config->write_config_variant(name, value);
    return 0;
}

} // namespace

uint32_t NetworkCommands::net_eth_group(uint8_t *frame, uint32_t length)
{
    using Subs = CommandTable<NetworkCommands>;
    // Sub-command in byte 10; a sub-command not listed answers nothing.
    static const Subs subs(10, {
        // MAC address 13-18
        {0, 19, Subs::method<&NetworkCommands::init_MAC_address>},
        // address 14-17, mask 18-21, gateway 22-25, TCP port 26-27
        {1, 28, Subs::method<&NetworkCommands::net_ip_set>},
        {3, 11, Subs::method<&NetworkCommands::net_eth_search>},
        {16, 11, Subs::method<&NetworkCommands::get_device_info>},
    });
    return subs.dispatch(*this, frame, length);
}

uint32_t NetworkCommands::barcode_group(uint8_t *frame, uint32_t length)
{
    using Subs = CommandTable<NetworkCommands>;
    using Short = Subs::ShortAnswer;
    // Sub-command in byte 10; a sub-command not listed answers nothing.
    static const Subs subs(10, {
        // data length 11-12, text from 13
        {30, 13, Subs::method<&NetworkCommands::set_barcode>, Short::Malformed},
        {31, 11, Subs::method<&NetworkCommands::read_barcode>},
        // length 11-12, marker 13-14, kind 15, mask 16-17
        {32, 18, Subs::method<&NetworkCommands::set_lcd_lang_support>, Short::Malformed},
    });
    return subs.dispatch(*this, frame, length);
}

uint32_t NetworkCommands::init_MAC_address(uint8_t *frame, uint32_t length)
{
    (void)length;
    // MAC in bytes 13-18. A multicast or all-zero address cannot be an
    // interface address: refused before anything is recorded.
    const uint8_t *mac = frame + 13;
    const bool zero = std::all_of(mac, mac + 6, [](uint8_t b) { return b == 0; });
    if (zero || (mac[0] & 0x01)) {
        frame[10] = 1;
        return 1;
    }
    char text[18];
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    g_str_mac = QString::fromLatin1(text);

    const QString file = QStringLiteral("#start 180503\n"
                                        "auto lo\n"
                                        "iface lo inet loopback\n"
                                        "auto eth0\n"
                                        "iface eth0 inet static\n"
                                        "address %1\n"
                                        "netmask %2\n"
                                        "metric 1\n"
                                        "hwaddress ether %3\n"
                                        "#\n"
                                        "#end\n")
                             .arg(g_str_ip.get(), g_srt_mask.get(), g_str_mac.get());
    const QByteArray bytes = file.toLatin1();
    bool ok = Utils::writeFileAtomic("/etc/network/interfaces", bytes.constData(), size_t(bytes.size()));

    const int down = Utils::system_mutex(QStringLiteral("ifdown eth0 -f"), {"ifdown", "eth0", "-f"});
    const int up = Utils::system_mutex(QStringLiteral("ifup eth0 -f"), {"ifup", "eth0", "-f"});
    if (down != 0 || up != 0) {
        platform::LineLog::print("Network device eth0 restart failed ... \n");
        Utils::init_resteth(g_str_ip, g_srt_mask, g_str_gateway);
    }
    frame[10] = ok ? 0 : 1;
    frame[11] = 0;
    return 2;
}

uint32_t NetworkCommands::net_ip_set(uint8_t *frame, uint32_t length)
{
    (void)length;
    // Bytes 14-17 address, 18-21 mask, 22-25 gateway, 26-27 TCP port.
    const QString ip = dotted(frame + 14);
    const QString mask = dotted(frame + 18);
    const QString gateway = dotted(frame + 22);
    const uint32_t port = uint32_t(frame[26] | frame[27] << 8);
    // Every value is checked before anything is recorded. The gateway is
    // another host of the subnet, never the controller's own address. A port
    // of one of the fixed listeners would leave the control port unbound
    // after the reboot.
    if (!Utils::isHostAddress(frame + 14) || !Utils::isValidNetmask(mask) || mask == QLatin1String("0.0.0.0") ||
        isNetworkOrBroadcast(frame + 14, frame + 18) || !Utils::isHostAddress(frame + 22) ||
        !inSubnet(frame + 22, frame + 14, frame + 18) || isNetworkOrBroadcast(frame + 22, frame + 18) ||
        u32Of(frame + 22) == u32Of(frame + 14) || port == 0 || NetRules::isFixedPort(port)) {
        frame[10] = 1;
        return 1;
    }
    // Applying the address re-reads the settings into the globals, g_port
    // included: compare with the port the listener was started on.
    const uint32_t listening = g_port.load();
    g_str_ip = ip;
    g_srt_mask = mask;
    g_str_gateway = gateway;
    g_int_tcp_port = port;
    // One record, stored in one rewrite: a kill never leaves the address of
    // one request with the mask or gateway of another.
    if (ConfigEngine *config = ConfigEngine::pInstance())
        config->write_config_variants({{ConfigItem::IPAddress, ip},
                                       {ConfigItem::GateWay, gateway},
                                       {ConfigItem::SubNetMask, mask},
                                       {ConfigItem::TcpPort, int(port)}});
    Utils::initIPAddress();
    if (port != listening) {
        // The listener takes a new port only at start-up: reboot at the next tick.
        g_port = port;
        g_app_reset_flag = 1;
    } else if (ZuvRamPara::p_zuvrampara_config) {
        ZuvRamPara::p_zuvrampara_config->test_signal(1);
    }
    frame[10] = 0;
    return 1;
}

uint32_t NetworkCommands::net_eth_search(uint8_t *frame, uint32_t length)
{
    (void)length;
    // The board reads the same address from the kernel without a pipe.
    const std::string out = Utils::shell_exec("ifconfig eth0 | grep HWaddr | awk '{print $5}'",
                                              {"cat", "/sys/class/net/eth0/address"}, 64);
    const QString mac = QString::fromLatin1(out.c_str()).trimmed();
    if (isMacText(mac))
        g_str_mac = mac;
    std::memset(frame + 10, 0, 25);
    frame[10] = 0;
    frame[11] = 3;
    frame[12] = 22;
    putMac(frame + 15, g_str_mac);
    putDotted(frame + 21, g_str_ip);
    putDotted(frame + 25, g_srt_mask);
    putDotted(frame + 29, g_str_gateway);
    LittleEndian::put16(frame + 33, g_port.load());
    return 25;
}

uint32_t NetworkCommands::get_device_info(uint8_t *frame, uint32_t length)
{
    (void)length;
    static const uint8_t head[] = {0x00, 0x10, 0x8D, 1, 1, 0x52, 0x76, 0x27, 0x0B, 1, 2};
    // With the Wi-Fi manager the answer runs to byte 403 (N = 394), without
    // it to byte 242 (N = 233).
    QStringList wifi;
    const bool withWifi = message_deal::wifi_record(wifi) && wifi.size() == 17;
    const uint32_t n = withWifi ? 394 : 233;
    std::memset(frame + 10, 0, n);
    std::memcpy(frame + 10, head, sizeof head);
    const QByteArray barcode = g_str_barcode.get().toUtf8();
    std::memcpy(frame + 21, barcode.constData(), std::min<size_t>(16, size_t(barcode.size())));
    std::memcpy(frame + 37, g_pid, 32);
    putMac(frame + 197, g_str_mac);
    LittleEndian::put16(frame + 203, g_port.load());
    putDotted(frame + 205, g_str_ip);
    putDotted(frame + 209, g_srt_mask);
    putDotted(frame + 213, g_str_gateway);
    if (withWifi)
        putWifiRecord(frame, wifi);
    return n;
}

uint32_t NetworkCommands::set_barcode(uint8_t *frame, uint32_t length)
{
    // Bytes 11-12 data length D, text of D - 2 bytes from byte 13.
    const uint32_t d = uint32_t(frame[11] | frame[12] << 8);
    if (d < 3 || 13 + (d - 2) > length) {
        frame[10] = 5;
        frame[11] = 30;
        return 2;
    }
    const char *text = reinterpret_cast<const char *>(frame + 13);
    const QByteArray requested(text, int(strnlen(text, d - 2)));
    frame[11] = 30;
    // The settings file holds UTF-8 text: other bytes could not be held back
    // unchanged, so they are refused before anything is recorded.
    const QString value = QString::fromUtf8(requested);
    if (value.toUtf8() != requested) {
        frame[10] = 2;
        return 2;
    }
    // A barcode longer than its read-back carries is refused, not cut.
    if (requested.size() > kBarcodeMax) {
        frame[10] = 5;
        return 2;
    }
    writeSetting(ConfigItem::Barcode, value);
    ConfigEngine *config = ConfigEngine::pInstance();
    const QString stored = config ? config->read_config_variant(ConfigItem::Barcode).toString() : value;
    g_str_barcode = stored;

    // The barcode names the device to the cloud as a device id does: its
    // bytes, the id's text with them, and a new login under it.
    const QByteArray id = QByteArray::fromHex(stored.toLatin1());
    CloudHooks::set_device_id(reinterpret_cast<const uint8_t *>(id.constData()), size_t(id.size()));

    frame[10] = stored.toUtf8() == requested ? 0 : 2;
    return 2;
}

uint32_t NetworkCommands::read_barcode(uint8_t *frame, uint32_t length)
{
    (void)length;
    QByteArray text = g_str_barcode.get().toUtf8();
    if (text.size() > kBarcodeMax)
        text.truncate(kBarcodeMax);
    const uint32_t n = uint32_t(text.size());
    frame[10] = 0;
    frame[11] = 31;
    LittleEndian::put16(frame + 12, n + 2);
    std::memcpy(frame + 14, text.constData(), n);
    // An answer the link cannot carry (escaped, a long barcode can outgrow a
    // datagram) is refused with status 1, never lost.
    if (!context_.reply_fits(frame, n + 4)) {
        frame[10] = 1;
        return 2;
    }
    return n + 4;
}

uint32_t NetworkCommands::set_lcd_lang_support(uint8_t *frame, uint32_t length)
{
    // Bytes 11-12 length (36), 13-14 marker AA 55, 15 kind, 16-17 mask.
    (void)length;
    const bool wellFormed = (frame[11] | frame[12] << 8) == 36 && frame[13] == 0xAA && frame[14] == 0x55;
    const uint8_t kind = frame[15];
    const uint16_t mask = uint16_t(frame[16] | frame[17] << 8);
    frame[11] = 0x20;
    if (!wellFormed) {
        frame[10] = 5;
        return 2;
    }
    const uint32_t offered = kind != 2 ? ((mask & 0x1Fu) | 0x10000u) : ((mask & 0x1Eu) | 0x20000u);
    frame[10] = 0;
    if (offered == g_lcd_lang_valid.load())
        return 2;
    g_lcd_lang_valid = offered;
    writeSetting(ConfigItem::ZuvLCDLang, offered);

    const uint8_t current = g_language.load();
    if (current >= 5 || !(offered & (1u << current))) {
        int next = -1;
        for (int l = current == 0 ? 1 : 0; l < 5; ++l) {
            if (offered & (1u << l)) {
                next = l;
                break;
            }
        }
        if (next >= 0) {
            g_language = uint8_t(next);
            if (ZuvRamPara *para = ZuvRamPara::p_zuvrampara_config) {
                ParaHandoff hand;
                para->ram_para.setU16(RamPara::LANGUAGE, uint16_t(next));
            }
        }
    }
    if (ZuvRamPara::p_zuvrampara_config)
        ZuvRamPara::p_zuvrampara_config->test_signal(1);
    return 2;
}
