#pragma once
// Starts the built zuvK48N as an outside tool would: a fresh root of its own
// (or a given one), a free port offset, "-platform offscreen". Collects what it
// prints, waits for lines and files, sends signals and reads the command
// journal. The process is killed and reaped when the object goes.
#include "test_time.h"

#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class K48Process {
public:
    static constexpr const char *kRunningLine = "zuvK48N: running";

    // An empty `root` gives a fresh temporary root, removed afterwards.
    explicit K48Process(const std::string &root = std::string());
    ~K48Process();
    K48Process(const K48Process &) = delete;
    K48Process &operator=(const K48Process &) = delete;

    const std::string &root() const { return root_; }
    // The file system path that stands for a system path under the root.
    std::string file(const std::string &systemPath) const { return root_ + systemPath; }
    int portOffset() const { return portOffset_; }
    // A port the program listens on, shifted by the offset.
    int port(int systemPort) const { return systemPort + portOffset_; }

    // Extra environment for the next start (PATH, ASAN_OPTIONS, ...).
    void setEnv(const std::string &name, const std::string &value) { env_[name] = value; }
    // Writes a file under the root before the start (scenario, settings).
    bool writeFile(const std::string &systemPath, const std::string &content) const;
    std::string readFile(const std::string &systemPath) const;
    bool exists(const std::string &systemPath) const;

    // Starts the program with "-platform offscreen" and `args`; false when
    // it could not be started.
    bool start(const std::vector<std::string> &args = {});
    // start() and the wait for the running line. The limit is ten times an
    // idle start-up of the test build (its 4 s pause and the bring-up), and
    // scaled (test_time.h). When the line does not come, the program's state
    // is printed (as for an unanswered request).
    static constexpr int kStartMs = 60000;
    // For tests whose program has more to do before it runs (a damaged
    // block to repair, many EEPROMs to rewrite).
    static constexpr int kLongStartMs = 90000;
    bool startAndWaitRunning(testtime::Limit limit = kStartMs);

    pid_t pid() const { return pid_; }
    // Still running (reaps it when it ended).
    bool running();
    // Everything it printed so far (standard output and error together).
    std::string output() const;
    // Waits until the output holds `text`; false on time-out or exit.
    bool waitForOutput(const std::string &text, testtime::Limit limit);
    // While held, nobody reads what the program prints (after the read in
    // progress): its output pipe fills as a reader that stopped would leave it.
    void holdOutput(bool hold);
    // Waits until the file exists (and holds `contains` when given).
    bool waitForFile(const std::string &systemPath, testtime::Limit limit,
                     const std::string &contains = std::string()) const;

    // A SIGKILL, SIGTERM or SIGINT (and kill()) marks the program as ended
    // by the test: a request it leaves unanswered then is no fault to report.
    bool sendSignal(int signal);
    bool endedByTest() const { return endedByTest_; }
    // Waits for the end; the exit code is stored (-1 when killed by a signal,
    // whose number goes to termSignal()). False on time-out.
    bool waitForExit(testtime::Limit limit);
    int exitCode() const { return exitCode_; }
    int termSignal() const { return termSignal_; }
    // SIGKILL and reap (what the destructor does).
    void kill();

    // Lines of <root>/var/log/commands.log.
    std::vector<std::string> commandLog() const;
    // Asks for a state dump (SIGUSR1) and returns the value of `key`
    // ("core.G_timeTicks") from a dump written after the request; empty when
    // the dump has no such key. A dump that is not written within the limit
    // is a test failure of its own ("no state dump ...") and gives
    // kNoStateDump, which equals no value a dump holds.
    static constexpr const char *kNoStateDump = "<no state dump>";
    std::string stateValue(const std::string &key, testtime::Limit limit = kDumpMs);
    // All "key=value" lines of a fresh dump; a dump not written within the
    // limit fails the test as above and gives an empty map.
    std::map<std::string, std::string> stateDump(testtime::Limit limit = kDumpMs);
    // The same without the failure, for a test that asks again: false when
    // no dump was written within the limit.
    bool tryStateDump(std::map<std::string, std::string> &values, testtime::Limit limit = kDumpMs);
    // Takes dumps every `pauseMs` until one holds every key of `want` with its
    // value and none of `absent`; false on time-out (and a failure of its own
    // when not one dump was written). `last` gets the last dump.
    bool waitForState(const std::map<std::string, std::string> &want, testtime::Limit limit,
                      const std::vector<std::string> &absent = {}, int pauseMs = 100,
                      std::map<std::string, std::string> *last = nullptr);
    // Ten times an idle dump under load.
    static constexpr int kDumpMs = 5000;
    // The program's tick count (core.G_timeTicks, from a fresh dump): 10 ms
    // each while the program keeps up. Its own waits run on these ticks, and
    // a busy machine slows them with the program, so a claim on how soon the
    // program does something compares ticks rather than the test's clock.
    // -1 without a dump (a failure of its own, as for stateValue).
    long long ticks();

    // The program of this test process that serves `port` (TCP or UDP, as
    // given to port()), or nullptr; for port 0 (a serial line), the only one
    // there is.
    static K48Process *serving(int port, bool tcp);
    // For a report on a request that went unanswered, in this order: the
    // program's sockets on `port` (0: none), its open descriptors and the
    // tail of its output; then every thread's stack (once per start: gdb
    // stops the program for seconds).
    std::string inspect(int port, bool tcp);

    // A finger on the touch panel (its FIFO "/dev/input/event1"), in 800x480
    // screen coordinates: a tap at one point, or a swipe that goes down at
    // the first point and comes up at the second. False when the running
    // program does not hold the FIFO open.
    bool tap(int x, int y) { return swipe(x, y, x, y); }
    bool swipe(int fromX, int fromY, int toX, int toY);

    // CPU time (user + system) the process used so far, in clock ticks.
    long long cpuTicks() const;

private:
    void readerLoop(int fd);
    bool readDump(std::map<std::string, std::string> &values, testtime::Limit limit);
    // A failure that names the missed dump.
    void failMissedDump(testtime::Limit limit);
    // A free offset, held through `lockFd` until the process object goes.
    static int choosePortOffset(int &lockFd);

    std::unique_ptr<QTemporaryDir> tempRoot_;
    std::string root_;
    int portOffset_ = 0;
    int offsetLock_ = -1;
    std::map<std::string, std::string> env_;

    // Atomic: a report on an unanswered request (inspect()) may read them
    // from another thread of the test.
    std::atomic<pid_t> pid_{-1};
    std::atomic<bool> reaped_{true};
    std::atomic<int> exitCode_{-1};
    std::atomic<int> termSignal_{0};
    std::atomic<bool> stacksDumped_{false};
    std::atomic<bool> endedByTest_{false};

    mutable std::mutex outputMutex_;
    std::condition_variable outputChanged_;
    std::string output_;
    bool outputClosed_ = false;
    bool outputHeld_ = false;
    std::thread reader_;
};
