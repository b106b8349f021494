#pragma once
// A listening TCP socket and its connected clients. recvData() waits (poll)
// until the listener or a client is readable or the time-out passes, accepts
// new clients and reads each readable client once into the receive list.
//
// At most MAX_CLIENTS clients are kept. When a newcomer finds the set full,
// room is made by closing, in this order: the oldest client that has not sent
// a byte yet; else the client silent longest, once it has been silent for
// SILENT_LIMIT or more; else the newcomer itself. Connections that never
// speak push out only each other, an idle client cannot lock the port, and a
// host that talks is never pushed out.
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
    // Waits up to `timeoutMs` (also woken when `wakeFd` is readable, when
    // given). 0, or 255 when the wait failed.
    int recvData(int timeoutMs, int wakeFd = -1, bool *woken = nullptr);
    // The same, handing each received chunk to `sink` at once instead of
    // queueing it (the bytes are valid only during the call).
    using Sink = std::function<void(int socket, const uint8_t *data, size_t len)>;
    int recvData(int timeoutMs, int wakeFd, bool *woken, const Sink &sink);
    // Sends all of `len` bytes (a partial send is completed, waiting at most
    // 3 s for room); a client that cannot take it is closed. 0 or 255.
    int sendData(const uint8_t *buf, size_t len, int socket);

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
    };

    void acceptClient();
    void closeClient(int socket);
    // Makes room for a newcomer in a full set: false when the newcomer is
    // the one to go.
    bool makeRoom();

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
