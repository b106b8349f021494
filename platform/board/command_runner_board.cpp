// Board back end of the command runner: the argument vector is started
// directly (no shell) and waited for.
#include "platform/command_runner.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

std::vector<char *> argvPointers(const Command &cmd)
{
    std::vector<char *> ptrs;
    ptrs.reserve(cmd.argv.size() + 1);
    for (const std::string &a : cmd.argv)
        ptrs.push_back(const_cast<char *>(a.c_str()));
    ptrs.push_back(nullptr);
    return ptrs;
}

int waitFor(pid_t pid)
{
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
    }
}

// Starts the command; its standard output goes to `stdoutFd` when that is not
// -1, to /dev/null when the text discarded it. Returns the child or -1.
pid_t start(const Command &cmd, int stdoutFd)
{
    if (cmd.argv.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    bool ok = true;
    if (stdoutFd >= 0) {
        ok = posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO) == 0;
    } else if (cmd.discardOutput) {
        ok = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
             && posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
    }
    pid_t pid = -1;
    if (ok) {
        std::vector<char *> args = argvPointers(cmd);
        if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

int CommandRunner::run(const Command &cmd)
{
    pid_t pid = start(cmd, -1);
    if (pid < 0)
        return -1;
    return waitFor(pid);
}

int CommandRunner::spawn(const Command &cmd)
{
    pid_t pid = start(cmd, -1);
    if (pid < 0)
        return -1;
    // One waiting thread per started daemon, asleep in waitpid until it ends,
    // so an ended daemon leaves no zombie behind.
    try {
        std::thread([pid] { waitFor(pid); }).detach();
    } catch (...) {
        // Without the thread the daemon still runs; it is reaped at exit.
    }
    return 0;
}

std::string CommandRunner::capture(const Command &cmd)
{
    std::string output;
    int fds[2];
    if (cmd.argv.empty() || ::pipe2(fds, O_CLOEXEC) != 0)
        return output;
    pid_t pid = start(cmd, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return output;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    waitFor(pid);
    return output;
}

std::vector<std::string> CommandRunner::journal() { return {}; }
void CommandRunner::clearJournal() {}
void CommandRunner::script(const std::string &, int, const std::string &) {}
void CommandRunner::clearScripts() {}
void CommandRunner::setHook(Hook) {}

} // namespace platform
