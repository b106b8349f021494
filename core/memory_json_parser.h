#pragma once
// JSON bodies of the cloud frames: a property tree written as compact JSON
// text, and a received buffer parsed into a tree.
#include <boost/property_tree/ptree.hpp>
#include <string>

class memory_json_parser {
public:
    // Compact JSON (every value a string) and one newline; "" when the tree
    // cannot be written.
    static std::string createJsonToMemory(const boost::property_tree::ptree &tree);
    // True when the `len` bytes at `data` are a JSON document; on failure the
    // reason goes to *error when given.
    static bool parseJsonFromMemory(const char *data, unsigned int len, boost::property_tree::ptree &tree,
                                    std::string *error);
};
