/*
 * Runs the program as a child process for one test. The constructor locks a port offset that no
 * other run holds. start() forks and execs the binary with its root and offset in the environment,
 * and a reader thread gathers its stdout and stderr. waitForExit reaps the child with waitpid.
 * State dumps are requested with SIGUSR1 and read from a file under the root. A registry of the
 * live objects lets serving() find the program behind a port for failure reports.
 */
#include "k48_process.h"
#include "loopback.h"
#include "program_state.h"
#include "wait_until.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long the output reader lets the program's lines gather between reads.
constexpr std::chrono::milliseconds kOutputBatch{3};

// The lowest port of the system's range for automatically chosen ports.
int firstEphemeralPort()
{
    // Falls back to 32768 when the range cannot be read.
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768;
    if (!(in >> low))
        return 32768;
    return low;
}

// An exclusive lock on the offset's file in the temporary folder; -1 when
// another process holds it.
int lockOffset(int offset)
{
    // The lock files live in a folder shared by every process on the machine. The lock lasts as
    // long as the descriptor is open and is released when the process ends, even by a crash.
    const QString dir = QDir::temp().filePath(QStringLiteral("k48-port-offsets"));
    QDir().mkpath(dir);
    const std::string path = (dir + QStringLiteral("/%1").arg(offset)).toStdString();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    // LOCK_NB fails at once instead of waiting when another process holds the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool portFree(int port, int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The test socket is closed right away; it only shows that the port could be bound on the
    // loopback address.
    const sockaddr_in addr = Loopback::address(port);
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The programs this test process started and has not dropped yet, for the
// reports on unanswered requests.
std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}
std::vector<K48Process *> &registry()
{
    static std::vector<K48Process *> all;
    return all;
}

// The ports the program listens on, without the offset.
const int kTcpPorts[] = {5005, 10002};
// Each of these is shifted by the offset, and 13769 is the highest of them.
const int kUdpPorts[] = {5008, 10005, 13769};

std::string readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

K48Process::K48Process(const std::string &root)
{
    if (root.empty()) {
        // The temporary folder is removed together with this object.
        tempRoot_.reset(new QTemporaryDir(QStringLiteral("/tmp/k48-e2e-XXXXXX")));
        root_ = tempRoot_->path().toStdString();
    } else {
        root_ = root;
    }
    // The offset is chosen before the object is registered, so serving() never sees an object
    // without its ports.
    portOffset_ = choosePortOffset(offsetLock_);
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().push_back(this);
}

K48Process::~K48Process()
{
    {
        // The object is unregistered before the kill, so a report from another thread no longer
        // finds it while it ends.
        std::lock_guard<std::mutex> lock(registryMutex());
        auto &all = registry();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    kill();
    if (offsetLock_ >= 0)
        ::close(offsetLock_);
}

int K48Process::choosePortOffset(int &lockFd)
{
    // Below the range the system hands out to clients and to servers that
    // bind port 0 (those come and go while the program starts).
    const int highest = std::max(20000, firstEphemeralPort()) - 1 - 13769;
    // Continuing the example, (18998-1000)/10+1 = 1800 offsets, from 1000 to 18990 in steps of 10,
    // so the highest port is 32759.
    const int choices = (highest - 1000) / 10 + 1;
    // Mixing the process id with the clock gives concurrent test processes different sequences of
    // offsets.
    std::mt19937 random(static_cast<unsigned>(::getpid()) ^
                        static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 400; ++attempt) {
        const int offset = 1000 + static_cast<int>(random() % unsigned(choices)) * 10;
        // Another program's test (of this run or another on the machine) may
        // have chosen the offset without having bound its ports yet: an
        // offset is taken by locking its file for the life of the process.
        const int fd = lockOffset(offset);
        if (fd < 0)
            continue;
        // All five ports, two TCP and three UDP, must be free; otherwise the lock is released and
        // another offset is tried.
        bool free = true;
        for (int p : kTcpPorts)
            free = free && portFree(p + offset, SOCK_STREAM);
        for (int p : kUdpPorts)
            free = free && portFree(p + offset, SOCK_DGRAM);
        if (free) {
            lockFd = fd;
            return offset;
        }
        ::close(fd);
    }
    // After 400 failed attempts, 1000 is used without a lock, and lockFd is left as it was.
    return 1000;
}

bool K48Process::writeFile(const std::string &systemPath, const std::string &content) const
{
    const QString path = QString::fromStdString(file(systemPath));
    // Missing parent folders are created first, and the file is truncated; the result is true only
    // when every byte was written.
    QFileInfo(path).absoluteDir().mkpath(QStringLiteral("."));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content.data(), static_cast<qint64>(content.size())) == static_cast<qint64>(content.size());
}

