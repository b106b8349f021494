// Processor board: every interface, real broadcasts, any peer.
#include "platform/net_reach.h"

namespace platform {

in_addr_t NetReach::listenAddress()
{
    return htonl(INADDR_ANY);
}

int NetReach::listenPort(int systemPort)
{
    return systemPort;
}

sockaddr_in NetReach::replyAddress(const sockaddr_in &to)
{
    return to;
}

bool NetReach::outgoingAllowed(in_addr_t, int)
{
    return true;
}

} // namespace platform
