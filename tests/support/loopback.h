#pragma once
// Loopback addresses and connections for the tests that speak to a link.
#include <netinet/in.h>

class Loopback {
public:
    // 127.0.0.1 at `port` (0: any port, for binding).
    static sockaddr_in address(int port);
    // A TCP connection to 127.0.0.1:`port` (Nagle off when `noDelay`);
    // the descriptor, or -1 when the connection is refused.
    static int connectTcp(int port, bool noDelay = false);
};
