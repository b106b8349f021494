#pragma once
// Starts the built zuvK48N as an outside tool would: a fresh root of its own
// (or a given one), a free port offset, "-platform offscreen". Collects what it
// prints, waits for lines and files, sends signals and reads the command
// journal. The process is killed and reaped when the object goes.
#include <QTemporaryDir>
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
    // start() and the wait for the running line.
    // Room for a start-up under a sanitizer, which holds a 4 s pause of its own.
    static constexpr int kLongStartMs = 60000;
    bool startAndWaitRunning(int timeoutMs = 30000);

    pid_t pid() const { return pid_; }
    // Still running (reaps it when it ended).
    bool running();
    // Everything it printed so far (standard output and error together).
    std::string output() const;
    // Waits until the output holds `text`; false on time-out or exit.
    bool waitForOutput(const std::string &text, int timeoutMs);
    // While held, nobody reads what the program prints (after the read in
    // progress): its output pipe fills as a reader that stopped would leave it.
    void holdOutput(bool hold);
    // Waits until the file exists (and holds `contains` when given).
    bool waitForFile(const std::string &systemPath, int timeoutMs, const std::string &contains = std::string()) const;

    bool sendSignal(int signal);
    // Waits for the end; the exit code is stored (-1 when killed by a signal,
    // whose number goes to termSignal()). False on time-out.
    bool waitForExit(int timeoutMs);
    int exitCode() const { return exitCode_; }
    int termSignal() const { return termSignal_; }
    // SIGKILL and reap (what the destructor does).
    void kill();

    // Lines of <root>/var/log/commands.log.
    std::vector<std::string> commandLog() const;
    // Asks for a state dump (SIGUSR1) and returns the value of `key`
    // ("core.G_timeTicks") from a dump written after the request; empty on
    // time-out.
    std::string stateValue(const std::string &key, int timeoutMs = 5000);
    // All "key=value" lines of a fresh dump.
    std::map<std::string, std::string> stateDump(int timeoutMs = 5000);
    // Takes dumps every `pauseMs` until one holds every key of `want` with its
    // value and none of `absent`; false on time-out. `last` gets the last dump.
    bool waitForState(const std::map<std::string, std::string> &want, int timeoutMs,
                      const std::vector<std::string> &absent = {}, int pauseMs = 100,
                      std::map<std::string, std::string> *last = nullptr);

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
    // A free offset, held through `lockFd` until the process object goes.
    static int choosePortOffset(int &lockFd);

    std::unique_ptr<QTemporaryDir> tempRoot_;
    std::string root_;
    int portOffset_ = 0;
    int offsetLock_ = -1;
    std::map<std::string, std::string> env_;

    pid_t pid_ = -1;
    bool reaped_ = true;
    int exitCode_ = -1;
    int termSignal_ = 0;

    mutable std::mutex outputMutex_;
    std::condition_variable outputChanged_;
    std::string output_;
    bool outputClosed_ = false;
    bool outputHeld_ = false;
    std::thread reader_;
};
