/*
 * Checks the text helpers of Utils: the character-set converters, the line-end and mark cleanup
 * that change_file_formt does on a file under the test root, and isPlainFileName. The converters
 * rewrite their string argument in place and return a status. change_file_formt rewrites the file
 * and must run no external command, which the cleared CommandRunner journal shows.
 */
#include "core/utils.h"
#include "k48_test_root.h"
#include "platform/command_runner.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::CommandRunner;

namespace {

// Renders each byte as two uppercase hex digits separated by spaces, e.g. "A" followed by a zero
// byte gives "41 00", so a failed comparison prints readable bytes.
std::string hex(const std::string &s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void writeFile(const std::string &path, const QByteArray &data)
{
    QFile f(QString::fromStdString(path));
    // ASSERT macros need a void function, and a failure here returns only from this helper while
    // the test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

} // namespace

TEST(UtilsText, ConvertersTable)
{
    using Conv = int (*)(std::string &);
    struct Case {
        const char *name;
        Conv fn;
        std::string in;
        std::string out;
        int result;
    } cases[] = {
        {"GB2312ToUTF8", Utils::GB2312ToUTF8, "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87", 0},
        {"GB2312ToUnicode", Utils::GB2312ToUnicode, "\xD6\xD0" "A", std::string("\x2D\x4E\x41\x00", 4), 0},
        {"UTF8ToUnicode", Utils::UTF8ToUnicode, "A", std::string("\x41\x00", 2), 0},
        {"UnicodeToUTF8", Utils::UnicodeToUTF8, "\x2D\x4E", "\xE4\xB8\xAD", 0},
        {"UTF8ToGB2312", Utils::UTF8ToGB2312, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4", 0},
        {"UnicodeToGB2312", Utils::UnicodeToGB2312, std::string("\x2D\x4E\x41\x00", 4), "\xD6\xD0" "A", 0},
        {"UTF8ToUnicode empty", Utils::UTF8ToUnicode, "", "", 0},
        // A conversion that stops early keeps what was produced.
        {"UTF8ToUnicode bad byte", Utils::UTF8ToUnicode, "AB\xFF" "C", std::string("\x41\x00\x42\x00", 4), -1},
        {"UTF8ToGB2312 unmappable", Utils::UTF8ToGB2312, "A\xF0\x9F\x98\x80", "A", -1},
    };
    for (Case &c : cases) {
        std::string text = c.in;
        // On failure a converter returns -1 but keeps what it produced: "AB" followed by a bad
        // byte leaves the two-byte units for A and B.
        EXPECT_EQ(c.fn(text), c.result) << c.name;
        EXPECT_EQ(hex(text), hex(c.out)) << c.name;
    }
}

class UtilsFileFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing both lists means each test sees only its own commands and no scripted results
        // from earlier tests.
        CommandRunner::clearJournal();
        CommandRunner::clearScripts();
    }
    K48TestRoot root;
};

TEST_F(UtilsFileFormat, MissingPathGivesMinusOneAndRunsNothing)
{
    // A missing file and a folder both give -1, with no command run.
    EXPECT_EQ(Utils::change_file_formt("/data/configs/none.txt"), -1);
    EXPECT_EQ(Utils::change_file_formt("/data/configs"), -1) << "a folder is not a text file";
    EXPECT_TRUE(CommandRunner::journal().empty());
}

TEST_F(UtilsFileFormat, LineEndsAndByteOrderMarksAreCleaned)
{
    struct Case {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"\xEF\xBB\xBF" "a\r\nb\r\n", "a\nb\n"},
        {"x\xEF\xBB\xBFy\xEF\xBB\xBF", "xy"},
        {"lone\rcr\n\r\r\n", "lone\rcr\n\r\n"},
        {"plain\n", "plain\n"},
        {"", ""},
        {"\xEF\xBB", "\xEF\xBB"},
        {"\r\xEF\xBB\xBF\n", "\r\n"},
    };
    const std::string name = "/data/configs/text.txt";
    for (const Case &c : cases) {
        writeFile(root.file(name), c.in);
        // CR LF becomes LF but a lone CR stays, and "\r\r\n" keeps one CR. In the last case the
        // mark sat between CR and LF, so the CR survives after the mark is removed, and a two-byte
        // fragment of the mark is kept as is.
        EXPECT_EQ(Utils::change_file_formt(name), 0);
        EXPECT_EQ(root.read(name), c.out) << c.in.toHex().toStdString();
    }
    EXPECT_TRUE(CommandRunner::journal().empty());
}

TEST(UtilsNames, PlainFileNamesStayInTheirFolder)
{
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"JXFR", true}, {"hall 1.jxfile", true}, {"\xE5\xB1\x8F.jxfile", true}, {".hidden", true},
        {std::string(255, 'n'), true}, {"", false}, {".", false}, {"..", false}, {"../x", false},
        {"a/b", false}, {"a\\b", false}, {std::string("a\0b", 3), false}, {"tab\tname", false},
        {"new\nline", false}, {"del\x7F", false}, {std::string(256, 'n'), false},
    };
    // Accepted: up to 255 bytes, non-ASCII bytes and a leading dot. Refused: empty, "." and "..",
    // either slash, NUL, tab, newline, DEL, and 256 bytes.
    for (const auto &c : cases)
        EXPECT_EQ(Utils::isPlainFileName(c.name), c.plain) << c.name;
}
