#pragma once
// What the TCP and UDP control ports share: the port's thread, the event
// descriptor that wakes it for stop() and for pass-through answers, the queue
// of those answers, and the port's codec and dispatcher with the frame
// counters. The thread waits in the port's own poll (waitAndServe) and, when
// woken, sends the queued pass-through answer to the peer whose frame was
// passed through.
//
// Frames for the receiving cards go out one at a time: while the cards owe
// the port an answer (it goes to the peer whose frame went out), frames for
// them from other peers wait their turn in order, at most one per peer and
// MAX_QUEUED in all. Frames for the controller never wait.
//
// A peer's next frame ends its own wait at once (its queued frame, too, is
// given up): the cards' answer, should it still come, is dropped and never
// given to a later request. A TCP client that leaves gives up its frames.
// The serial line is one peer.
//
// A port that serves pass-through attaches itself to its cards
// (LinkOptions::cards) for the life of the object: the cards' answers come in
// through passby_answer.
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

// Where an answer goes: a TCP client socket, or a UDP address; `key` tells
// peers apart (the TCP socket, the UDP sender's address and port).
struct LinkPeer {
    int socket = -1;
    sockaddr_in address{};
    uint64_t key = 0;
};

class LinkPortThread {
public:
    static constexpr size_t MAX_QUEUED = 64;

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

    // One collected frame from `peer`: answered now, or (for the cards) sent
    // or queued; it ends the peer's own wait.
    void takeFrame(const uint8_t *wire, size_t len, const LinkPeer &peer);
    // A TCP client left: its frames for the cards are given up.
    void forgetSocket(int socket);
    // The port's codec and dispatcher (the port's thread only).
    LinkChannel &channel() { return channel_; }

private:
    void run();
    void sendPassReplies();
    void handle(const uint8_t *wire, size_t len, const LinkPeer &peer);
    void endWait();
    void dropQueued(uint64_t key);
    void sendNextCardFrame();
    void clearPassReplies();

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
    struct CardFrame {
        std::vector<uint8_t> frame; // unescaped, check byte last
        LinkPeer peer;
    };
    std::deque<CardFrame> cardQueue_;
};