std::string K48Process::readFile(const std::string &systemPath) const
{
    return readWhole(file(systemPath));
}

bool K48Process::exists(const std::string &systemPath) const
{
    return ::access(file(systemPath).c_str(), F_OK) == 0;
}

bool K48Process::start(const std::vector<std::string> &args)
{
    // A second start is refused while a started child is still unreaped; the previous reader
    // thread is joined before a new one starts.
    if (pid_ > 0 && !reaped_)
        return false;
    if (reader_.joinable())
        reader_.join();

    std::map<std::string, std::string> env;
    for (char **e = environ; e && *e; ++e) {
        const char *eq = std::strchr(*e, '=');
        if (eq)
            env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    // These three values override the inherited environment, and the entries of env_ override
    // everything, these three included.
    env["K48_ROOT"] = root_;
    env["K48_PORT_OFFSET"] = std::to_string(portOffset_);
    env["QT_QPA_PLATFORM"] = "offscreen";
    for (const auto &kv : env_)
        env[kv.first] = kv.second;

    // Everything the child needs is prepared before fork.
    std::vector<std::string> argStrings = {K48_BINARY, "-platform", "offscreen"};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // argv and envp point into argStrings and envStrings, which stay alive in this frame until
    // execve. After fork in a threaded process, the child avoids allocating.
    std::vector<char *> argv;
    for (std::string &a : argStrings)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto &kv : env)
        envStrings.push_back(kv.first + "=" + kv.second);
    std::vector<char *> envp;
    for (std::string &e : envStrings)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const std::string workDir = root_;

    int out[2];
    // O_CLOEXEC keeps the pipe out of any other child; dup2 clears the flag on the child's
    // standard descriptors only.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    {
        // The output is cleared before the fork, so no text from an earlier run mixes with the new
        // one.
        std::lock_guard<std::mutex> lock(outputMutex_);
        output_.clear();
        outputClosed_ = false;
        outputHeld_ = false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    // PR_SET_PDEATHSIG kills the child if the test process dies. Exit code 126 means chdir failed
    // and 127 means execve failed, both visible through exitCode_.
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        if (::chdir(workDir.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent has already closed its write end, so the reader sees the end of the pipe once the
    // program and its children have closed theirs.
    pid_ = child;
    reaped_ = false;
    stacksDumped_ = false;
    endedByTest_ = false;
    exitCode_ = -1;
    termSignal_ = 0;
    reader_ = std::thread(&K48Process::readerLoop, this, out[0]);
    return true;
}

bool K48Process::startAndWaitRunning(testtime::Limit limit)
{
    if (!start())
        return false;
    // If the line does not appear, the report is printed with port 0 (no port section), and the
    // program is left running.
    if (waitForOutput(kRunningLine, limit))
        return true;
    std::cerr << "\n=== zuvK48N (pid " << pid_ << ") did not print \"" << kRunningLine << "\" within its "
              << limit.describe() << "\n"
              << inspect(0, true) << "=== end of the start-up report\n";
    return false;
}

void K48Process::readerLoop(int fd)
{
    char buf[4096];
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(outputMutex_);
            // While the output is held, nothing is read. The pipe then fills and the program
            // blocks on its next write, which is how holdOutput stalls it.
            outputChanged_.wait(lock, [this] { return !outputHeld_; });
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        {
            std::lock_guard<std::mutex> lock(outputMutex_);
            output_.append(buf, static_cast<size_t>(n));
            outputChanged_.notify_all();
        }
        // The program prints a line or two per request it serves. Taking the
        // lines in batches keeps this reader from waking once per line and
        // competing for the CPU with the client a test or benchmark times;
        // the first line after a quiet spell is still seen at once.
        std::this_thread::sleep_for(kOutputBatch);
    }
    ::close(fd);
    std::lock_guard<std::mutex> lock(outputMutex_);
    outputClosed_ = true;
    outputChanged_.notify_all();
}

std::string K48Process::output() const
{
    std::lock_guard<std::mutex> lock(outputMutex_);
    return output_;
}

void K48Process::holdOutput(bool hold)
{
    std::lock_guard<std::mutex> lock(outputMutex_);
    outputHeld_ = hold;
    outputChanged_.notify_all();
}

bool K48Process::waitForOutput(const std::string &text, testtime::Limit limit)
{
    std::unique_lock<std::mutex> lock(outputMutex_);
    // The wait also ends when the pipe closes, so a program that ended returns false early instead
    // of after the whole limit.
    return outputChanged_.wait_for(lock, limit.duration(), [&] {
        return output_.find(text) != std::string::npos || outputClosed_;
    }) && output_.find(text) != std::string::npos;
}

bool K48Process::waitForFile(const std::string &systemPath, testtime::Limit limit, const std::string &contains) const
{
    // The condition is checked again with a pause of 20 between checks; with contains empty, the
    // file only has to exist.
    return waitUntil(
        [&] {
            return exists(systemPath) &&
                   (contains.empty() || readFile(systemPath).find(contains) != std::string::npos);
        },
        limit, 20);
}

bool K48Process::running()
{
    if (pid_ <= 0 || reaped_)
        return false;
    // A limit of 0 polls once, and if the program has exited, that poll also reaps it.
    return !waitForExit(0);
}

bool K48Process::sendSignal(int signal)
{
    if (pid_ <= 0 || reaped_)
        return false;
    // Only these three signals mark the end as caused by the test; SIGUSR1, for example, does not.
    if (signal == SIGKILL || signal == SIGTERM || signal == SIGINT)
        endedByTest_ = true;
    return ::kill(pid_, signal) == 0;
}

bool K48Process::waitForExit(testtime::Limit limit)
{
    if (pid_ <= 0)
        return false;
    if (reaped_)
        return true;
    bool exited = false;
    const bool ended = waitUntil(
        [this, &exited] {
            int status = 0;
            // WNOHANG keeps each check from blocking. A waitpid error other than EINTR, such as
            // ECHILD, also ends the wait, but with exited left false.
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited = true;
                if (WIFEXITED(status)) {
                    exitCode_ = WEXITSTATUS(status);
                } else if (WIFSIGNALED(status)) {
                    exitCode_ = -1;
                    termSignal_ = WTERMSIG(status);
                }
                return true;
            }
            return r < 0 && errno != EINTR;
        },
        limit, 10);
    if (!ended)
        return false;
    // The child counts as reaped whichever way the wait ended.
    reaped_ = true;
    // The output pipe closes with the program; gone some other way, it is left.
    if (exited && reader_.joinable()) {
        holdOutput(false);
        reader_.join();
    }
    return true;
}

