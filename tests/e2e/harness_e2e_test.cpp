// The end-to-end tests' own harness: what a request that got no answer
// reports (refused, closed, open and silent; the bytes sent; the program's
// sockets, descriptors, output and stacks), a state dump that does not come,
// and the 4G module's line pairing each answer with its request.
#include "k48_process.h"
#include "modem4g_e2e.h"
#include "program_state.h"
#include "protocol_e2e_client.h"
#include "pty_pair.h"
#include "request_report.h"
#include "wait_until.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace e2e;

namespace {

// True once every thread of process `pid` is stopped. A SIGSTOP stops the
// threads one after the other, the first once it gets a core: on a busy
// machine the others run on meanwhile.
bool allThreadsStopped(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return false;
    for (const QString &id : ids) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // "pid (name) state ...": the name may hold blanks and parentheses.
        const int close = line.lastIndexOf(')');
        if (close < 0 || line.size() < close + 3 || line.at(close + 2) != 'T')
            return false;
    }
    return true;
}

// A listener on a free loopback port that does one thing with each
// connection: nothing, or close it once the request came.
class StandIn {
public:
    enum class Does { Nothing, Close };
    explicit StandIn(Does does) : does_(does)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback::address(0);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~StandIn()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
        for (int fd : accepted_)
            ::close(fd);
    }
    int port() const { return port_; }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (does_ == Does::Nothing) {
                accepted_.push_back(fd);
                continue;
            }
            pollfd r{fd, POLLIN, 0};
            ::poll(&r, 1, testtime::Limit(5000).ms());
            ::close(fd);
        }
    }

    Does does_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A port nobody listens on: bound once, then let go.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback::address(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(HarnessE2E, AnUnansweredRequestSaysHowItEndedAndWhatWasSent)
{
    const Bytes probe = fixedRead(0, 6);
    const std::string sent = "sent (" + std::to_string(wire(probe).size()) + " bytes): " + hex(wire(probe));
    {
        SCOPED_TRACE("refused");
        const int port = freePort();
        TcpClient c(port);
        EXPECT_FALSE(c.ok());
        EXPECT_TRUE(c.transact(probe, 2000).empty());
        const std::string report = RequestReport::last();
        EXPECT_TRUE(contains(report, "TCP 127.0.0.1:" + std::to_string(port))) << report;
        EXPECT_TRUE(contains(report, "connection refused")) << report;
        EXPECT_TRUE(contains(report, sent)) << report;
    }
    {
        SCOPED_TRACE("closed");
        StandIn closer(StandIn::Does::Close);
        TcpClient c(closer.port());
        ASSERT_TRUE(c.ok());
        EXPECT_TRUE(c.transact(probe, 5000).empty());
        const std::string report = RequestReport::last();
        EXPECT_TRUE(contains(report, "TCP 127.0.0.1:" + std::to_string(closer.port()))) << report;
        EXPECT_TRUE(contains(report, "closed by the program") || contains(report, "reset by the program")) << report;
        EXPECT_TRUE(contains(report, sent)) << report;
    }
    {
        SCOPED_TRACE("open, no answer");
        StandIn silent(StandIn::Does::Nothing);
        TcpClient c(silent.port());
        ASSERT_TRUE(c.ok());
        EXPECT_TRUE(c.transact(probe, 300).empty());
        const std::string report = RequestReport::last();
        EXPECT_TRUE(contains(report, "open, and no answer within the limit")) << report;
        EXPECT_TRUE(contains(report, sent)) << report;
        EXPECT_TRUE(contains(report, "no program of this test serves the port")) << report;
    }
    {
        SCOPED_TRACE("a datagram without an answer");
        UdpClient u, silentPeer;
        EXPECT_TRUE(u.transact(silentPeer.port(), probe, 300).empty());
        const std::string report = RequestReport::last();
        EXPECT_TRUE(contains(report, "UDP 127.0.0.1:" + std::to_string(silentPeer.port()))) << report;
        EXPECT_TRUE(contains(report, "sent, and no answer within the limit")) << report;
        EXPECT_TRUE(contains(report, sent)) << report;
    }
    {
        SCOPED_TRACE("a window is no failure");
        StandIn silent(StandIn::Does::Nothing);
        TcpClient c(silent.port());
        const std::string before = RequestReport::last();
        EXPECT_TRUE(c.transact(probe, testtime::window(100)).empty());
        EXPECT_EQ(RequestReport::last(), before) << "nothing reported";
    }
}

// The program stopped (SIGSTOP): its port still listens and takes the
// connection, and nothing answers. The report shows the port with the
// connection in its queue, the program's descriptors, its output and its
// threads.
TEST(HarnessE2E, AStoppedProgramIsReportedWithItsSocketsDescriptorsOutputAndStacks)
{
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(k48.sendSignal(SIGSTOP));
    ASSERT_TRUE(waitUntil([&] { return allThreadsStopped(k48.pid()); }, 5000));
    TcpClient c(k48.port(5005));
    ASSERT_TRUE(c.ok()) << "the kernel takes the connection for the stopped program";
    EXPECT_TRUE(c.transact(fixedRead(0, 6), 1000).empty());
    const std::string report = RequestReport::last();
    const std::string port = std::to_string(k48.port(5005));
    EXPECT_TRUE(contains(report, "TCP 127.0.0.1:" + port)) << report;
    EXPECT_TRUE(contains(report, "open, and no answer")) << report;
    EXPECT_TRUE(contains(report, "pid " + std::to_string(k48.pid()))) << report;
    EXPECT_TRUE(contains(report, "port " + port + "/tcp: held by the program")) << report;
    EXPECT_TRUE(contains(report, ":" + port + " LISTEN, 1 connections waiting to be accepted")) << report;
    EXPECT_TRUE(contains(report, "open descriptors:")) << report;
    EXPECT_TRUE(contains(report, "socket:[")) << report;
    EXPECT_TRUE(contains(report, "last 40 lines of its output:\n  | ")) << report;
    EXPECT_TRUE(contains(report, K48Process::kRunningLine)) << report;
    // The order of the report: sockets, descriptors, output, then stacks.
    EXPECT_LT(report.find("LISTEN"), report.find("open descriptors:"));
    EXPECT_LT(report.find("open descriptors:"), report.find("last 40 lines"));
    EXPECT_LT(report.find("last 40 lines"), report.find("threads (gdb):"));
    // gdb is there and may attach (the stacks of the program's threads), or
    // the report says why not.
    const std::string stacks = report.substr(report.find("threads (gdb):"));
    EXPECT_TRUE(contains(stacks, "Thread ") || contains(stacks, "(no stacks: ")) << stacks;
    // Once per start: a second report refers to the first.
    EXPECT_TRUE(c.transact(fixedRead(1, 1), 300).empty());
    EXPECT_TRUE(contains(RequestReport::last(), "their stacks are in an earlier report")) << RequestReport::last();
    ASSERT_TRUE(k48.sendSignal(SIGCONT));
}

// A state dump that is not written (here: no program to write it) is a
// failure that says so, not a value.
TEST(HarnessE2E, AMissedStateDumpIsAFailureOfItsOwn)
{
    K48Process k48;
    std::string value;
    EXPECT_NONFATAL_FAILURE(value = k48.stateValue("core.G_timeTicks", 300), "no state dump");
    EXPECT_EQ(value, K48Process::kNoStateDump);
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(k48.stateDump(300).empty()), "was not written within the limit");
    std::map<std::string, std::string> dump;
    EXPECT_FALSE(k48.tryStateDump(dump, 300)) << "the same without a failure, for a test that asks again";
    long long ticks = 0;
    EXPECT_NONFATAL_FAILURE(ticks = k48.ticks(), "no state dump");
    EXPECT_EQ(ticks, -1) << "no ticks without a dump";
}

