#include "protocol/tcp_link_port.h"

#include <poll.h>

TcpLinkPort::TcpLinkPort(std::string name, const LinkOptions &options)
    : LinkPortThread(std::move(name), "networkManage", options)
{
}

TcpLinkPort::~TcpLinkPort() { stop(); }

int TcpLinkPort::open(int port) { return server_.initialize(port); }

void TcpLinkPort::sendPassReply(const std::vector<uint8_t> &wire)
{
    server_.sendData(wire.data(), wire.size(), passSocket_);
}

void TcpLinkPort::handleChunk(int socket, const uint8_t *data, size_t len)
{
    collectors_[socket].feed(data, len, [this, socket](const uint8_t *wire, size_t n) {
        switch (handleFrame(wire, n)) {
        case LinkChannel::Outcome::Reply:
            server_.sendData(reply().data(), reply().size(), socket);
            break;
        case LinkChannel::Outcome::PassedThrough:
            passSocket_ = socket;
            break;
        default:
            break;
        }
    });
}

void TcpLinkPort::forgetClosedClients()
{
    for (int closed : server_.takeClosed())
        collectors_.erase(closed);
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
