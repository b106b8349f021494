#pragma once
// The links' fixed ports and their listening sockets. How far the sockets
// reach (every interface on the board, loopback on the simulated board) is
// the platform's NetReach.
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

    // A socket of `type` (SOCK_STREAM, SOCK_DGRAM, with SOCK_ flags) with the
    // socket option `option` (SO_REUSEADDR, SO_BROADCAST) switched on, bound to
    // the platform's listen address and `port` (0 picks a free one). The
    // descriptor, and the port it got in *boundPort; -1 (logged) when it
    // cannot be had.
    static int openBound(int type, int option, int port, int *boundPort);
};
