/*
 * Builds the text of a report on a program that left a request unanswered, from what the kernel
 * shows under /proc and from gdb. socketLines() parses the socket tables that sockets() formats by
 * port and listeningInode() searches. holdsSocket() and descriptors() read the process's
 * /proc/<pid>/fd links, where a socket appears as socket:[inode], so an inode from a table can be
 * tied to a process. threadStacks() finds gdb in PATH and runs it through runTool(), which forks,
 * collects standard output and error through one pipe until end of file or the limit, and reaps
 * the child it started.
 */
#include "program_state.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One line of /proc/net/tcp or /proc/net/udp.
struct SocketLine {
    unsigned long localAddress = 0;
    int localPort = 0;
    unsigned long remoteAddress = 0;
    int remotePort = 0;
    int state = 0;
    // For a listening TCP socket the kernel puts the backlog in the transmit field and the waiting
    // connections in the receive field, as sockets() prints them.
    unsigned long txQueue = 0, rxQueue = 0;
    // Ties a table line to a process: its /proc/<pid>/fd links read socket:[inode].
    unsigned long inode = 0;
};

std::vector<SocketLine> socketLines(bool tcp)
{
    std::vector<SocketLine> out;
    std::ifstream in(tcp ? "/proc/net/tcp" : "/proc/net/udp");
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        SocketLine s;
        unsigned long uid = 0, timer = 0, retransmits = 0, when = 0;
        int slot = 0;
        // Thirteen conversions: slot, local and remote address:port in hex, state, tx:rx queues,
        // timer kind:when, retransmits, uid, a skipped timeout (%*d, not counted) and the inode; a
        // line that does not match all of them is dropped.
        if (std::sscanf(line.c_str(), " %d: %lX:%X %lX:%X %X %lX:%lX %lX:%lX %lX %lu %*d %lu", &slot, &s.localAddress,
                        &s.localPort, &s.remoteAddress, &s.remotePort, &s.state, &s.txQueue, &s.rxQueue, &timer,
                        &when, &retransmits, &uid, &s.inode) == 13)
            out.push_back(s);
    }
    return out;
}

const char *tcpStateName(int state)
{
    // Indexed by the kernel's TCP state number; 10 is LISTEN, which sockets() and listeningInode()
    // test directly.
    static const char *const names[] = {"?",         "ESTABLISHED", "SYN_SENT", "SYN_RECV", "FIN_WAIT1",
                                        "FIN_WAIT2", "TIME_WAIT",   "CLOSE",    "CLOSE_WAIT", "LAST_ACK",
                                        "LISTEN",    "CLOSING"};
    return state >= 0 && state < int(sizeof names / sizeof names[0]) ? names[state] : "?";
}

// The /proc/net address (little-endian hex on this machine) as a dotted quad.
std::string dotted(unsigned long address)
{
    // Low byte first: 0x0100007F gives 127.0.0.1.
    return std::to_string(address & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) + "." +
           std::to_string((address >> 16) & 0xFF) + "." + std::to_string((address >> 24) & 0xFF);
}

// The path of an executable named `name` in PATH; empty when none.
std::string inPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    // Without PATH the search tries /usr/bin, then /bin.
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry stands for the current directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

// Runs `argv` with its standard output and error in one pipe and returns what
// it printed; `finished` tells whether it ended within the limit (otherwise it
// is killed).
std::string runTool(const std::vector<std::string> &argv, testtime::Limit limit, bool &finished)
{
    finished = false;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the executed tool; dup2 in the child makes copies
    // without that flag, so only its standard output and error stay open to the pipe.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return "(no pipe: " + std::string(std::strerror(errno)) + ")";
    std::vector<char *> args;
    // execv takes non-const char pointers, so they point into these copies, which live until the
    // call returns.
    std::vector<std::string> copies = argv;
    for (std::string &a : copies)
        args.push_back(&a[0]);
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return "(no fork: " + std::string(std::strerror(errno)) + ")";
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        // Standard input comes from /dev/null so the tool never waits on the test's terminal; a
        // failed exec ends the child with 127 and an empty output.
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    // One deadline for the whole read, so each poll waits only for what is left of the limit.
    const auto end = limit.deadline();
    for (;;) {
        const int left = testtime::left(end).ms();
        pollfd p{out[0], POLLIN, 0};
        // A poll time-out, or no time left, ends the read with finished still false.
        if (left <= 0 || ::poll(&p, 1, left) == 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file, once every writer has closed the pipe, or a read error other than EINTR
        // counts as finished.
        if (n <= 0) {
            finished = true;
            break;
        }
        text.append(buf, size_t(n));
    }
    ::close(out[0]);
    // Only a tool that overran the limit is signalled; the waitpid below reaps it either way, so
    // no zombie is left.
    if (!finished)
        ::kill(child, SIGTERM);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return text;
}

} // namespace

