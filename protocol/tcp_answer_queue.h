#pragma once
// The answers of one TCP client that its socket has not taken yet, in the
// order they were given. send() writes what the socket takes at once (what
// waits first, then the new bytes) and keeps the rest; flush() goes on once
// the socket has room. Neither waits: the socket is non-blocking.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class TcpAnswerQueue {
public:
    // Bytes the socket took now, or -1 when it failed (the peer is gone).
    long send(int socket, const uint8_t *data, size_t len);
    long flush(int socket) { return send(socket, nullptr, 0); }

    size_t bytes() const { return bytes_; }
    bool empty() const { return bytes_ == 0; }

private:
    // Writes what the socket takes of `data`: the count, or -1 on failure.
    static long write(int socket, const uint8_t *data, size_t len);
    // Writes what waits; -1 on failure.
    long writeWaiting(int socket);

    std::deque<std::vector<uint8_t>> parts_;
    size_t frontSent_ = 0; // bytes of the first part already written
    size_t bytes_ = 0;
};
