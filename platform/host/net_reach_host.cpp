// Simulated board: loopback only, and listening ports shifted by the offset.
#include "platform/net_reach.h"

#include "platform/line_log.h"
#include "platform/paths.h"

#include <arpa/inet.h>
#include <cstdio>

namespace platform {

in_addr_t NetReach::listenAddress()
{
    // Loopback in network byte order, so simulated listeners are reachable from this machine only.
    return htonl(INADDR_LOOPBACK);
}

int NetReach::listenPort(int systemPort)
{
    // With an offset of 100, system port 5000 binds 5100; the offset is 0 when unset or invalid.
    return systemPort + Paths::portOffset();
}

sockaddr_in NetReach::replyAddress(const sockaddr_in &to)
{
    sockaddr_in out = to;
    // Only the limited broadcast address is redirected; the port and every other address pass
    // unchanged.
    if (to.sin_addr.s_addr == htonl(INADDR_BROADCAST))
        out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return out;
}

bool NetReach::outgoingAllowed(in_addr_t address, int port)
{
    // Any 127.x.x.x destination is allowed silently; every other destination is refused and
    // logged.
    if ((ntohl(address) >> 24) == 127)
        return true;
    char text[INET_ADDRSTRLEN] = {0};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    LineLog::print("host build: outgoing connection to %s:%d refused (outside 127.0.0.0/8)\n", text, port);
    return false;
}

} // namespace platform