// Lists every table entry whose local port matches, on any local address; a TCP connection also
// shows its peer, state and queue sizes.
std::string ProgramState::sockets(int port, bool tcp)
{
    std::ostringstream s;
    bool any = false;
    for (const SocketLine &l : socketLines(tcp)) {
        if (l.localPort != port)
            continue;
        any = true;
        s << "  " << (tcp ? "tcp " : "udp ") << dotted(l.localAddress) << ":" << l.localPort;
        if (tcp && l.state == 10) {
            s << " LISTEN, " << l.rxQueue << " connections waiting to be accepted (backlog " << l.txQueue << ")";
        } else if (tcp) {
            s << " <- " << dotted(l.remoteAddress) << ":" << l.remotePort << " " << tcpStateName(l.state) << ", "
              << l.rxQueue << " bytes received and not read, " << l.txQueue << " bytes not yet sent";
        } else {
            s << " bound, " << l.rxQueue << " bytes received and not read";
        }
        s << " (inode " << l.inode << ")\n";
    }
    // An empty result still says so, so the report never has a blank section.
    if (!any)
        s << "  nothing " << (tcp ? "listens on" : "is bound to") << " port " << port << "\n";
    return s.str();
}

// The first matching entry wins; for TCP only a listening socket counts, for UDP any bound one; 0
// when none matches.
unsigned long ProgramState::listeningInode(int port, bool tcp)
{
    for (const SocketLine &l : socketLines(tcp))
        if (l.localPort == port && (!tcp || l.state == 10))
            return l.inode;
    return 0;
}

// False when the fd directory cannot be opened, as when the process is gone or may not be read.
bool ProgramState::holdsSocket(pid_t pid, unsigned long inode)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    const std::string want = "socket:[" + std::to_string(inode) + "]";
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (dirent *e = ::readdir(d)) {
        char target[256];
        // readlink does not terminate the text, so only its n bytes are compared; "." and ".."
        // fail with n < 0 and are passed over.
        const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == want) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string ProgramState::descriptors(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return "  (cannot read " + dir + ": " + std::strerror(errno) + ")\n";
    std::vector<std::pair<int, std::string>> open;
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        char target[512];
        const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        // A link that cannot be read is shown as "?" rather than left out, so the count stays
        // true.
        open.emplace_back(std::atoi(e->d_name), n > 0 ? std::string(target, size_t(n)) : std::string("?"));
    }
    ::closedir(d);
    // Directory order is arbitrary; sorting by the parsed number lists 2 before 10.
    std::sort(open.begin(), open.end());
    std::ostringstream s;
    s << "  " << open.size() << " open\n";
    for (const auto &o : open)
        s << "  " << o.first << " " << o.second << "\n";
    return s.str();
}

std::string ProgramState::tail(const std::string &output, int lines)
{
    std::vector<std::string> all;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        all.push_back(line);
    std::ostringstream s;
    // Starts so that at most `lines` lines are printed: 5 lines of output with lines = 3 starts at
    // index 2 and prints the last three; fewer lines print all.
    for (size_t i = all.size() > size_t(lines) ? all.size() - size_t(lines) : 0; i < all.size(); ++i)
        s << "  | " << all[i] << "\n";
    return s.str();
}

std::string ProgramState::threadStacks(pid_t pid, testtime::Limit limit)
{
    const std::string gdb = inPath("gdb");
    if (gdb.empty())
        return "  (no stacks: gdb is not installed)\n";
    // Signal 0 only checks that the process exists, sparing the wait on a gdb that would fail to
    // attach.
    if (::kill(pid, 0) != 0)
        return "  (no stacks: the program is gone)\n";
    bool finished = false;
    // -nx skips gdb's init files and -batch makes it exit after the commands, detaching so the
    // program runs on.
    const std::string text = runTool({gdb, "-nx", "-batch", "-p", std::to_string(pid), "-ex", "set pagination off",
                                      "-ex", "thread apply all bt"},
                                     limit, finished);
    std::ostringstream s;
    // When gdb may not attach, its output holds no stacks, so the report gives the reason alone.
    if (text.find("ptrace: Operation not permitted") != std::string::npos)
        return "  (no stacks: attaching is not allowed here)\n";
    // A gdb that overran its limit was killed; whatever it printed before is still passed on.
    if (!finished)
        s << "  (gdb gave no end within its " << limit.describe() << "; what it printed:)\n";
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        s << "  " << line << "\n";
    return s.str();
}
