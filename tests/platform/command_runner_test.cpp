/*
 * Checks how Command::fromText splits a command line, and how CommandRunner under
 * CommandRunnerFixture records commands without running them. fromText always keeps the text as
 * given. It splits plain words and marks a trailing redirect to /dev/null as discarded output,
 * while the other shell syntax below leaves argv empty. run and capture append each text to an
 * in-memory journal and to commands.log under the fixture root, and answer from scripted replies.
 * The journal is bounded, but the log is not.
 */
#include "command_runner_fixture.h"
#include "platform/command_runner.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using platform::Command;
using platform::CommandRunner;

namespace {

using CommandRunnerHost = CommandRunnerFixture;

} // namespace

TEST(CommandFromText, SplitsPlainTextsAndRefusesShellSyntax)
{
    struct Case {
        const char *text;
        std::vector<std::string> argv;
        // Only a trailing redirect of all output to /dev/null sets discard; "2>&1" alone is
        // dropped from argv but leaves discard false, and each pipe, glob, separator,
        // substitution, quote, newline or tilde case below gives an empty argv.
        bool discard;
    } cases[] = {
        {"sync", {"sync"}, false},
        {"ifconfig eth0 192.168.1.10 netmask 255.255.255.0 up",
         {"ifconfig", "eth0", "192.168.1.10", "netmask", "255.255.255.0", "up"}, false},
        {"  route   del\tdefault wlan0  ", {"route", "del", "default", "wlan0"}, false},
        {"ifconfig eth0 &>/dev/null", {"ifconfig", "eth0"}, true},
        {"hwclock -w >/dev/null 2>&1", {"hwclock", "-w"}, true},
        {"killall udhcpd > /dev/null", {"killall", "udhcpd"}, true},
        {"dmesg 2>&1", {"dmesg"}, false},
        {"", {}, false},
        {"   ", {}, false},
        {"ifconfig eth0 | grep HWaddr | awk '{print $5}'", {}, false},
        {"rm -rf /data/modes/*", {}, false},
        {"echo a; reboot", {}, false},
        {"echo $(id)", {}, false},
        {"echo `id`", {}, false},
        {"cat < /etc/passwd", {}, false},
        {"echo x > /data/file", {}, false},
        {"sleep 1 &", {}, false},
        {"echo \"quoted\"", {}, false},
        {"echo a\nreboot", {}, false},
        {"ls ~root", {}, false},
    };
    for (const Case &c : cases) {
        Command cmd = Command::fromText(c.text);
        EXPECT_EQ(cmd.text, c.text);
        EXPECT_EQ(cmd.argv, c.argv) << c.text;
        EXPECT_EQ(cmd.discardOutput, c.discard) << c.text;
    }
}

TEST_F(CommandRunnerHost, RecordsAndNeverExecutes)
{
    // The path lies under the fixture root, so a real run would create it; its absence shows run
    // only recorded the command and returned 0.
    const std::string target = root.path() + "/x";
    Command cmd = Command::fromText("touch " + target);
    ASSERT_EQ(cmd.argv.size(), 2u);
    EXPECT_EQ(CommandRunner::run(cmd), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
    EXPECT_EQ(CommandRunner::journal(), std::vector<std::string>{"touch " + target});
    EXPECT_EQ(root.read("/var/log/commands.log"), QByteArray::fromStdString("touch " + target + "\n"));
}

TEST_F(CommandRunnerHost, LogHoldsOneLinePerCommandInOrder)
{
    CommandRunner::run(Command::fromText("sync"));
    CommandRunner::capture(Command::fromText("iwconfig wlan0"));
    CommandRunner::run(Command::fromText("echo a\nreboot"));
    // A newline in a command is logged as backslash-n so each command stays one line, while the
    // journal keeps the raw text; the refused third command is logged too.
    EXPECT_EQ(root.read("/var/log/commands.log"), QByteArray("sync\niwconfig wlan0\necho a\\nreboot\n"));
    EXPECT_EQ(CommandRunner::journal(), (std::vector<std::string>{"sync", "iwconfig wlan0", "echo a\nreboot"}));
}

TEST_F(CommandRunnerHost, ScriptedAnswersUseTheLongestPrefix)
{
    // Replies go by longest prefix: "ifconfig wlan0" matches only "ifconfig" and gets 256, while
    // "ifconfig eth0 down" beats "ifconfig eth0" and gets 512 with empty output; an unmatched text
    // gets 0 and "".
    CommandRunner::script("ifconfig", 256, "generic\n");
    CommandRunner::script("ifconfig eth0", 0, "eth0 up\n");
    CommandRunner::script("ifconfig eth0 down", 512);
    struct Case {
        const char *text;
        int status;
        const char *output;
    } cases[] = {
        {"ifconfig wlan0", 256, "generic\n"},
        {"ifconfig eth0", 0, "eth0 up\n"},
        {"ifconfig eth0 down", 512, ""},
        {"route del default wlan0", 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CommandRunner::run(Command::fromText(c.text)), c.status) << c.text;
        EXPECT_EQ(CommandRunner::capture(Command::fromText(c.text)), c.output) << c.text;
    }
    CommandRunner::clearScripts();
    EXPECT_EQ(CommandRunner::run(Command::fromText("ifconfig wlan0")), 0);
}

TEST_F(CommandRunnerHost, RefusedCommandGivesMinusOneAndNoOutput)
{
    // A script matching the refused text does not apply: refusal gives -1 and "", and the hook is
    // skipped, yet both attempts are journalled.
    CommandRunner::script("ifconfig eth0 |", 0, "00:11:22:33:44:55\n");
    int hookCalls = 0;
    CommandRunner::setHook([&](const Command &) { ++hookCalls; });
    Command cmd = Command::fromText("ifconfig eth0 | grep HWaddr");
    EXPECT_EQ(CommandRunner::run(cmd), -1);
    EXPECT_EQ(CommandRunner::capture(cmd), "");
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(CommandRunner::journal().size(), 2u);
}

TEST_F(CommandRunnerHost, ClearJournalEmptiesIt)
{
    CommandRunner::run(Command::fromText("sync"));
    ASSERT_FALSE(CommandRunner::journal().empty());
    CommandRunner::clearJournal();
    EXPECT_TRUE(CommandRunner::journal().empty());
}

TEST_F(CommandRunnerHost, JournalKeepsTheLatestCommandsOfALongRun)
{
    // 20001 runs overflow the journal, which keeps a contiguous tail of 10000 to 20000 latest
    // entries, so front is "probe (20001 - size)"; the log keeps every line.
    for (int i = 0; i <= 20000; ++i)
        CommandRunner::run(Command::fromText("probe " + std::to_string(i)));
    const std::vector<std::string> journal = CommandRunner::journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_LE(journal.size(), 20000u);
    EXPECT_GE(journal.size(), 10000u);
    EXPECT_EQ(journal.back(), "probe 20000");
    EXPECT_EQ(journal.front(), "probe " + std::to_string(20001 - journal.size()));
    EXPECT_EQ(root.read("/var/log/commands.log").count('\n'), 20001);
}
