// The TCP and UDP link ports in process, on free ports, and the TCP client.
#include "loopback.h"
#include "protocol_fixture.h"

#include "protocol/link_channel.h"
#include "protocol/tcp_link_port.h"
#include "protocol/tcpclinet.h"
#include "protocol/udp_link_port.h"
#include "protocol/udpnetmanage.h"
#include "wait_until.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Everything that arrives within `ms`.
Bytes readFor(int fd, int ms)
{
    Bytes out;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (::poll(&p, 1, std::max(left, 0)) <= 0)
            break;
        uint8_t buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

int udpSocket()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback::address(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    return fd;
}

int portOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

class LinksTest : public ProtocolFixture {};

TEST_F(LinksTest, TcpPortHoldsFramesWhileTheCardsOweTheAnswer)
{
    // Filled by the port's thread.
    static std::mutex forwardedMutex;
    static std::vector<Bytes> forwarded;
    forwarded.clear();
    LinkChannel::card_forwarder = [](uint32_t, const uint8_t *f, uint32_t n) {
        std::lock_guard<std::mutex> lock(forwardedMutex);
        forwarded.emplace_back(f, f + n);
        return true;
    };
    const auto forwardedCount = [] {
        std::lock_guard<std::mutex> lock(forwardedMutex);
        return forwarded.size();
    };
    TcpLinkPort port("test_tcp", {message_deal::LinkTcp, true, true, true});
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    const int a = Loopback::connectTcp(port.boundPort()), b = Loopback::connectTcp(port.boundPort());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // b sends a frame for the receiving cards: no local answer.
    const Bytes card = wireOf(header(0x61, 0x0003));
    ::send(b, card.data(), card.size(), 0);
    EXPECT_TRUE(readFor(b, 300).empty());
    ASSERT_TRUE(waitUntil([&] { return forwardedCount() >= 1; }, 2000));
    ASSERT_EQ(forwardedCount(), 1u);
    // a asks the controller meanwhile: its frame waits for the cards' answer.
    const Bytes req = wireOf(ramRequest(0x61, 0x600000, 2));
    const Bytes local{0xA5, 0xA5, 0xA5, 0x10, 0xF0, 0x00, 0xF1, 0, 0, 0, 0, 0, 0x61, 0, 6, 3, 0x75, 0x5A};
    ::send(a, req.data(), req.size(), 0);
    EXPECT_TRUE(readFor(a, 300).empty());
    // The cards' answer goes to b, who asked; then a is answered.
    const uint8_t cardPacket[] = {0x10, 0xF0, 0x03, 0x00, 0x5A, 0x4A};
    port.passby_answer(cardPacket, sizeof cardPacket);
    EXPECT_EQ(readFor(b, 500), (Bytes{0xA5, 0xA5, 0xA5, 0x10, 0xF0, 0x03, 0x00, 0x5B, 0x02, 0x4A, 0x5A}));
    EXPECT_EQ(readFor(a, 500), local);
    // A second answer for the same frame has nowhere to go.
    port.passby_answer(cardPacket, sizeof cardPacket);
    EXPECT_TRUE(readFor(b, 200).empty());
    // No answer at all: the held frame is served when the engine gives up,
    // and the client that asked gets nothing.
    ::send(b, card.data(), card.size(), 0);
    ASSERT_TRUE(readFor(b, 200).empty());
    ::send(a, req.data(), req.size(), 0);
    EXPECT_TRUE(readFor(a, 200).empty());
    port.passby_answer(nullptr, 0);
    EXPECT_EQ(readFor(a, 500), local);
    EXPECT_TRUE(readFor(b, 100).empty());
    EXPECT_EQ(forwardedCount(), 2u);
    ::close(a);
    ::close(b);
    port.stop();
    LinkChannel::card_forwarder = nullptr;
}

TEST_F(LinksTest, TcpClientThatLeavesTakesItsHeldFramesAlong)
{
    LinkChannel::card_forwarder = [](uint32_t, const uint8_t *, uint32_t) { return true; };
    TcpLinkPort port("test_tcp", {message_deal::LinkTcp, true, true, true});
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    const int asker = Loopback::connectTcp(port.boundPort()), leaver = Loopback::connectTcp(port.boundPort());
    const int stays = Loopback::connectTcp(port.boundPort());
    const Bytes card = wireOf(header(0x61, 0x0003));
    ::send(asker, card.data(), card.size(), 0);
    const Bytes req = wireOf(ramRequest(0x61, 0x600000, 1));
    ::send(leaver, req.data(), req.size(), 0);
    ::send(stays, req.data(), req.size(), 0);
    EXPECT_TRUE(readFor(stays, 300).empty());
    ::close(leaver);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    port.passby_answer(nullptr, 0);
    // Only the client still there is answered.
    EXPECT_EQ(readFor(stays, 500).size(), 17u);
    EXPECT_EQ(port.framesHandled.load(), 2u);
    ::close(asker);
    ::close(stays);
    port.stop();
    LinkChannel::card_forwarder = nullptr;
}

TEST_F(LinksTest, TcpPortSurvivesClientsThatLeaveMidFrame)
{
    TcpLinkPort port("test_tcp", {message_deal::LinkTcp, false, true, false});
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    for (int i = 0; i < 20; ++i) {
        const int c = Loopback::connectTcp(port.boundPort());
        const uint8_t half[] = {0xA5, 0x00, 0xF1};
        ::send(c, half, sizeof half, 0);
        ::close(c);
    }
    const int c = Loopback::connectTcp(port.boundPort());
    const Bytes req = wireOf(ramRequest(0x61, 0x600000, 1));
    ::send(c, req.data(), req.size(), 0);
    EXPECT_EQ(readFor(c, 500).size(), 17u);
    ::close(c);
    port.stop();
    EXPECT_GE(port.framesHandled.load(), 1u);
}

// A UDP socket bound to the loopback address `host` (host order) at `port`
// (0: any); -1 when the address and port cannot be had.
int udpSocketAt(uint32_t host, int port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback::address(port);
    a.sin_addr.s_addr = htonl(host);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(LinksTest, UdpPortAnswersSenderOrBroadcastReplacement)
{
    // The request comes from 127.0.0.2:P. A port that keeps the sender answers
    // there; the other answers the broadcast address at P, which the host
    // build turns into 127.0.0.1:P, where a second socket listens.
    for (int keep : {1, 0}) {
        UdpLinkPort port("test_udp", {message_deal::LinkUdp, false, false, false}, keep);
        ASSERT_EQ(port.open(0), 0);
        ASSERT_TRUE(port.start());
        int sender = -1, broadcast = -1;
        for (int attempt = 0; attempt < 20 && broadcast < 0; ++attempt) {
            if (sender >= 0)
                ::close(sender);
            sender = udpSocketAt(0x7F000002, 0);
            ASSERT_GE(sender, 0);
            broadcast = udpSocketAt(INADDR_LOOPBACK, portOf(sender));
        }
        ASSERT_GE(broadcast, 0);
        const sockaddr_in to = Loopback::address(port.boundPort());
        const Bytes req = wireOf(ramRequest(0x61, 0x600000, 1));
        ::sendto(sender, req.data(), req.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        const Bytes answer{0xA5, 0xA5, 0xA5, 0x10, 0xF0, 0x00, 0xF1, 0, 0, 0, 0, 0, 0x61, 0, 6, 0x76, 0x5A};
        const int asked = keep ? sender : broadcast, other = keep ? broadcast : sender;
        EXPECT_EQ(readFor(asked, 500), answer) << "keep " << keep;
        EXPECT_TRUE(readFor(other, 100).empty()) << "keep " << keep;
        // An unknown command: no datagram at all.
        const Bytes unknown = wireOf(header(0x65));
        ::sendto(sender, unknown.data(), unknown.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        EXPECT_TRUE(readFor(asked, 200).empty());
        ::close(sender);
        ::close(broadcast);
        port.stop();
    }
}

TEST_F(LinksTest, UdpPortSendsTheCardsAnswerToTheSenderOfThePassedFrameOnce)
{
    static std::atomic<int> forwarded{0};  // counted on the port's thread
    forwarded = 0;
    LinkChannel::card_forwarder = [](uint32_t, const uint8_t *, uint32_t) {
        ++forwarded;
        return true;
    };
    UdpLinkPort port("test_udp", {message_deal::LinkUdp, true, false, true}, 1);
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    const int a = udpSocket(), b = udpSocket();
    const sockaddr_in to = Loopback::address(port.boundPort());
    // b sends a frame for the receiving cards: no local answer.
    const Bytes card = wireOf(header(0x61, 0x0003));
    ::sendto(b, card.data(), card.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    EXPECT_TRUE(readFor(b, 300).empty());
    ASSERT_TRUE(waitUntil([&] { return forwarded.load() >= 1; }, 2000));
    EXPECT_EQ(forwarded.load(), 1);
    // a asks the controller meanwhile: answered once the cards answered b.
    const Bytes req = wireOf(ramRequest(0x61, 0x600000, 1));
    ::sendto(a, req.data(), req.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    EXPECT_TRUE(readFor(a, 300).empty());
    const Bytes first{0xA5, 0xA5, 0xA5, 0x01, 0x02, 0x5A}, second{0xA5, 0xA5, 0xA5, 0x03, 0x5A};
    port.passby_reply(first.data(), first.size());
    port.passby_reply(second.data(), second.size());
    EXPECT_EQ(readFor(b, 500), first);
    EXPECT_EQ(readFor(a, 500).size(), 17u);
    ::close(a);
    ::close(b);
    port.stop();
    LinkChannel::card_forwarder = nullptr;
}

TEST_F(LinksTest, PortsCountGoodAndBadFramesAndStopWithoutABoundPort)
{
    TcpLinkPort port("test_tcp", {message_deal::LinkTcp, false, true, false});
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    const int c = Loopback::connectTcp(port.boundPort());
    ASSERT_GE(c, 0);
    Bytes bad = wireOf(ramRequest(0x61, 0x600000, 1));
    ASSERT_LT(bad[5], 0xA5); // a plain byte, not an escape: flipping it breaks the check byte only
    bad[5] ^= 0x01;
    ::send(c, bad.data(), bad.size(), 0);
    EXPECT_TRUE(readFor(c, 300).empty());
    const Bytes good = wireOf(ramRequest(0x61, 0x600000, 1));
    ::send(c, good.data(), good.size(), 0);
    EXPECT_EQ(readFor(c, 500).size(), 17u);
    ::close(c);
    port.stop();
    EXPECT_EQ(port.framesBad.load(), 1u);
    EXPECT_EQ(port.framesHandled.load(), 1u);

    // Never bound: the thread still runs, takes an answer with nowhere to
    // go, and stops at once.
    UdpLinkPort idle("test_udp", {message_deal::LinkUdp, true, false, true}, 1);
    ASSERT_TRUE(idle.start());
    EXPECT_TRUE(idle.start()); // already running
    const uint8_t answer[] = {0xA5, 0x5A};
    idle.passby_reply(answer, sizeof answer);
    const auto t0 = Clock::now();
    idle.stop();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
    TcpLinkPort unbound("test_tcp", {message_deal::LinkTcp, true, true, true});
    ASSERT_TRUE(unbound.start());
    unbound.passby_reply(answer, sizeof answer);
    unbound.stop();
    EXPECT_EQ(unbound.framesHandled.load() + unbound.framesBad.load(), 0u);
}

TEST_F(LinksTest, TcpClientConnectsSendsReceivesAndSeesClose)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback::address(0);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::listen(server, 1);
    TcpClinet client;
    ASSERT_EQ(client.sockerConnect(QStringLiteral("127.0.0.1"), portOf(server)), 1);
    EXPECT_EQ(client.sockerConnect(QStringLiteral("127.0.0.1"), portOf(server)), 0); // already open
    const int peer = ::accept(server, nullptr, nullptr);
    const uint8_t hello[] = {1, 2, 3};
    EXPECT_EQ(client.sendData(hello, 3, client.socket()), 0);
    EXPECT_EQ(readFor(peer, 300), (Bytes{1, 2, 3}));
    ::send(peer, "xy", 2, 0);
    int closed = 7;
    EXPECT_EQ(client.recvData(&closed), 0);
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(client.chunks().size(), 1u);
    EXPECT_EQ(client.chunks().front().data, (Bytes{'x', 'y'}));
    ::close(peer);
    EXPECT_EQ(client.recvData(&closed), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(client.socket(), -1);
    ::close(server);
}

TEST_F(LinksTest, TcpClientFailsFastWhereNothingListens)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback::address(0);
    ::bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a);
    const int freePort = portOf(probe);
    ::close(probe);
    TcpClinet client;
    const auto t0 = Clock::now();
    EXPECT_EQ(client.sockerConnect(QStringLiteral("127.0.0.1"), freePort), 0);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(4));
    EXPECT_EQ(client.socket(), -1);
    EXPECT_EQ(client.sockerConnect(QStringLiteral("not an address"), 80), 0);
}

TEST_F(LinksTest, HostBuildRefusesConnectionsOutsideLoopback)
{
    TcpClinet client;
    testing::internal::CaptureStdout();
    const auto t0 = Clock::now();
    EXPECT_EQ(client.sockerConnect(QStringLiteral("192.0.2.10"), 5005), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500)); // refused, not tried
    EXPECT_NE(out.find("192.0.2.10:5005 refused"), std::string::npos) << out;
    EXPECT_EQ(client.socket(), -1);
}

// Port 13769: datagrams wait until the Wi-Fi service's access point runs.
std::atomic<bool> g_apRunning{false};
std::atomic<int> g_handled{0};

TEST_F(LinksTest, WifiPortHandsDatagramsToTheServiceOnlyWhileItsAccessPointRuns)
{
    // An offset the end-to-end tests never take (theirs are multiples of 10).
    const std::string offset = std::to_string(39003 + (getpid() % 1200) * 10);
    setenv("K48_PORT_OFFSET", offset.c_str(), 1);
    // The manager lives as long as the process: a run of this test before
    // (--gtest_repeat) left its service and the flags behind.
    g_apRunning = false;
    g_handled = 0;
    udpnetManage *udp = udpnetManage::pInstance();
    ASSERT_NE(udp->port13769(), 0);
    const int fd = udpSocket();
    const sockaddr_in to = Loopback::address(udp->port13769());
    const char text[] = "AT+GETVER";
    ::sendto(fd, text, sizeof text - 1, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    udpnetManage::WifiService service;
    service.ready = [] { return g_apRunning.load(); };
    service.handle = [](const uint8_t *data, int length, const sockaddr_in &peer) {
        ++g_handled;
        Bytes answer{'O', 'K', '+'};
        answer.insert(answer.end(), data, data + length);
        udpnetManage::p_udpnetManage->post_13769_answer(answer.data(), answer.size(), peer);
        return 1;
    };
    udp->set_wifi_service(service);
    EXPECT_TRUE(readFor(fd, 300).empty());
    EXPECT_EQ(g_handled.load(), 0);
    g_apRunning = true;
    udp->wifi_state_changed();
    const Bytes got = readFor(fd, 500);
    EXPECT_EQ(std::string(got.begin(), got.end()), "OK+AT+GETVER");
    EXPECT_EQ(g_handled.load(), 1);
    g_apRunning = false;
    ::close(fd);
}

} // namespace
