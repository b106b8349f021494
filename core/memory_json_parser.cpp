/*
 * Converts between boost property trees and JSON text held in memory. createJsonToMemory writes a
 * tree with write_json and turns any failure into an empty string. parseJsonFromMemory copies the
 * buffer, trims surrounding blanks and reads it with read_json, reporting failures through an
 * optional error string. nestingWithin scans raw text for bracket depth without parsing it.
 */
#include "core/memory_json_parser.h"

#include <boost/property_tree/json_parser.hpp>
#include <sstream>

namespace {

const char kBlanks[] = " \t\n\r";

// Error reporting is optional: a null out-pointer just drops the message.
void setError(std::string *error, const std::string &message)
{
    if (error)
        *error = message;
}

} // namespace

std::string memory_json_parser::createJsonToMemory(const boost::property_tree::ptree &tree)
{
    try {
        std::ostringstream out;
        boost::property_tree::write_json(out, tree, false);
        // A failed stream state yields the same empty result as a thrown exception.
        if (!out)
            return std::string();
        return out.str();
    } catch (const std::exception &) {
        return std::string();
    }
}

bool memory_json_parser::parseJsonFromMemory(const char *data, unsigned int len, boost::property_tree::ptree &tree,
                                             std::string *error)
{
    if (!data || len == 0) {
        setError(error, "输入缓冲区为空或长度为0");
        return false;
    }
    const std::string text(data, len);
    // Only space, tab, newline and carriage return count as blanks; a buffer holding nothing else
    // is refused before parsing.
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        setError(error, "数据仅包含空白字符");
        return false;
    }
    const size_t last = text.find_last_not_of(kBlanks);
    try {
        // last - first + 1 keeps both ends: for "  {}\n", first is 2 and last is 3, giving the two
        // bytes {}.
        std::istringstream in(text.substr(first, last - first + 1));
        boost::property_tree::read_json(in, tree);
    } catch (const boost::property_tree::json_parser_error &e) {
        setError(error, std::string("UTF-8 解析失败: ") + e.what());
        return false;
    } catch (const std::exception &e) {
        setError(error, std::string("UTF-8 解析失败: ") + e.what());
        return false;
    }
    return true;
}

bool memory_json_parser::nestingWithin(const char *text, size_t length, int limit)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        // Inside a string a backslash escapes the next character, so \" does not end the string,
        // and brackets inside strings are never counted.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Depth is checked on the way in: with limit 1, "[[" fails at the second bracket.
            if (++depth > limit)
                return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}
