/*
 * Checks the items of a Wi-Fi set command and converts them into the values written to the
 * daemons' files. parse() runs the single checks in item order and stops at the first failure. It
 * fills `out` only after every item has passed.
 */
#include "cloud/wifi_set_data.h"

#include "core/utils.h"

namespace {

// Decimal digits only (no sign, no blanks), at most `maxDigits` of them.
bool decimalField(const QString &text, int maxDigits, uint *value)
{
    // The length cap keeps toUInt() in range: five digits at most means 99999.
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = text.toUInt();
    return true;
}

} // namespace

bool WifiSetData::validSsid(const QString &ssid)
{
    const QByteArray bytes = ssid.toUtf8();
    // The limit counts UTF-8 bytes, not characters.
    if (bytes.isEmpty() || bytes.size() > 32)
        return false;
    for (QChar c : ssid) {
        // Control characters would end or add lines of the daemon's file; a
        // replacement character means the bytes were not UTF-8.
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            return false;
    }
    return true;
}

bool WifiSetData::validPassphrase(const QString &passphrase)
{
    if (passphrase.size() < 8 || passphrase.size() > 63)
        return false;
    for (QChar c : passphrase) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

bool WifiSetData::validAddress(const QString &address)
{
    if (!Utils::isHostAddress(address))
        return false;
    const uint host = address.section(QLatin1Char('.'), 3, 3).toUInt();
    return host != 0 && host != 255 && (host < 150 || host > 199);
}

bool WifiSetData::parse(const QStringList &items, const QString &defaultPassphrase, Values *out)
{
    if (items.size() != 8)
        return false;
    uint code = 0, channel = 0, port = 0;
    if (!validSsid(items[2]) || !decimalField(items[3], 1, &code) || code > 4)
        return false;
    const QString passphrase = items[4].isEmpty() ? defaultPassphrase : items[4];
    if (!validPassphrase(passphrase))
        return false;
    // One or two digits: "5" passes and becomes channel "6", and "13" is the largest value
    // accepted.
    if (!decimalField(items[5], 2, &channel) || channel + 1 > 14)
        return false;
    // A five-digit port such as 99999 passes decimalField, so the range check is still needed.
    if (!validAddress(items[6]) || !decimalField(items[7], 5, &port) || port < 1 || port > 65535)
        return false;
    Values v;
    v.restart = items[1] == QLatin1String("1");
    v.ssid = items[2];
    // Codes 2, 3 and 4 become 1, 2 and 3, while 0 and 1 stay as they are.
    v.encryption = QString::number(code >= 2 ? code - 1 : code);
    v.passphrase = passphrase;
    v.channel = QString::number(channel + 1);
    v.address = items[6];
    v.port = items[7];
    *out = v;
    return true;
}
