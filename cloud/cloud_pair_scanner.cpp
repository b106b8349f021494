#include "cloud/cloud_pair_scanner.h"

#include <cctype>

size_t CloudPairScanner::scan(const char *text, size_t length, const Options &options, const Visit &visit)
{
    std::string key, value;
    bool inValue = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (options.stopAtLineFeed && c == '\n')
            return i + 1;
        if (!inValue) {
            if (c == ':' || key.size() == options.keyLimit)
                inValue = true; // a character over the limit is dropped
            else
                key.push_back(char(std::tolower(static_cast<unsigned char>(c))));
            continue;
        }
        const bool ends = c == '\r' || c == ' ';
        if (!ends && value.size() < options.valueLimit) {
            value.push_back(c);
            continue;
        }
        // The value ended (its terminator, or the character over the limit,
        // is dropped).
        if (!visit(key, value))
            return i + 1;
        key.clear();
        value.clear();
        inValue = false;
    }
    return length;
}
