#include "protocol/tcp_link_port.h"

TcpLinkPort::TcpLinkPort(std::string name, const LinkOptions &options)
    : LinkPortThread(std::move(name), "networkManage", options)
{
}

TcpLinkPort::~TcpLinkPort() { stop(); }

int TcpLinkPort::open(int port) { return server_.initialize(port); }

void TcpLinkPort::sendTo(const uint8_t *data, size_t len, const LinkPeer &peer)
{
    if (peer.socket >= 0)
        server_.sendData(data, len, peer.socket);
}

size_t TcpLinkPort::takeInput(int socket, const uint8_t *data, size_t len)
{
    LinkPeer peer;
    peer.socket = socket;
    peer.key = uint64_t(socket);
    FrameCollector &collector = collectors_[socket];
    size_t at = 0;
    // One frame at a time: a frame's answer may fill the client's queue, and
    // then the frames after it wait.
    const auto handle = [this, &peer](const uint8_t *wire, size_t n) { takeFrame(wire, n, peer); };
    while (at < len && server_.takesFrames(socket))
        at += collector.next(data + at, len - at, handle);
    return at;
}

void TcpLinkPort::forgetClosedClients()
{
    for (int closed : server_.takeClosed()) {
        collectors_.erase(closed);
        forgetSocket(closed);
    }
}

bool TcpLinkPort::waitAndServe(int wakeFd)
{
    // Over a port that could not be bound the wait is for stop() and
    // pass-through answers alone.
    bool woken = false;
    server_.recvData(-1, wakeFd, &woken,
                     [this](int socket, const uint8_t *data, size_t len) { return takeInput(socket, data, len); });
    forgetClosedClients();
    return woken;
}
