// Host back end of the command runner: nothing is ever executed. Every
// command is written to <root>/var/log/commands.log and to a journal, and is
// answered from the script.
#include "platform/command_runner.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

const size_t kJournalLimit = 20000;

struct Scripted {
    int status = 0;
    std::string output;
};

struct HostState {
    std::mutex mutex;
    std::vector<std::string> journal;
    std::map<std::string, Scripted> scripts;
    CommandRunner::Hook hook;
};

HostState &state()
{
    static HostState s;
    return s;
}

// One line per command; a line break inside a text is written as "\n".
void appendToLog(const std::string &text)
{
    const std::string path = Paths::map(std::string("/var/log/commands.log"));
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    std::string line;
    line.reserve(text.size() + 1);
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    line += '\n';
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const char *p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

// Records the command and finds its scripted answer. False when the command
// is refused (no argument vector), as the board would refuse it.
bool record(const Command &cmd, Scripted &answer)
{
    CommandRunner::Hook hook;
    {
        HostState &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // A long run keeps the latest commands only; the log file has them all.
        if (s.journal.size() >= kJournalLimit)
            s.journal.erase(s.journal.begin(), s.journal.begin() + kJournalLimit / 2);
        s.journal.push_back(cmd.text);
        appendToLog(cmd.text);
        size_t best = 0;
        bool found = false;
        for (const auto &entry : s.scripts) {
            const std::string &prefix = entry.first;
            if (cmd.text.compare(0, prefix.size(), prefix) == 0 && (!found || prefix.size() >= best)) {
                best = prefix.size();
                answer = entry.second;
                found = true;
            }
        }
        if (cmd.argv.empty())
            return false;
        hook = s.hook;
    }
    if (hook)
        hook(cmd);
    return true;
}

} // namespace

int CommandRunner::run(const Command &cmd)
{
    Scripted answer;
    if (!record(cmd, answer))
        return -1;
    return answer.status;
}

int CommandRunner::spawn(const Command &cmd)
{
    Scripted answer;
    if (!record(cmd, answer))
        return -1;
    return answer.status == 0 ? 0 : -1;
}

std::string CommandRunner::capture(const Command &cmd)
{
    Scripted answer;
    if (!record(cmd, answer))
        return std::string();
    return answer.output;
}

std::vector<std::string> CommandRunner::journal()
{
    HostState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.journal;
}

void CommandRunner::clearJournal()
{
    HostState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.journal.clear();
}

void CommandRunner::script(const std::string &prefix, int rawStatus, const std::string &output)
{
    HostState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.scripts[prefix] = Scripted{rawStatus, output};
}

void CommandRunner::clearScripts()
{
    HostState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.scripts.clear();
}

void CommandRunner::setHook(Hook hook)
{
    HostState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hook = std::move(hook);
}

} // namespace platform
