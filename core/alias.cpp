#include "core/alias.h"

#include "core/debug_switch.h"
#include "core/memory_json_parser.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QMutexLocker>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace pt = boost::property_tree;

namespace {

const char *const kAliasFile = "/data/configs/alias.json";

// Reads the whole file under the data-file mutex (an upload replaces it under
// the same mutex, so a half-written file is never seen). False when missing.
bool readAliasFile(std::string &text)
{
    QMutexLocker files(&Utils::_file_deal_mutex);
    std::ifstream in(platform::Paths::map(std::string(kAliasFile)), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

std::string textOf(const pt::ptree &entry, const char *key)
{
    const auto v = entry.get_optional<std::string>(key);
    return v ? *v : std::string();
}

} // namespace

int get_json_alias_para(ALIAS_PARA *out, const std::string &list, int id)
{
    std::string text;
    if (!readAliasFile(text))
        return 0;
    // Nested deeper than any name file, it is not a name file; the parser
    // would need a stack level for every one.
    if (!memory_json_parser::nestingWithin(text.data(), text.size(), memory_json_parser::MAX_DEPTH)) {
        if (debugOn())
            platform::LineLog::print("json error: nested deeper than %d levels", memory_json_parser::MAX_DEPTH);
        return 0;
    }
    pt::ptree root;
    try {
        std::istringstream in(text);
        pt::read_json(in, root);
    } catch (const pt::json_parser_error &e) {
        // The file stays: it may be replaced by a good one at any time.
        if (debugOn())
            platform::LineLog::print("json error: %s", e.what());
        return 0;
    }
    const auto namelist = root.get_child_optional("namelist");
    if (!namelist)
        return 0;
    for (const auto &member : *namelist) {
        if (member.first != list)
            continue;
        for (const auto &element : member.second) {
            const auto entryId = element.second.get_optional<int>("id");
            if (!entryId || *entryId != id)
                continue;
            ALIAS_PARA found;
            found.id = *entryId;
            found.valid = textOf(element.second, "valid");
            found.name = textOf(element.second, "name");
            const int result = (found.valid != "off" && !found.name.empty()) ? 1 : 0;
            if (out)
                *out = found;
            return result;
        }
    }
    return 0;
}
