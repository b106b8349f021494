#pragma once
// The arguments of a 4G text command inside its request text: they start at
// the second character after the command's keyword (found anywhere in the
// text, ignoring case; the character right after it, normally a blank, is
// skipped) and end at a line feed, at the end of the text or after
// SCAN_LIMIT characters, whichever comes first. Nothing is read past the
// text.
#include "cloud/cloud_pair_scanner.h"

#include <cstddef>
#include <functional>
#include <string>

class TextCommandArgs {
public:
    static constexpr size_t SCAN_LIMIT = 2048;
    static constexpr size_t KEY_LIMIT = 19;
    static constexpr size_t VALUE_LIMIT = 49;

    // Finds `keyword` (lower case) in `text`, which must outlive this object;
    // false when the text lacks it.
    bool find(const std::string &text, const char *keyword);

    // The "key:value" pairs (values of at most `valueLimit` characters); each
    // reaches `visit` when its value ends, and `visit` returns false to stop.
    // Returns the characters scanned, the one that stopped the scan (the line
    // feed) included.
    size_t pairs(size_t valueLimit, const CloudPairScanner::Visit &visit) const;
    // Names, lower-cased, each ended by a carriage return or a blank or after
    // KEY_LIMIT characters (the next one dropped); a name still open at the
    // line feed is not handed on. `visit` returns false to stop. Returns the
    // characters scanned.
    size_t names(const std::function<bool(const std::string &name)> &visit) const;

    // The first characters of the arguments.
    const char *data() const { return text_->data() + begin_; }
    // Whether the first `scanned` characters end with the line feed; then
    // `rest` gets what follows it up to the end of the text.
    bool lineEnded(size_t scanned, const char **rest, size_t *restSize) const;

private:
    const std::string *text_ = nullptr;
    size_t begin_ = 0;
    size_t size_ = 0;
};
