#pragma once
// A listening TCP socket and its connected clients. recvData() waits (poll)
// until the listener or a client is readable or the time-out passes, accepts
// new clients and reads each readable client once into the receive list.
//
// At most MAX_CLIENTS clients are kept: when a newcomer finds the set full,
// the client that has been silent longest (nothing received since it was
// accepted, or since its last bytes, the earliest) is closed to make room,
// so idle connections can never lock the port.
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

    bool isOpen() const { return server_ >= 0; }
    int boundPort() const { return boundPort_; }
    size_t clientCount() const { return clients_.size(); }

    // Received chunks, oldest first; the consumer pops them.
    std::deque<TcpChunk> &chunks() { return chunks_; }
    // Clients closed since the last call (their collectors can go).
    std::vector<int> takeClosed();

private:
    void acceptClient();
    void closeClient(int socket);
    void closeSilentLongest();

    int server_ = -1;
    int boundPort_ = 0;
    // Client socket -> when it was last heard of (accepted or bytes
    // received), as a count that only grows.
    std::map<int, uint64_t> clients_;
    uint64_t heard_ = 0;
    std::deque<TcpChunk> chunks_;
    std::vector<int> closed_;
    std::vector<uint8_t> buffer_;
    std::vector<struct pollfd> fds_;
};
