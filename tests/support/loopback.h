#pragma once
// Loopback addresses and connections for the tests that speak to a link.
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

class Loopback {
public:
    // 127.0.0.1 at `port` (0: any port, for binding).
    static sockaddr_in address(int port);
    // A TCP connection to 127.0.0.1:`port` (Nagle off when `noDelay`; a
    // receive buffer of `receiveBuffer` bytes when given, set before the
    // connection is made so that the window it offers stays that small);
    // the descriptor, or -1 when the connection is refused.
    static int connectTcp(int port, bool noDelay = false, int receiveBuffer = 0);
    // Sends all of `len` bytes, waiting for room; false when the connection failed.
    static bool sendAll(int fd, const uint8_t *data, size_t len);
};
