#pragma once
// Where the links may listen and send. The board listens on every interface
// and broadcasts as the protocol says; the host build listens on 127.0.0.1
// only, sends what would go to 255.255.255.255 to 127.0.0.1 at the same port,
// refuses (and logs) connections outside 127.0.0.0/8 and shifts every
// listening port by K48_PORT_OFFSET.
#include <cstdint>
#include <netinet/in.h>

class NetRules {
public:
    // The system ports of the fixed listeners (the control port is configured).
    static constexpr int kTcpFixedPort = 10002;
    static constexpr int kUdpControlPort = 5008;
    static constexpr int kUdpFixedPort = 10005;
    static constexpr int kWifiPort = 13769;
    // True when `port` is one of them, so a control port there would bind nothing.
    static bool isFixedPort(uint32_t port);

    // Address to bind listening sockets to (network byte order).
    static in_addr_t listenAddress();
    // A socket of `type` (SOCK_STREAM, SOCK_DGRAM, with SOCK_ flags) with the
    // socket option `option` (SO_REUSEADDR, SO_BROADCAST) switched on, bound to
    // the listen address and `port` (0 picks a free one). The descriptor, and
    // the port it got in *boundPort; -1 (logged) when it cannot be had.
    static int openBound(int type, int option, int port, int *boundPort);
    // A system port shifted by the port offset (host), unchanged on the board.
    static int listenPort(int systemPort);
    // The address a reply really goes to (broadcast replaced on the host).
    static sockaddr_in replyAddress(const sockaddr_in &to);
    // True when an outgoing connection to `address` (network order) is allowed;
    // a refused one is logged.
    static bool outgoingAllowed(in_addr_t address, int port);
};
