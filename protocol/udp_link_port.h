#pragma once
// One UDP control port and its thread: a UdpServer, a frame collector per
// sender, the port's codec and dispatcher. Datagrams of 9 bytes or fewer are
// dropped; frames may span datagrams of one sender. The thread waits in poll
// and is woken by an event descriptor for pass-through answers and stop().
#include "protocol/frame_collector.h"
#include "protocol/link_port_thread.h"
#include "protocol/udpserver.h"

#include <map>
#include <string>
#include <vector>

class UdpLinkPort : public LinkPortThread {
public:
    static constexpr size_t MAX_SENDERS = 64;

    // keepSender 0: answers go to the broadcast address at the sender's port.
    UdpLinkPort(std::string name, const LinkOptions &options, int keepSender);
    ~UdpLinkPort() override;

    int open(int port);
    int boundPort() const override { return server_.boundPort(); }

private:
    bool waitAndServe(int wakeFd) override;
    void sendTo(const uint8_t *data, size_t len, const LinkPeer &peer) override;
    void handleDatagram(const uint8_t *data, size_t len, const sockaddr_in &peer, const sockaddr_in &replyTo);

    UdpServer server_;
    int keepSender_;
    std::map<uint64_t, FrameCollector> collectors_;
};
