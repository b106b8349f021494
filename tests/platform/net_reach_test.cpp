// The simulated board's network reach: loopback only, broadcasts turned to
// loopback, listening ports shifted by the offset.
#include "platform/net_reach.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Turns dotted IPv4 text into a network-order address. If inet_pton rejects the text, the current
// test fails and the zeroed address is returned.
in_addr_t address(const char *dotted)
{
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    return a.s_addr;
}

// Builds an IPv4 endpoint with the port in network order, the form replyAddress takes and returns.
sockaddr_in endpoint(const char *dotted, uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address(dotted);
    to.sin_port = htons(port);
    return to;
}

} // namespace

TEST(NetReach, ListensOnLoopbackAtTheShiftedPort)
{
    EXPECT_EQ(platform::NetReach::listenAddress(), htonl(INADDR_LOOPBACK));
    // The offset from K48_PORT_OFFSET is added to each listening port, so 5005 becomes 5305.
    setenv("K48_PORT_OFFSET", "300", 1);
    EXPECT_EQ(platform::NetReach::listenPort(5005), 5305);
    EXPECT_EQ(platform::NetReach::listenPort(10002), 10302);
    unsetenv("K48_PORT_OFFSET");
    // With the variable unset, the offset is 0 and ports stay as asked.
    EXPECT_EQ(platform::NetReach::listenPort(5005), 5005);
}

TEST(NetReach, OutgoingConnectionsStayOnLoopback)
{
    struct Case {
        const char *address;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", true},   {"127.255.0.9", true}, {"126.255.255.255", false}, {"128.0.0.1", false},
        {"10.0.0.1", false},   {"192.168.1.10", false}, {"0.0.0.0", false},       {"255.255.255.255", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::NetReach::outgoingAllowed(address(c.address), 8080), c.allowed) << c.address;
}

TEST(NetReach, BroadcastRepliesGoToLoopbackAtTheSamePort)
{
    const sockaddr_in broadcast = platform::NetReach::replyAddress(endpoint("255.255.255.255", 10005));
    EXPECT_EQ(broadcast.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(broadcast.sin_port), 10005);

    // A reply to one peer goes to that peer unchanged.
    for (const char *peer : {"127.0.0.1", "127.0.0.255", "127.8.9.10"}) {
        const sockaddr_in to = endpoint(peer, 5008);
        const sockaddr_in out = platform::NetReach::replyAddress(to);
        EXPECT_EQ(out.sin_addr.s_addr, to.sin_addr.s_addr) << peer;
        EXPECT_EQ(out.sin_port, to.sin_port) << peer;
    }
}