void K48Process::kill()
{
    if (pid_ > 0 && !reaped_) {
        endedByTest_ = true;
        ::kill(pid_, SIGKILL);
        // The limit is 10000; the wait reaps the child and, once it has exited, joins the reader.
        waitForExit(testtime::Limit(10000));
    }
    if (reader_.joinable()) {
        // The hold is released before the join, because a held reader would otherwise wait
        // forever.
        holdOutput(false);
        reader_.join();
    }
}

std::vector<std::string> K48Process::commandLog() const
{
    std::vector<std::string> lines;
    // Each line of the program's command log under the root becomes one entry; a missing log gives
    // an empty list.
    std::istringstream in(readFile("/var/log/commands.log"));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool K48Process::readDump(std::map<std::string, std::string> &values, testtime::Limit limit)
{
    values.clear();
    const std::string path = "/sim/state.txt";
    ::unlink(file(path).c_str());
    if (!sendSignal(SIGUSR1) || !waitForFile(path, limit))
        return false;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        // Each line is split at its first '=', so a value may itself contain '='; lines without
        // one are skipped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
}

void K48Process::failMissedDump(testtime::Limit limit)
{
    ADD_FAILURE() << "no state dump: " << file("/sim/state.txt") << " was not written within the "
                  << limit.describe() << " after SIGUSR1 (program "
                  << (running() ? "running" : "not running") << ")\n"
                  << "last 40 lines of its output:\n"
                  << ProgramState::tail(output(), 40);
}

bool K48Process::tryStateDump(std::map<std::string, std::string> &values, testtime::Limit limit)
{
    // Unlike stateDump, a missing dump is not reported as a test failure.
    return readDump(values, limit);
}

std::map<std::string, std::string> K48Process::stateDump(testtime::Limit limit)
{
    std::map<std::string, std::string> values;
    if (!readDump(values, limit))
        failMissedDump(limit);
    return values;
}

bool K48Process::waitForState(const std::map<std::string, std::string> &want, testtime::Limit limit,
                              const std::vector<std::string> &absent, int pauseMs,
                              std::map<std::string, std::string> *last)
{
    std::map<std::string, std::string> dump;
    bool anyDump = false;
    const bool held = waitUntil(
        [&] {
            // Each check requests a fresh dump within kDumpMs, and a missed dump just means
            // another check later.
            if (!readDump(dump, kDumpMs))
                return false;
            anyDump = true;
            bool all = true;
            for (const auto &kv : want) {
                auto it = dump.find(kv.first);
                // Every wanted key must be present with exactly that value, and every absent key
                // must be missing.
                all = all && it != dump.end() && it->second == kv.second;
            }
            for (const auto &k : absent)
                all = all && dump.find(k) == dump.end();
            return all;
        },
        limit, pauseMs);
    // A failure is added only when no dump came at all; a dump that never matched is left for the
    // caller to judge through last.
    if (!anyDump)
        failMissedDump(limit);
    if (last)
        *last = dump;
    return held;
}

std::string K48Process::stateValue(const std::string &key, testtime::Limit limit)
{
    std::map<std::string, std::string> values;
    if (!readDump(values, limit)) {
        failMissedDump(limit);
        return kNoStateDump;
    }
    const auto it = values.find(key);
    // A missing key gives an empty string, while a missing dump gives kNoStateDump.
    return it == values.end() ? std::string() : it->second;
}

long long K48Process::ticks()
{
    const std::string v = stateValue("core.G_timeTicks");
    // -1 when the dump or the key is missing.
    return v.empty() || v == kNoStateDump ? -1 : std::atoll(v.c_str());
}

K48Process *K48Process::serving(int port, bool tcp)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    if (port == 0)
        return registry().size() == 1 ? registry().front() : nullptr;
    // The program that holds the socket on the port, else the one whose
    // ports (by its offset) include it: a program whose socket closed still
    // counts.
    const unsigned long inode = ProgramState::listeningInode(port, tcp);
    for (K48Process *k : registry())
        if (inode != 0 && k->pid_ > 0 && !k->reaped_ && ProgramState::holdsSocket(k->pid_, inode))
            return k;
    for (K48Process *k : registry()) {
        for (int p : kTcpPorts)
            if (tcp && k->port(p) == port)
                return k;
        for (int p : kUdpPorts)
            if (!tcp && k->port(p) == port)
                return k;
    }
    return nullptr;
}

