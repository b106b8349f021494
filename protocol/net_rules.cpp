#include "protocol/net_rules.h"

#include "platform/paths.h"

#include <arpa/inet.h>
#include <cstdio>

in_addr_t NetRules::listenAddress()
{
    return platform::Paths::isHost() ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY);
}

int NetRules::listenPort(int systemPort)
{
    return systemPort + platform::Paths::portOffset();
}

sockaddr_in NetRules::replyAddress(const sockaddr_in &to)
{
    sockaddr_in out = to;
    if (platform::Paths::isHost() && to.sin_addr.s_addr == htonl(INADDR_BROADCAST))
        out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return out;
}

bool NetRules::outgoingAllowed(in_addr_t address, int port)
{
    if (!platform::Paths::isHost())
        return true;
    if ((ntohl(address) >> 24) == 127)
        return true;
    char text[INET_ADDRSTRLEN] = {0};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    printf("host build: outgoing connection to %s:%d refused (outside 127.0.0.0/8)\n", text, port);
    fflush(stdout);
    return false;
}
