#pragma once
// A storm of signals at one thread, for waits that a signal must not cut
// short: a sender thread signals the target again and again, a short pause
// apart, until the storm ends.
//
// In this process the signal is caught meanwhile by a handler that only
// counts it, installed without SA_RESTART, so that every wait the target is in
// returns EINTR; the next signal goes only once the last one was taken, and
// the handler that was there before comes back once all were taken. Another
// process (the program under test) takes them with its own handler.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <thread>

class SignalStorm {
public:
    // Thread `tid` of process `pid`; `pid` == getpid() installs the counting
    // handler. The storm starts at once.
    SignalStorm(pid_t pid, pid_t tid, int signal = SIGUSR2, int pauseMs = 1);
    ~SignalStorm();
    SignalStorm(const SignalStorm &) = delete;
    SignalStorm &operator=(const SignalStorm &) = delete;

    // Ends the storm (once); in this process it waits until the target took
    // the last signal (or has ended) before the old handler comes back.
    void stop();
    // Signals sent so far.
    uint64_t sent() const { return sent_.load(); }
    // Signals of this storm the target took so far (this process only).
    uint64_t taken() const;

    // The calling thread's id (for `tid`).
    static pid_t currentThread();
    // The thread of `pid` named `name` (pthread_setname_np), or -1.
    static pid_t threadNamed(pid_t pid, const std::string &name);

private:
    void run();
    bool targetAlive() const;

    const pid_t pid_;
    const pid_t tid_;
    const int signal_;
    const int pauseMs_;
    const bool here_;
    const uint64_t takenAtStart_;
    struct sigaction previous_ {};
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::thread sender_;
};
