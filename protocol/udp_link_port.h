#pragma once
// One UDP control port and its thread: a UdpServer, a frame collector per
// sender, the port's codec and dispatcher. Datagrams of 9 bytes or fewer are
// dropped; frames may span datagrams of one sender. The thread waits in poll
// and is woken by an event descriptor for pass-through answers and stop().
#include "protocol/frame_collector.h"
#include "protocol/link_channel.h"
#include "protocol/udpserver.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UdpLinkPort {
public:
    static constexpr size_t MAX_SENDERS = 64;

    // keepSender 0: answers go to the broadcast address at the sender's port.
    UdpLinkPort(std::string name, const LinkOptions &options, int keepSender);
    ~UdpLinkPort();
    UdpLinkPort(const UdpLinkPort &) = delete;
    UdpLinkPort &operator=(const UdpLinkPort &) = delete;

    int open(int port);
    bool start();
    void stop();
    int boundPort() const { return server_.boundPort(); }

    // The receiving cards' answer to the last pass-through frame, sent to
    // the address that frame came from (its answer address).
    void passby_reply(const uint8_t *wire, size_t len);

    std::atomic<uint64_t> framesHandled{0};
    std::atomic<uint64_t> framesBad{0};

private:
    void run();
    void wake();
    void handleDatagram(const uint8_t *data, size_t len, const sockaddr_in &peer, const sockaddr_in &replyTo);
    void sendPassReplies();

    std::string name_;
    UdpServer server_;
    LinkChannel channel_;
    int keepSender_;
    std::map<uint64_t, FrameCollector> collectors_;
    std::vector<uint8_t> reply_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex replyMutex_;
    std::deque<std::vector<uint8_t>> passReplies_;
    sockaddr_in passPeer_{};
};
