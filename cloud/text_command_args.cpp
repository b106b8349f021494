/*
 * Locates a command's arguments by searching a lower-cased copy of the text, then walks them
 * either as key:value pairs through CloudPairScanner or as blank-separated names; lineEnded gives
 * the caller whatever follows the argument line.
 */
#include "cloud/text_command_args.h"

#include <algorithm>
#include <cctype>
#include <cstring>

bool TextCommandArgs::find(const std::string &text, const char *keyword)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    const size_t at = lower.find(keyword);
    if (at == std::string::npos)
        return false;
    text_ = &text;
    // Example: keyword "set" at 0 in "SET a:1" gives begin_ 4 and arguments "a:1"; a keyword at
    // the very end of the text clamps begin_ to the text's size, leaving no arguments.
    begin_ = std::min(text.size(), at + std::strlen(keyword) + 1);
    size_ = std::min(text.size() - begin_, SCAN_LIMIT);
    return true;
}

size_t TextCommandArgs::pairs(size_t valueLimit, const CloudPairScanner::Visit &visit) const
{
    if (!text_)
        return 0;
    CloudPairScanner::Options options;
    options.keyLimit = KEY_LIMIT;
    options.valueLimit = valueLimit;
    options.stopAtLineFeed = true;
    return CloudPairScanner::scan(data(), size_, options, visit);
}

size_t TextCommandArgs::names(const std::function<bool(const std::string &name)> &visit) const
{
    if (!text_)
        return 0;
    const char *text = data();
    std::string name;
    for (size_t i = 0; i < size_; ++i) {
        const char c = text[i];
        if (c == '\n')
            return i + 1;
        // A blank after another blank or a carriage return hands on an empty name; a full name is
        // handed on and the character that ended it is dropped.
        if (c == '\r' || c == ' ' || name.size() == KEY_LIMIT) {
            if (!visit(name))
                return i + 1;
            name.clear();
            continue;
        }
        name.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    return size_;
}

bool TextCommandArgs::lineEnded(size_t scanned, const char **rest, size_t *restSize) const
{
    if (!text_ || scanned == 0 || scanned > size_ || data()[scanned - 1] != '\n')
        return false;
    const size_t from = begin_ + scanned;
    *rest = text_->data() + from;
    *restSize = text_->size() - from;
    return true;
}
