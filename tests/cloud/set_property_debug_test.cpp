// What a stored "setProperty" prints while the debug lines are on: the text
// it stored, each byte in hexadecimal.
#include "text_commands_4g_fixture.h"

#include <cstdio>
#include <sstream>

namespace {

using SetPropertyDebugLine = TextCommands4gFixture;

// "%#x " for each byte of `text`.
std::string hexBytesOf(const std::string &text)
{
    std::string line;
    for (unsigned char c : text) {
        char piece[8];
        std::snprintf(piece, sizeof piece, "%#x ", unsigned(c));
        line += piece;
    }
    return line;
}

} // namespace

TEST_F(SetPropertyDebugLine, PrintsTheStoredTextWhole)
{
    g_debugSwitch = 254;
    const std::string text = "serverport:9000\r\n";
    testing::internal::CaptureStdout();
    const std::string reply = replyTo(1, "setProperty " + text);
    const std::string printed = testing::internal::GetCapturedStdout();
    g_debugSwitch = 0;
    ASSERT_EQ(reply, "setProperty 200\r\n");
    ASSERT_EQ(readFile("/data/configs/cloud_barcode"), std::string("\xAA\x00\x11", 3) + text);
    // "0x73 0x65 ... 0xd 0xa ": every byte of the text, no header byte.
    const std::string want = hexBytesOf(text);
    std::istringstream lines(printed);
    bool seen = false;
    for (std::string line; std::getline(lines, line);)
        seen = seen || line == want;
    EXPECT_TRUE(seen) << "no line \"" << want << "\" in:\n" << printed;
}
