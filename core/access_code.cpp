/*
 * Turns decimal codes into stored setting text and checks typed codes against that text. hashed()
 * derives a PBKDF2-SHA256 key for each valid code under a fresh random salt and joins the entries
 * with blanks. set() stores that text in the item only when it is not empty. check() reads the
 * item, and matches() derives the typed code again with each entry's own salt and iteration count.
 */
#include "core/access_code.h"

#include "core/config_engine.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

// fillRange() fills the salt in 32-bit words, kSaltBytes / 4 of them, so this must stay a multiple
// of 4.
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kMaxDigits = 16;
const char kScheme[] = "pbkdf2-sha256";

QByteArray derive(const QString &code, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toLatin1(), salt, iterations,
                                              kHashBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString hashOne(const QString &code)
{
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(QLatin1String(kScheme))
        .arg(AccessCode::kIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(code, salt, AccessCode::kIterations).toHex()));
}

bool matchesOne(const QString &entry, const QString &typed)
{
    const QStringList part = entry.split(QLatin1Char(':'));
    // An entry must have exactly four colon-separated fields and this scheme name; anything else
    // counts as no match, not as an error.
    if (part.size() != 4 || part[0] != QLatin1String(kScheme))
        return false;
    bool ok = false;
    const int iterations = part[1].toInt(&ok);
    // The count comes from stored text, so it is held to 1..10,000,000 rather than allowing zero
    // or an unlimited number of rounds.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromHex(part[2].toLatin1());
    const QByteArray hash = QByteArray::fromHex(part[3].toLatin1());
    if (salt.size() < 8 || hash.size() != kHashBytes)
        return false;
    return sameBytes(derive(typed, salt, iterations), hash);
}

} // namespace

bool AccessCode::validCode(const QString &code)
{
    // Accepts 1 to kMaxDigits ASCII digits: "0042" passes, while "", "12a" and seventeen digits do
    // not.
    if (code.isEmpty() || code.size() > kMaxDigits)
        return false;
    for (QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString AccessCode::hashed(const QStringList &codes)
{
    QStringList out;
    for (const QString &code : codes) {
        // One bad code discards the whole list. An empty list also yields an empty string, which
        // set() refuses.
        if (!validCode(code))
            return QString();
        out << hashOne(code);
    }
    return out.join(QLatin1Char(' '));
}

bool AccessCode::matches(const QString &stored, const QString &typed)
{
    // Only what a keypad can deliver is tried.
    if (!validCode(typed))
        return false;
    bool found = false;
    for (const QString &entry : stored.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        found |= matchesOne(entry, typed);  // every entry, so the time does not tell which
    return found;
}

bool AccessCode::check(const QString &typed) const
{
    ConfigEngine *config = ConfigEngine::pInstance();
    return config && matches(config->read_config_variant(m_item).toString(), typed);
}

bool AccessCode::set(const QStringList &codes) const
{
    const QString text = hashed(codes);
    ConfigEngine *config = ConfigEngine::pInstance();
    if (text.isEmpty() || !config)
        return false;
    config->write_config_variant(m_item, text);
    return true;
}