std::string K48Process::inspect(int port, bool tcp)
{
    std::ostringstream s;
    // Read from /proc rather than reaped here: a report may come from
    // another thread of the test than the one that owns the process.
    const std::string stat = pid_ > 0 ? readWhole("/proc/" + std::to_string(pid_) + "/stat") : std::string();
    const size_t close = stat.rfind(')');
    // The command name in parentheses may itself contain spaces or ')', so the last ')' is used,
    // and the state letter follows two characters after it. Example: "1234 (prog) S 1 ..." gives
    // 'S'.
    const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    // A zombie (Z), a dead process (X) or an unreadable stat ('?') counts as ended.
    const bool alive = !reaped_ && state != '?' && state != 'Z' && state != 'X';
    s << "program: zuvK48N, pid " << pid_ << ", root " << root_ << ", port offset " << portOffset_ << ", ";
    if (alive)
        s << "running (state " << state << ")\n";
    else if (!reaped_)
        s << "ended, not yet reaped\n";
    else if (termSignal_)
        s << "ended by signal " << termSignal_ << "\n";
    else
        s << "ended with exit code " << exitCode_ << "\n";
    if (port > 0) {
        const unsigned long inode = ProgramState::listeningInode(port, tcp);
        s << "port " << port << (tcp ? "/tcp" : "/udp") << ": "
          << (inode == 0 ? (tcp ? "nobody listens" : "nobody is bound")
                         : (alive && ProgramState::holdsSocket(pid_, inode) ? "held by the program"
                                                                            : "held, but not by the program"))
          << "\n"
          << ProgramState::sockets(port, tcp);
    }
    if (alive)
        s << "open descriptors:\n" << ProgramState::descriptors(pid_);
    s << "last 40 lines of its output:\n" << ProgramState::tail(output(), 40);
    if (!alive)
        return s.str();
    // gdb stacks are collected only once per process, however many reports ask for them.
    if (stacksDumped_.exchange(true))
        s << "threads: their stacks are in an earlier report of this run\n";
    else
        s << "threads (gdb):\n" << ProgramState::threadStacks(pid_);
    return s.str();
}

