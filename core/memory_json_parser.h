#pragma once
// JSON bodies of the cloud frames: a property tree written as compact JSON
// text, and a received buffer parsed into a tree.
#include <boost/property_tree/ptree.hpp>
#include <string>

class memory_json_parser {
public:
    // The parser goes one call deeper for every nested object or array, so a
    // document from outside is looked at with nestingWithin first: deeper
    // than this it is refused unparsed (our documents nest a few levels).
    static constexpr int MAX_DEPTH = 32;

    // Compact JSON (every value a string) and one newline; "" when the tree
    // cannot be written.
    static std::string createJsonToMemory(const boost::property_tree::ptree &tree);
    // True when the `len` bytes at `data` are a JSON document; on failure the
    // reason goes to *error when given.
    static bool parseJsonFromMemory(const char *data, unsigned int len, boost::property_tree::ptree &tree,
                                    std::string *error);
    // True when the JSON text of `length` bytes nests objects and arrays no
    // deeper than `limit` levels (strings are skipped).
    static bool nestingWithin(const char *text, size_t length, int limit);
};
