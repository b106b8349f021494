#pragma once
// Scans the "key:value" texts of the cloud settings (the cloud_barcode file
// and the 4G module's property commands). A key is lower-cased and ends at
// ':' (or after `keyLimit` characters, the next one being dropped); a value
// ends at a carriage return or a blank (or after `valueLimit` characters, the
// next one being dropped). A pair takes effect when its value ends: a value
// that the end of the text cuts off is never handed on. Nothing is read past
// `length` characters.
#include <cstddef>
#include <functional>
#include <string>

class CloudPairScanner {
public:
    struct Options {
        size_t keyLimit = 19;
        size_t valueLimit = 49;
        // Stop at a line feed (the 4G commands' line end); otherwise a line
        // feed is an ordinary character (it then starts the next key).
        bool stopAtLineFeed = false;
    };
    // `visit(key, value)` is called for each pair as its value ends; it returns
    // false to stop the scan. Returns the number of characters scanned (the
    // one that stopped it, a line feed or the pair whose visit said stop,
    // included).
    using Visit = std::function<bool(const std::string &key, const std::string &value)>;
    static size_t scan(const char *text, size_t length, const Options &options, const Visit &visit);
};
