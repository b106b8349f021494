#pragma once
// A listening TCP socket and its connected clients. recvData() waits (poll)
// until the listener or a client is readable, a client with answers waiting
// has room, or the time-out passes; it accepts new clients, sends what waits
// and reads each readable client once into the receive list.
//
// Answers never wait for a client: sendData() writes what the socket takes
// and keeps the rest in the client's own queue, which the next passes send
// as the client makes room, in order. While a client's queue is over
// QUEUE_BOUND it is not read (its frames wait). A client's answers move when
// it takes bytes: from its queue, or from what its socket already holds (the
// socket's unsent count falls). One that has taken nothing for SEND_LIMIT is
// closed; one that keeps taking, however slowly, is kept. So a client that
// stops reading holds no other.
//
// At most MAX_CLIENTS clients are kept. When a newcomer finds the set full,
// room is made by closing, in this order: the oldest client that has not sent
// a byte yet; else the client silent longest, once it has been silent for
// SILENT_LIMIT or more; else the newcomer itself. Bytes that wait unread on a
// client, or that the server holds for it, are speech. Connections that never
// speak push out only each other, an idle client cannot lock the port, and a
// host that talks is never pushed out.
#include "protocol/tcp_answer_queue.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <poll.h>
#include <vector>

struct TcpChunk {
    std::vector<uint8_t> data;
    int socket = -1;
};

class TcpServer {
public:
    static constexpr size_t RECV_SIZE = 131071;
    static constexpr size_t MAX_CLIENTS = 64;
    static constexpr std::chrono::seconds SILENT_LIMIT{10};
    // A client's answers waiting beyond this: its input is not taken.
    static constexpr size_t QUEUE_BOUND = 1024 * 1024;
    // A client that takes none of its waiting answers for this long is closed.
    static constexpr std::chrono::seconds SEND_LIMIT{3};

    using Clock = std::chrono::steady_clock;
    // Where the server takes the time from (the steady clock unless a test
    // gives another).
    using TimeSource = std::function<Clock::time_point()>;

    TcpServer();
    ~TcpServer();
    TcpServer(const TcpServer &) = delete;
    TcpServer &operator=(const TcpServer &) = delete;

    // Binds to the link's listen address and `port` (0 picks a free one);
    // 0 on success, 255 on failure.
    int initialize(int port);
    void unInitialize();
    // Waits up to `timeoutMs` (-1: no time-out; also woken when `wakeFd` is
    // readable, when given); a signal does not end the wait. 0, or 255 when
    // the wait failed.
    int recvData(int timeoutMs, int wakeFd = -1, bool *woken = nullptr);
    // The same, handing each received chunk to `sink` at once instead of
    // queueing it (the bytes are valid only during the call). The sink
    // returns how many bytes it took; the server holds the rest for the
    // client and offers them again, before reading it again, once the
    // client takes frames again.
    using Sink = std::function<size_t(int socket, const uint8_t *data, size_t len)>;
    int recvData(int timeoutMs, int wakeFd, bool *woken, const Sink &sink);
    // Sends `len` bytes to the client after the answers waiting for it: what
    // the socket does not take now waits in the client's queue. A client
    // whose socket failed is closed. 0, or 255 (closed, or no such client).
    int sendData(const uint8_t *buf, size_t len, int socket);
    // True while the client is there and its waiting answers are within
    // QUEUE_BOUND: its next frames may be taken.
    bool takesFrames(int socket) const;

    void setTimeSource(TimeSource now) { now_ = std::move(now); }

    bool isOpen() const { return server_ >= 0; }
    int boundPort() const { return boundPort_; }
    size_t clientCount() const { return clients_.size(); }

    // Received chunks, oldest first; the consumer pops them.
    std::deque<TcpChunk> &chunks() { return chunks_; }
    // Clients closed since the last call (their collectors can go).
    std::vector<int> takeClosed();

private:
    struct Client {
        uint64_t accepted = 0; // order of acceptance
        bool spoke = false;    // bytes came from it
        Clock::time_point heard; // accepted, or its last bytes
        TcpAnswerQueue answers;
        Clock::time_point moved; // its waiting answers last moved
        long unsent = -1; // its socket's unsent count when last looked (-1: unknown)
        std::vector<uint8_t> held; // read, not taken yet
    };

    void acceptClient();
    void closeClient(int socket);
    // Makes room for a newcomer in a full set: false when the newcomer is
    // the one to go.
    bool makeRoom();
    // Marks a client with bytes waiting unread, or held, as heard now.
    void noteWaitingInput(int socket, Client &client);
    void buildPollSet(int wakeFd);
    // `timeoutMs`, cut short to the first moment a waiting queue reaches SEND_LIMIT.
    int waitMs(int timeoutMs) const;
    void serveReady(const pollfd &p, int wakeFd, bool *woken, const Sink &sink);
    void readClient(int socket, const Sink &sink);
    // Hands `data` to the sink (or the receive list); holds what it leaves.
    void take(int socket, const uint8_t *data, size_t len, const Sink &sink);
    void offerHeldInput(const Sink &sink);
    // Sends what waits for a client; false when it failed and was closed.
    bool flushClient(int socket);
    // The client's answers moved now: a full SEND_LIMIT again.
    void restartClock(int socket, Client &client);
    // True when the client took bytes that its socket held since the last
    // look; this look becomes the last one.
    static bool tookHeldBytes(int socket, Client &client);
    // Closes the clients that took nothing for SEND_LIMIT.
    void closeStuckClients();

    int server_ = -1;
    int boundPort_ = 0;
    std::map<int, Client> clients_;
    uint64_t accepted_ = 0;
    TimeSource now_ = [] { return Clock::now(); };
    std::deque<TcpChunk> chunks_;
    std::vector<int> closed_;
    std::vector<uint8_t> buffer_;
    std::vector<struct pollfd> fds_;
};
