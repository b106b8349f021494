/*
 * Runs a storm of signals at one thread: a sender thread calls tgkill again and again, a pause
 * apart, until stop() or until the target is gone. For this process, a counting handler replaces
 * the old one for the storm's length, and taken() reads a process-wide counter less its value when
 * this storm began. stop() joins the sender, waits (bounded) until every sent signal was counted,
 * then puts the old handler back.
 */
#include "signal_storm.h"

#include "test_time.h"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Shared by every storm of this process; each storm subtracts the value it saw at its start.
std::atomic<uint64_t> g_signalStormTaken{0};

void signalStormCount(int)
{
    g_signalStormTaken.fetch_add(1);
}

int signalTo(pid_t pid, pid_t tid, int signal)
{
    // tgkill reaches that one thread of `pid`; signal 0 only checks that the thread still exists
    // (targetAlive).
    return static_cast<int>(::syscall(SYS_tgkill, pid, tid, signal));
}

} // namespace

SignalStorm::SignalStorm(pid_t pid, pid_t tid, int signal, int pauseMs)
    : pid_(pid), tid_(tid), signal_(signal), pauseMs_(pauseMs), here_(pid == ::getpid()), takenAtStart_(g_signalStormTaken.load())
{
    if (here_) {
        struct sigaction action {};
        action.sa_handler = signalStormCount;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: an interrupted call returns EINTR
        sigaction(signal_, &action, &previous_);
    }
    // Started after the handler is in place, so the first signal already meets it.
    sender_ = std::thread([this] { run(); });
}

SignalStorm::~SignalStorm() { stop(); }

uint64_t SignalStorm::taken() const { return g_signalStormTaken.load() - takenAtStart_; }

pid_t SignalStorm::currentThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

pid_t SignalStorm::threadNamed(pid_t pid, const std::string &name)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = ::opendir(tasks.c_str());
    if (!dir)
        return -1;
    pid_t found = -1;
    while (const dirent *entry = ::readdir(dir)) {
        // Skips "." and ".."; every other entry is a numeric thread id, which stol reads.
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            found = static_cast<pid_t>(std::stol(entry->d_name));
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool SignalStorm::targetAlive() const { return signalTo(pid_, tid_, 0) == 0; }

void SignalStorm::run()
{
    while (!stop_.load()) {
        // Here, one signal at a time: a second one sent before the first was
        // taken would merge with it.
        if (!here_ || taken() >= sent_.load()) {
            // Fails once the thread has ended, and the sender then stops on its own.
            if (signalTo(pid_, tid_, signal_) != 0)
                return;  // the target has ended
            sent_.fetch_add(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
    }
}

void SignalStorm::stop()
{
    if (!sender_.joinable())
        return;
    stop_ = true;
    // After the join no more signals go, so sent_ is final for the wait below.
    sender_.join();
    if (!here_)
        return;
    // Scaled to five seconds; a target that never takes the last signal does not hang stop().
    const auto end = testtime::Limit(5000).deadline();
    // A signal still on its way must meet the counting handler, not the old one.
    while (taken() < sent_.load() && targetAlive() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sigaction(signal_, &previous_, nullptr);
}
