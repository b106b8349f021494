/*
 * Maps each of the eight selectors to a command and takes a network value out of that command's
 * output. For each selector, kProbes holds the journal text, the tool and argument run without a
 * shell, one or two substrings that stand in for the grep filters, and the kind of value. value()
 * walks the output line by line and filters it, then passes each kept line to lineValue(), which
 * parses it by kind.
 */
#include "cloud/wifi_probe.h"

#include "core/utils.h"

#include <QStringList>
#include <cctype>

namespace {

enum class Kind { Address, Gateway, Netmask, Mac };

struct ProbeDef {
    const char *text;
    const char *tool;       // first word of the command
    const char *toolArg;    // its argument
    const char *needle;     // the first filter
    const char *needle2;    // a second filter, or null
    Kind kind;
};

// The rows follow selectors 0-7, and the table's size is tied to WifiProbe::kCount.
const ProbeDef kProbes[WifiProbe::kCount] = {
    {"ifconfig wlan0 | grep inet", "ifconfig", "wlan0", "inet", nullptr, Kind::Address},
    {"route -n | grep wlan0 |grep U", "route", "-n", "wlan0", "U", Kind::Gateway},
    {"ifconfig wlan0 | grep inet", "ifconfig", "wlan0", "inet", nullptr, Kind::Netmask},
    {"ifconfig wlan0 | grep HWaddr", "ifconfig", "wlan0", "HWaddr", nullptr, Kind::Mac},
    {"ifconfig wlan1 | grep inet", "ifconfig", "wlan1", "inet", nullptr, Kind::Address},
    {"route -n | grep wlan1 |grep UG", "route", "-n", "wlan1", "UG", Kind::Gateway},
    {"ifconfig wlan1 | grep inet", "ifconfig", "wlan1", "inet", nullptr, Kind::Netmask},
    {"ifconfig wlan1 | grep HWaddr", "ifconfig", "wlan1", "HWaddr", nullptr, Kind::Mac},
};

bool isTwelveHexDigits(const QString &text)
{
    if (text.size() != 12)
        return false;
    for (QChar c : text) {
        // Checking the range first keeps std::isxdigit to ASCII values.
        if (c.unicode() > 0x7F || !std::isxdigit(c.unicode()))
            return false;
    }
    return true;
}

// The value one line gives, or a null string when it gives none. Splits keep
// empty parts, so runs of blanks count as parts (the tools' fixed columns).
QString lineValue(Kind kind, const QString &line)
{
    switch (kind) {
    case Kind::Address: {
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() < 2)
            return QString();
        const QString address = parts[1].split(QLatin1Char(' ')).value(0);
        return Utils::isValidIPv4(address) ? address : QString();
    }
    case Kind::Gateway: {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() < 10)
            return QString();
        return Utils::isValidIPv4(parts[9]) ? parts[9] : QString();
    }
    case Kind::Netmask: {
        // The mask runs to the line's end, line feed included.
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() < 4)
            return QString();
        // The value is trimmed only for the check; the returned value keeps the line's trailing
        // blanks and line feed.
        return Utils::isValidNetmask(parts[3].trimmed()) ? parts[3] : QString();
    }
    case Kind::Mac: {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() < 10)
            return QString();
        const QStringList bytes = parts[9].split(QLatin1Char(':'));
        if (bytes.size() < 6)
            return QString();
        // The first six colon-separated pieces are joined without separators, so six two-digit
        // pieces give twelve digits.
        const QString mac = QStringList(bytes.mid(0, 6)).join(QString());
        return isTwelveHexDigits(mac) ? mac : QString();
    }
    }
    return QString();
}

} // namespace

bool WifiProbe::command(int selector, std::string *text, std::vector<std::string> *argv)
{
    if (selector < 0 || selector >= kCount)
        return false;
    const ProbeDef &p = kProbes[selector];
    if (text)
        *text = p.text;
    // The vector holds only the tool and its argument; the text's grep filters are applied in
    // value().
    if (argv)
        *argv = {p.tool, p.toolArg};
    return true;
}

QString WifiProbe::value(int selector, const std::string &output)
{
    QString result = QStringLiteral("ERR");
    if (selector < 0 || selector >= kCount)
        return result;
    const ProbeDef &p = kProbes[selector];
    const QString needle = QLatin1String(p.needle);
    const QString needle2 = p.needle2 ? QLatin1String(p.needle2) : QString();
    const QString text = QString::fromLocal8Bit(output.data(), int(output.size()));
    int start = 0;
    while (start < text.size()) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        // Keeping the line feed is what leaves it at the end of a netmask value.
        end = end < 0 ? text.size() : end + 1;   // each line keeps its line feed
        const QString line = text.mid(start, end - start);
        start = end;
        // When a second substring is set, both must appear, as with two chained greps. For
        // selector 5, a line needs both "wlan1" and "UG".
        if (!line.contains(needle) || (!needle2.isEmpty() && !line.contains(needle2)))
            continue;
        const QString v = lineValue(p.kind, line);
        // Each valid line overwrites the result, so the last one wins; without any, the result
        // stays "ERR".
        if (!v.isNull())
            result = v;
    }
    return result;
}
