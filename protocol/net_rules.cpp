/*
 * Answers whether a port belongs to a fixed listener, and opens the links' bound sockets.
 * openBound creates the socket, sets one option, binds to the platform's listen address and then
 * reads back the port the socket actually got.
 */
#include "protocol/net_rules.h"

#include "platform/line_log.h"
#include "platform/net_reach.h"

#include <arpa/inet.h>
#include <cstdio>
#include <initializer_list>
#include <sys/socket.h>
#include <unistd.h>

bool NetRules::isFixedPort(uint32_t port)
{
    // Only the four fixed listener ports are compared; the configured control port is not among
    // them.
    for (int fixed : {kTcpFixedPort, kUdpControlPort, kUdpFixedPort, kWifiPort})
        if (port == uint32_t(fixed))
            return true;
    return false;
}

int NetRules::openBound(int type, int option, int port, int *boundPort)
{
    int s = ::socket(AF_INET, type, 0);
    if (s < 0) {
        platform::LineLog::print("socket error:%m\n");
        return -1;
    }
    int one = 1;
    setsockopt(s, SOL_SOCKET, option, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = platform::NetReach::listenAddress();
    addr.sin_port = htons(uint16_t(port));
    // On a failed bind the descriptor is closed before returning -1, so nothing is left open.
    if (::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        platform::LineLog::print("bind error:%m\n");
        ::close(s);
        return -1;
    }
    socklen_t len = sizeof addr;
    // Reading the address back yields the real port when `port` was 0: binding to 0 puts the port
    // the kernel picked into *boundPort.
    getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len);
    if (boundPort)
        *boundPort = ntohs(addr.sin_port);
    return s;
}
