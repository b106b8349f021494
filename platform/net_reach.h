#pragma once
// How far the links reach. The processor board listens on every interface,
// broadcasts as the protocol says and connects anywhere. The simulated board
// listens on 127.0.0.1 only, sends what would go to 255.255.255.255 to
// 127.0.0.1 at the same port, refuses (and logs) connections outside
// 127.0.0.0/8 and shifts every listening port by K48_PORT_OFFSET.
#include <netinet/in.h>

namespace platform {

class NetReach {
public:
    // Address to bind listening sockets to (network byte order).
    static in_addr_t listenAddress();
    // The port a listener for the system port `systemPort` really binds.
    static int listenPort(int systemPort);
    // The address a datagram for `to` really goes to.
    static sockaddr_in replyAddress(const sockaddr_in &to);
    // True when an outgoing connection to `address` (network order) is
    // allowed; a refused one is logged.
    static bool outgoingAllowed(in_addr_t address, int port);
};

} // namespace platform