long long K48Process::cpuTicks() const
{
    if (pid_ <= 0)
        return -1;
    const std::string stat = readWhole("/proc/" + std::to_string(pid_) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the command name: state is field 3; utime 14 and stime 15.
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    long long utime = -1, stime = -1;
    // The fields are counted from 3 because the substring starts at the state. utime and stime are
    // counted in clock ticks.
    for (int index = 3; in >> field; ++index) {
        if (index == 14)
            utime = std::atoll(field.c_str());
        if (index == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    return (utime < 0 || stime < 0) ? -1 : utime + stime;
}

bool K48Process::swipe(int fromX, int fromY, int toX, int toY)
{
    // Input event records: seconds, microseconds, type, code, value.
    std::string records;
    auto add = [&records](uint16_t type, uint16_t code, int32_t value) {
        // Each record is 16 bytes. The first 8, the time, stay zero; then come type and code as
        // little-endian u16 and the value as a little-endian i32.
        uint8_t r[16] = {0};
        r[8] = uint8_t(type);
        r[9] = uint8_t(type >> 8);
        r[10] = uint8_t(code);
        r[11] = uint8_t(code >> 8);
        for (int i = 0; i < 4; ++i)
            r[12 + i] = uint8_t(uint32_t(value) >> (8 * i));
        records.append(reinterpret_cast<const char *>(r), sizeof r);
    };
    constexpr uint16_t evSyn = 0, evKey = 1, evAbs = 3, absX = 0, absY = 1, btnTouch = 0x14A;
    // A press at the start point, an optional move, then a release, each group closed by a sync
    // record. A tap gives 6 records (96 bytes) and a swipe gives 9 (144 bytes).
    add(evAbs, absX, fromX);
    add(evAbs, absY, fromY);
    add(evKey, btnTouch, 1);
    add(evSyn, 0, 0);
    if (toX != fromX || toY != fromY) {
        add(evAbs, absX, toX);
        add(evAbs, absY, toY);
        add(evSyn, 0, 0);
    }
    add(evKey, btnTouch, 0);
    add(evSyn, 0, 0);
    // One write below the pipe's atomic size; without a reader the open fails.
    const int fd = ::open(file("/dev/input/event1").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, records.data(), records.size()) == ssize_t(records.size());
    ::close(fd);
    return ok;
}
