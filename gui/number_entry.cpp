/*
 * Turns keypad text into a bounded integer: parse reads plain decimal digits into a 64-bit value
 * and checks the range, and the 16- and 8-bit forms hand their bounds to it and narrow the result.
 */
#include "gui/number_entry.h"

bool NumberEntry::parse(const QString &text, int64_t min, int64_t max, int64_t *out)
{
    // Empty text is refused, and so is text over 18 digits; 999999999999999999 still fits int64_t,
    // so v * 10 cannot overflow below.
    if (text.isEmpty() || text.size() > 18)
        return false;
    int64_t v = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    if (v < min || v > max)
        return false;
    if (out)
        *out = v;
    return true;
}

bool NumberEntry::parseU16(const QString &text, uint16_t *out, uint16_t min, uint16_t max)
{
    int64_t v = 0;
    if (!parse(text, min, max, &v))
        return false;
    if (out)
        *out = uint16_t(v);
    return true;
}

bool NumberEntry::parseU8(const QString &text, uint8_t *out, uint8_t min, uint8_t max)
{
    int64_t v = 0;
    if (!parse(text, min, max, &v))
        return false;
    if (out)
        *out = uint8_t(v);
    return true;
}
