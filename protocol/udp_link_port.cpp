/*
 * Joins a UdpServer to the link thread: each wait hands datagrams straight to a per-sender frame
 * collector, whose finished frames reach takeFrame with the reply address, and sendTo answers
 * through the same socket.
 */
#include "protocol/udp_link_port.h"

UdpLinkPort::UdpLinkPort(std::string name, const LinkOptions &options, int keepSender)
    : LinkPortThread(std::move(name), "udpnetManage", options), keepSender_(keepSender)
{
}

UdpLinkPort::~UdpLinkPort() { stop(); }

int UdpLinkPort::open(int port) { return server_.initialize(port); }

void UdpLinkPort::sendTo(const uint8_t *data, size_t len, const LinkPeer &peer)
{
    server_.sendData(data, len, peer.address);
}

void UdpLinkPort::handleDatagram(const uint8_t *data, size_t len, const sockaddr_in &peer, const sockaddr_in &replyTo)
{
    if (len <= 9)
        return;
    // The address sits above the 16-bit port, so two ports on one host get separate collectors.
    const uint64_t key = uint64_t(peer.sin_addr.s_addr) << 16 | peer.sin_port;
    // A new sender arriving while 64 collectors are held drops all of them, known senders' partial
    // frames included.
    if (collectors_.size() >= MAX_SENDERS && !collectors_.count(key))
        collectors_.clear(); // bounded: partial frames of old senders are given up
    LinkPeer answerTo;
    answerTo.address = replyTo;
    answerTo.key = key;
    collectors_[key].feed(data, len, [&](const uint8_t *wire, size_t n) { takeFrame(wire, n, answerTo); });
}

bool UdpLinkPort::waitAndServe(int wakeFd)
{
    bool woken = false;
    // -1 waits with no time-out, until a datagram or the wake descriptor.
    server_.recvData(keepSender_, -1, wakeFd, &woken,
                     [this](const uint8_t *data, size_t len, const sockaddr_in &peer, const sockaddr_in &to) {
                         handleDatagram(data, len, peer, to);
                     });
    return woken;
}
