#pragma once
// The check every page applies to a number typed on the keypad before it
// stores it: decimal digits only (no sign, no blanks), within the field's
// range. An entry that fails is refused (the field keeps its value, nothing is
// written), never stored as 0.
#include <QString>
#include <cstdint>

class NumberEntry {
public:
    // True and *out set when `text` is a decimal number in [min, max].
    static bool parse(const QString &text, int64_t min, int64_t max, int64_t *out);
    // The same for an unsigned 16-bit field (0..65535 unless narrowed).
    static bool parseU16(const QString &text, uint16_t *out, uint16_t min = 0, uint16_t max = 0xFFFF);
    static bool parseU8(const QString &text, uint8_t *out, uint8_t min = 0, uint8_t max = 0xFF);
};
