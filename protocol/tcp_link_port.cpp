#include "protocol/tcp_link_port.h"

#include <poll.h>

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

void TcpLinkPort::handleChunk(int socket, const uint8_t *data, size_t len)
{
    LinkPeer peer;
    peer.socket = socket;
    peer.key = uint64_t(socket);
    collectors_[socket].feed(data, len, [this, &peer](const uint8_t *wire, size_t n) { takeFrame(wire, n, peer); });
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
    bool woken = true;
    if (!server_.isOpen()) {
        // Nothing to serve: wait for stop() or a pass-through answer.
        pollfd p{wakeFd, POLLIN, 0};
        ::poll(&p, 1, -1);
    } else {
        server_.recvData(-1, wakeFd, &woken,
                         [this](int socket, const uint8_t *data, size_t len) { handleChunk(socket, data, len); });
    }
    forgetClosedClients();
    return woken;
}
