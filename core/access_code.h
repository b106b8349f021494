#pragma once
// Access codes of the touch screen (the window-layout prompt, the aging log):
// decimal codes kept in one setting as salted PBKDF2-HMAC-SHA256 hashes,
// never in clear. A setting's text is its codes' hashes separated by blanks,
// each "pbkdf2-sha256:<iterations>:<salt hex>:<hash hex>". A setting that
// holds no valid hash admits no code.
//
//     AccessCode layout(ConfigItem::ImageLayoutCode);
//     if (layout.check(typed)) ...
//     layout.set({"2468"});
#include "core/config_item.h"

#include <QString>
#include <QStringList>

class AccessCode {
public:
    static constexpr int kIterations = 10000;

    explicit AccessCode(ConfigItem::ConfigName item) : m_item(item) {}

    // True when `typed` is exactly one of the codes.
    bool check(const QString &typed) const;
    // Replaces the codes (each 1 to 16 decimal digits) with fresh salts;
    // false, and nothing stored, when one is not such a code.
    bool set(const QStringList &codes) const;

    // The setting's text for `codes` (fresh salts); empty when one is not a code.
    static QString hashed(const QStringList &codes);
    // Whether `typed` matches one hash of the setting text `stored`.
    static bool matches(const QString &stored, const QString &typed);
    static bool validCode(const QString &code);

private:
    ConfigItem::ConfigName m_item;
};
