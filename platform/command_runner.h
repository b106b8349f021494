#pragma once
// Every command the system would run goes through here. The board runs the
// argument vector directly (never through a shell); the host never runs
// anything: it appends the command's text to <root>/var/log/commands.log and
// to an in-memory journal, and answers with a scripted status and output.
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct Command {
    std::string text;               // the command as the system writes it (journal)
    std::vector<std::string> argv;  // what the board executes
    bool discardOutput = false;     // the text redirected its output to /dev/null
    // Split a plain command text on blanks. Redirections of output ("&>/dev/null",
    // ">/dev/null", "2>&1") are dropped from argv; a text holding any other
    // shell syntax (; | & $ ` < > quotes, newlines) gives an empty argv, which
    // run() refuses.
    static Command fromText(const std::string &text);
};

class CommandRunner {
public:
    // Runs the command and waits. Returns the raw wait status (0 success,
    // 256 for exit status 1, ...); -1 when it could not be started or was refused.
    static int run(const Command &cmd);
    // Runs the command and returns what it wrote to standard output.
    static std::string capture(const Command &cmd);
    // Starts the command and does not wait for it (a daemon that stays in the
    // foreground; the text ends in "&"). 0 when it was started, -1 when it
    // could not be started or was refused; the board reaps it when it ends.
    static int spawn(const Command &cmd);

    // Host journal and script (no effect on the board).
    static std::vector<std::string> journal();
    static void clearJournal();
    // Commands whose text starts with `prefix` get `rawStatus` and `output`.
    // The longest matching prefix wins; unscripted commands give 0 and "".
    static void script(const std::string &prefix, int rawStatus, const std::string &output = std::string());
    static void clearScripts();
    // Host only, for tests: called for every command that run() or capture()
    // accepts, before it answers, outside the runner's own lock (it may sleep
    // to stand for a long command). An empty function removes the hook.
    using Hook = std::function<void(const Command &)>;
    static void setHook(Hook hook);
};

} // namespace platform
