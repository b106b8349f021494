#pragma once
// A bound UDP socket with broadcast allowed. recvData() waits (poll) until a
// datagram arrives or the time-out passes, then reads every waiting datagram
// into the receive list.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <netinet/in.h>
#include <vector>

struct UdpDatagram {
    std::vector<uint8_t> data;
    sockaddr_in peer{};    // who sent it
    sockaddr_in replyTo{}; // where its answer goes
};

class UdpServer {
public:
    static constexpr size_t RECV_SIZE = 131071;
    static constexpr size_t MAX_QUEUED = 256;

    UdpServer();
    ~UdpServer();
    UdpServer(const UdpServer &) = delete;
    UdpServer &operator=(const UdpServer &) = delete;

    // 0 on success, 255 on failure; port 0 picks a free one.
    int initialize(int port);
    void unInitialize();
    // keepSender 0: answers go to 255.255.255.255 at the sender's port.
    // Waits up to `timeoutMs` (-1 forever; also woken by `wakeFd`); 0 or 255.
    int recvData(int keepSender, int timeoutMs, int wakeFd = -1, bool *woken = nullptr);
    // The same, handing the datagram to `sink` at once instead of queueing it.
    using Sink = std::function<void(const uint8_t *data, size_t len, const sockaddr_in &peer, const sockaddr_in &replyTo)>;
    int recvData(int keepSender, int timeoutMs, int wakeFd, bool *woken, const Sink &sink);
    // One datagram to `to` (broadcast replaced on the host); 0 or 255.
    int sendData(const uint8_t *buf, size_t len, const sockaddr_in &to);

    bool isOpen() const { return socket_ >= 0; }
    int socket() const { return socket_; }
    int boundPort() const { return boundPort_; }
    std::deque<UdpDatagram> &datagrams() { return datagrams_; }

private:
    int socket_ = -1;
    int boundPort_ = 0;
    std::deque<UdpDatagram> datagrams_;
    std::vector<uint8_t> buffer_;
};
