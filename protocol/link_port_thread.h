#pragma once
// What the TCP and UDP control ports share: the port's thread, the event
// descriptor that wakes it for stop() and for pass-through answers, the queue
// of those answers, and the port's codec and dispatcher with the frame
// counters. The thread waits in the port's own poll (waitAndServe) and, when
// woken, sends the queued pass-through answer to the peer whose frame was
// passed through.
//
// While the receiving cards owe the port an answer, further frames on the
// port wait (in order, at most MAX_HELD); the answer, or the news that none
// came, lets them through again.
//
// A derived port calls stop() in its own destructor: the thread uses the
// derived members until it is joined.
#include "protocol/link_channel.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

// Where an answer goes: a TCP client socket, or a UDP address.
struct LinkPeer {
    int socket = -1;
    sockaddr_in address{};
};

class LinkPortThread {
public:
    static constexpr size_t MAX_HELD = 64;

    LinkPortThread(const LinkPortThread &) = delete;
    LinkPortThread &operator=(const LinkPortThread &) = delete;

    // Starts the thread (also over a port that could not be bound: it then
    // serves nothing). False when the thread cannot start.
    bool start();
    void stop();
    virtual int boundPort() const = 0;

    // The receiving cards' answer to the port's pass-through frame, escaped
    // (`len` 0: no answer came). Queued and sent by the port's thread; the
    // port then takes frames again. Any thread.
    void passby_reply(const uint8_t *wire, size_t len);
    // The same from the cards' packet as received (unescaped, check byte
    // last; `len` 0: no answer came): escaped with the link's codec.
    void passby_answer(const uint8_t *answer, size_t len);
    // Wakes the port's thread for a pass (any thread).
    void wake();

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
    // Sends bytes to a peer (on the port's thread).
    virtual void sendTo(const uint8_t *data, size_t len, const LinkPeer &peer) = 0;
    // A frame was handled (`good`: it passed the codec's checks); on the
    // port's thread.
    virtual void frameTaken(bool good) {}

    // One collected frame from `peer`: handled and answered now, or held
    // while a pass-through answer is due.
    void takeFrame(const uint8_t *wire, size_t len, const LinkPeer &peer);
    // A TCP client left: its held frames go and a due answer has nowhere to go.
    void forgetSocket(int socket);
    // The port's codec and dispatcher (the port's thread only).
    LinkChannel &channel() { return channel_; }

private:
    void run();
    void sendPassReplies();
    void handle(const uint8_t *wire, size_t len, const LinkPeer &peer);
    void releaseHeld();

    std::string name_;
    const char *banner_;
    LinkChannel channel_;
    std::vector<uint8_t> reply_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex replyMutex_;
    std::deque<std::vector<uint8_t>> passReplies_;

    // The port's thread only.
    bool awaiting_ = false;
    LinkPeer passPeer_;
    std::deque<std::pair<std::vector<uint8_t>, LinkPeer>> held_;
};