TEST(HarnessE2E, WithoutGdbTheReportSaysSo)
{
    const char *path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    ::setenv("PATH", "/nonexistent", 1);
    const std::string stacks = ProgramState::threadStacks(::getpid());
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(stacks, "  (no stacks: gdb is not installed)\n");
}

// The program's end of the 4G module's line, played by the test: answers
// each 0x61 read with the byte it asks for, but answers the first request
// only once the second has come, just before the second's answer.
class LateAnsweringProgram {
public:
    explicit LateAnsweringProgram(const std::string &slave)
    {
        fd_ = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~LateAnsweringProgram()
    {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // The answer to a read of `offset`: the request's header swapped, status
    // 0, one byte that tells the requests apart.
    static Bytes answerTo(const Bytes &request)
    {
        Bytes a(request.begin(), request.begin() + 10);
        std::swap(a[0], a[2]);
        std::swap(a[1], a[3]);
        a.push_back(0);
        a.push_back(uint8_t(0x40 + request[10]));
        return a;
    }

private:
    void serve()
    {
        Bytes stream;
        std::vector<Bytes> requests;
        while (!stop_ && requests.size() < 2) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            uint8_t buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                continue;
            stream.insert(stream.end(), buf, buf + n);
            requests = frames(stream);
        }
        if (requests.size() < 2)
            return;
        for (const Bytes &r : requests) {
            const Bytes w = wire(answerTo(r));
            if (::write(fd_, w.data(), w.size()) != ssize_t(w.size()))
                return;
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(HarnessE2E, TheModuleLineNeverTakesALateAnswerForTheNextRequest)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LateAnsweringProgram program(pty.slave());
    ASSERT_TRUE(program.ok());
    ModemLine line(pty);
    // The first read goes unanswered within its window ...
    const Bytes first = ram(0x61, 0x600000, 1), second = ram(0x61, 0x600001, 1);
    EXPECT_TRUE(line.transact(first, testtime::window(200)).empty());
    // ... and its answer comes just before the second one's: the second
    // request gets its own answer (same command, another request).
    const Bytes got = line.transact(second);
    ASSERT_GT(got.size(), 10u);
    EXPECT_EQ(answer(got), (Bytes{0, 0x41})) << hex(got);
    bool lateKept = false;
    for (const Bytes &f : frames(line.stray()))
        lateKept = lateKept || answer(f) == Bytes{0, 0x40};
    EXPECT_TRUE(lateKept) << "the late answer is kept with the rest";
}

} // namespace
