#pragma once
// One TCP control port and its thread: a TcpServer, a frame collector per
// client, the port's codec and dispatcher. Each frame is answered on the
// client socket that sent it. The thread waits in poll (no time-out) and is
// woken by an event descriptor for pass-through answers and for stop().
#include "protocol/frame_collector.h"
#include "protocol/link_channel.h"
#include "protocol/tcpserver.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TcpLinkPort {
public:
    TcpLinkPort(std::string name, const LinkOptions &options);
    ~TcpLinkPort();
    TcpLinkPort(const TcpLinkPort &) = delete;
    TcpLinkPort &operator=(const TcpLinkPort &) = delete;

    // Binds the port (0: any free port); 0 or 255.
    int open(int port);
    // Starts the thread (also over a port that could not be bound: it then
    // serves nothing). False when the thread cannot start.
    bool start();
    void stop();
    int boundPort() const { return server_.boundPort(); }

    // The receiving cards' answer to the last pass-through frame: sent to
    // the client that asked (called by the FPGA engine's thread).
    void passby_reply(const uint8_t *wire, size_t len);

    // Frames seen (tests and the benchmark): good frames, bad ones.
    std::atomic<uint64_t> framesHandled{0};
    std::atomic<uint64_t> framesBad{0};

private:
    void run();
    void wake();
    void handleChunk(int socket, const uint8_t *data, size_t len);
    void forgetClosedClients();
    void sendPassReplies();

    std::string name_;
    TcpServer server_;
    LinkChannel channel_;
    std::map<int, FrameCollector> collectors_;
    std::vector<uint8_t> reply_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex replyMutex_;
    std::deque<std::vector<uint8_t>> passReplies_;
    int passSocket_ = -1;
};
