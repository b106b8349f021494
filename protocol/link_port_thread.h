#pragma once
// What the TCP and UDP control ports share: the port's thread, the event
// descriptor that wakes it for stop() and for pass-through answers, the queue
// of those answers, and the port's codec and dispatcher with the frame
// counters. The thread waits in the port's own poll (waitAndServe) and, when
// woken, sends every queued pass-through answer (sendPassReply) to the peer
// the port remembered for the last pass-through frame.
//
// A derived port calls stop() in its own destructor: the thread uses the
// derived members until it is joined.
#include "protocol/link_channel.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LinkPortThread {
public:
    LinkPortThread(const LinkPortThread &) = delete;
    LinkPortThread &operator=(const LinkPortThread &) = delete;

    // Starts the thread (also over a port that could not be bound: it then
    // serves nothing). False when the thread cannot start.
    bool start();
    void stop();
    virtual int boundPort() const = 0;

    // The receiving cards' answer to the last pass-through frame: queued and
    // sent by the port's thread (called by the FPGA engine's thread).
    void passby_reply(const uint8_t *wire, size_t len);

    // Frames seen (tests and the benchmark): good frames, bad ones.
    std::atomic<uint64_t> framesHandled{0};
    std::atomic<uint64_t> framesBad{0};

protected:
    // `banner` starts the thread's debug line ("networkManage", ...).
    LinkPortThread(std::string name, const char *banner, const LinkOptions &options);
    virtual ~LinkPortThread();

    // One wait of the port (no time-out) and the work it brought; `wakeFd`
    // is part of the wait. True when it was woken through `wakeFd`.
    virtual bool waitAndServe(int wakeFd) = 0;
    // Sends one pass-through answer (on the port's thread).
    virtual void sendPassReply(const std::vector<uint8_t> &wire) = 0;

    // Runs one collected frame through the codec and dispatcher and counts
    // it; on Reply the answer is in reply().
    LinkChannel::Outcome handleFrame(const uint8_t *wire, size_t len);
    const std::vector<uint8_t> &reply() const { return reply_; }

private:
    void run();
    void wake();
    void sendPassReplies();

    std::string name_;
    const char *banner_;
    LinkChannel channel_;
    std::vector<uint8_t> reply_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex replyMutex_;
    std::deque<std::vector<uint8_t>> passReplies_;
};
