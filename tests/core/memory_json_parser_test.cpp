/*
 * Tests the in-memory JSON reader and writer built on a Boost property tree. A table of inputs
 * checks three things: the boolean result, the error text written through an optional message
 * pointer, and the number of top-level children. Further tests read parsed values by path and
 * check that the writer emits compact JSON ending in one newline. They also check that a tree JSON
 * cannot hold gives empty text, and that UTF-8 text survives a write and a re-read.
 */
#include "core/memory_json_parser.h"

#include <boost/property_tree/ptree.hpp>
#include <cstring>
#include <gtest/gtest.h>

using boost::property_tree::ptree;

TEST(MemoryJsonParser, ParseTable)
{
    // The empty and blank texts must match the whole message. The failed text is only a prefix:
    // the reader's own description follows it.
    const std::string empty = "输入缓冲区为空或长度为0";
    const std::string blank = "数据仅包含空白字符";
    const std::string failed = "UTF-8 解析失败: ";
    // len is passed as given, so a null pointer with length 5 and "{}" with length 0 both take the
    // empty path. Spaces, tabs, CR and LF count as blank, but "\v{}" goes to the reader and fails.
    // children is the top-level child count after a success: for example, a and b give 2.
    struct Case {
        const char *data;
        unsigned len;
        bool ok;
        std::string messagePrefix;
        size_t children;
    } cases[] = {
        {nullptr, 0, false, empty, 0},
        {nullptr, 5, false, empty, 0},
        {"{}", 0, false, empty, 0},
        {"   \n", 4, false, blank, 0},
        {" \t\r\n", 4, false, blank, 0},
        {" \t{}\r\n", 6, true, "", 0},
        {"{\"a\":", 5, false, failed, 0},
        {"{\"a\":\"1\",\"b\":{\"c\":\"2\"}}", 23, true, "", 2},
        {"{\"a\":1} trailing", 16, false, failed, 0},
        {"\v{}", 3, false, failed, 0},
    };
    for (const Case &c : cases) {
        ptree tree;
        // The sentinel shows that a successful parse never writes the message.
        std::string message = "unchanged";
        EXPECT_EQ(memory_json_parser::parseJsonFromMemory(c.data, c.len, tree, &message), c.ok)
            << (c.data ? c.data : "(null)");
        if (c.ok) {
            EXPECT_EQ(message, "unchanged");
            EXPECT_EQ(tree.size(), c.children);
        } else {
            // compare(0, prefix size, prefix) == 0 holds only when the message starts with the
            // prefix. For example, the 5-byte "{\"a\":" gives failed followed by more text.
            EXPECT_EQ(message.compare(0, c.messagePrefix.size(), c.messagePrefix), 0) << message;
            if (c.messagePrefix == failed)
                EXPECT_GT(message.size(), failed.size()) << "the reader's description follows";
            else
                EXPECT_EQ(message, c.messagePrefix);
        }
        // Without a message pointer the answer is the same.
        ptree other;
        EXPECT_EQ(memory_json_parser::parseJsonFromMemory(c.data, c.len, other, nullptr), c.ok);
    }
}

TEST(MemoryJsonParser, ParsedValuesAreReachable)
{
    const char body[] = "  {\"cmd\":\"reboot\",\"list\":{\"x\":\"7\"}}\n";
    ptree tree;
    // sizeof body - 1 drops the terminating NUL, so the length covers the leading blanks, the
    // object and the trailing newline.
    ASSERT_TRUE(memory_json_parser::parseJsonFromMemory(body, sizeof body - 1, tree, nullptr));
    EXPECT_EQ(tree.get<std::string>("cmd"), "reboot");
    // The value is stored as the text "7" and get<int> converts it.
    EXPECT_EQ(tree.get<int>("list.x"), 7);
}

TEST(MemoryJsonParser, WritesCompactJsonAndOneNewline)
{
    ptree tree;
    tree.put("name", "x");
    EXPECT_EQ(memory_json_parser::createJsonToMemory(tree), "{\"name\":\"x\"}\n");

    ptree nested;
    nested.put("a.b", 5);
    nested.put("c", "d");
    // A number put into the tree is stored as text, so the writer quotes 5 as "5".
    EXPECT_EQ(memory_json_parser::createJsonToMemory(nested), "{\"a\":{\"b\":\"5\"},\"c\":\"d\"}\n");
}

TEST(MemoryJsonParser, TreeThatJsonCannotHoldGivesEmptyText)
{
    ptree tree;
    tree.put("node", "value");
    tree.put("node.child", "x");  // a node with both a value and a child
    // This node has both a value and a child, which no JSON value can hold, so createJsonToMemory
    // answers an empty string.
    EXPECT_EQ(memory_json_parser::createJsonToMemory(tree), "");
}

TEST(MemoryJsonParser, Utf8RoundTrip)
{
    ptree tree;
    tree.put("name", "中文 Привет");
    const std::string text = memory_json_parser::createJsonToMemory(tree);
    EXPECT_EQ(text, "{\"name\":\"中文 Привет\"}\n");
    ptree back;
    ASSERT_TRUE(memory_json_parser::parseJsonFromMemory(text.data(), static_cast<unsigned>(text.size()), back, nullptr));
    EXPECT_EQ(back.get<std::string>("name"), "中文 Привет");
}
