// The TCP and UDP link ports in process, on free ports, and the TCP client.
#include "fake_card_forwarder.h"
#include "loopback.h"
#include "protocol_fixture.h"
#include "server_passes.h"

#include "protocol/link_channel.h"
#include "protocol/tcp_link_port.h"
#include "protocol/tcpclinet.h"
#include "protocol/tcpserver.h"
#include "protocol/udp_link_port.h"
#include "protocol/udpnetmanage.h"
#include "wait_until.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Everything that arrives within the limit, or until `enough` bytes came (a
// window, test_time.h, when nothing is the expected outcome).
Bytes readFor(int fd, testtime::Limit limit, size_t enough = SIZE_MAX)
{
    Bytes out;
    const auto end = limit.deadline();
    while (Clock::now() < end && out.size() < enough) {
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

class LinksTest : public ProtocolFixture {
protected:
    // What the ports' threads handed to the cards: frames for them and the
    // links that stopped waiting for an answer. Declared before the ports a
    // test makes, it outlives them.
    FakeCardForwarder cards;
};

// The cards' packet 10 F0 03 00 5A and its check byte, as the link sends it.
const uint8_t kCardPacket[] = {0x10, 0xF0, 0x03, 0x00, 0x5A, 0x4A};
const Bytes kCardAnswer{0xA5, 0xA5, 0xA5, 0x10, 0xF0, 0x03, 0x00, 0x5B, 0x02, 0x4A, 0x5A};
// The fixed bytes 06 03 at 0x600000, as answered to ramRequest(0x61, 0x600000, 2).
const Bytes kLocalAnswer{0xA5, 0xA5, 0xA5, 0x10, 0xF0, 0x00, 0xF1, 0, 0, 0, 0, 0, 0x61, 0, 6, 3, 0x75, 0x5A};

TEST_F(LinksTest, TcpPortServesOtherClientsWhileTheCardsOweOneAnAnswer)
{
    TcpLinkPort port("test_tcp", {message_deal::LinkTcp, true, true, true, &cards});
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    const int a = Loopback::connectTcp(port.boundPort()), b = Loopback::connectTcp(port.boundPort());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // b sends a frame for the receiving cards: no local answer; the cards'
    // answer goes to b, once.
    const Bytes card = wireOf(header(0x61, 0x0003));
    ::send(b, card.data(), card.size(), 0);
    ASSERT_TRUE(waitUntil([&] { return cards.forwardedCount() == 1; }, 2000));
    EXPECT_TRUE(readFor(b, testtime::window(200)).empty());
    port.passby_answer(kCardPacket, sizeof kCardPacket);
    EXPECT_EQ(readFor(b, 500, kCardAnswer.size()), kCardAnswer);
    port.passby_answer(kCardPacket, sizeof kCardPacket);
    EXPECT_TRUE(readFor(b, testtime::window(200)).empty()) << "a second answer for the same frame";
    // b passes another frame; a asks the controller meanwhile and is
    // answered at once, b still waits.
    ::send(b, card.data(), card.size(), 0);
    ASSERT_TRUE(waitUntil([&] { return cards.forwardedCount() == 2; }, 2000));
    const Bytes req = wireOf(ramRequest(0x61, 0x600000, 2));
    ::send(a, req.data(), req.size(), 0);
    EXPECT_EQ(readFor(a, 500, kLocalAnswer.size()), kLocalAnswer);
    // a's own frame for the cards waits its turn; b's answer goes to b, then
    // a's frame goes out and its answer to a.
    const Bytes otherCard = wireOf(header(0x62, 0x0004));
    ::send(a, otherCard.data(), otherCard.size(), 0);
    EXPECT_TRUE(readFor(a, testtime::window(200)).empty());
    EXPECT_EQ(cards.forwardedCount(), 2u);
    EXPECT_TRUE(cards.withdrawn().empty());
    port.passby_answer(kCardPacket, sizeof kCardPacket);
    EXPECT_EQ(readFor(b, 500, kCardAnswer.size()), kCardAnswer);
    ASSERT_TRUE(waitUntil([&] { return cards.forwardedCount() == 3; }, 2000));
    EXPECT_EQ(cards.forwarded().back().second[9], 0x62);
    EXPECT_TRUE(readFor(a, testtime::window(100)).empty());
    port.passby_answer(kCardPacket, sizeof kCardPacket);
    EXPECT_EQ(readFor(a, 500, kCardAnswer.size()), kCardAnswer);
    EXPECT_TRUE(readFor(b, testtime::window(100)).empty());
    ::close(a);
    ::close(b);
    port.stop();
}

TEST_F(LinksTest, AClientsNextFrameEndsItsOwnWaitAndTheLateAnswerIsDropped)
{
    TcpLinkPort port("test_tcp", {message_deal::LinkTcp, true, true, true, &cards});
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    const int a = Loopback::connectTcp(port.boundPort()), b = Loopback::connectTcp(port.boundPort());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const Bytes card = wireOf(header(0x61, 0x0003));
    const Bytes req = wireOf(ramRequest(0x61, 0x600000, 2));
    // a's frame for the cards is out, b's waits its turn; b asks the
    // controller: answered at once, its waiting frame given up.
    ::send(a, card.data(), card.size(), 0);
    ASSERT_TRUE(waitUntil([&] { return cards.forwardedCount() == 1; }, 2000));
    ::send(b, card.data(), card.size(), 0);
    ::send(b, req.data(), req.size(), 0);
    EXPECT_EQ(readFor(b, 500, kLocalAnswer.size()), kLocalAnswer);
    // a asks the controller: answered at once, its wait ended for the link.
    ::send(a, req.data(), req.size(), 0);
    EXPECT_EQ(readFor(a, 500, kLocalAnswer.size()), kLocalAnswer);
    EXPECT_EQ(cards.withdrawn(), std::vector<uint32_t>{message_deal::LinkTcp});
    EXPECT_EQ(cards.forwardedCount(), 1u) << "b's frame was given up";
    // The cards' answer after that reaches no one.
    port.passby_answer(kCardPacket, sizeof kCardPacket);
    EXPECT_TRUE(readFor(a, testtime::window(300)).empty());
    EXPECT_TRUE(readFor(b, testtime::window(100)).empty());
    // A burst of card frames and requests in one send leaves no request
    // unanswered: each frame ends the wait for the one before.
    Bytes burst;
    for (int i = 0; i < 100; ++i) {
        const Bytes f = i % 2 ? req : card;
        burst.insert(burst.end(), f.begin(), f.end());
    }
    ::send(a, burst.data(), burst.size(), 0);
    Bytes want;
    for (int i = 0; i < 50; ++i)
        want.insert(want.end(), kLocalAnswer.begin(), kLocalAnswer.end());
    Bytes got;
    waitUntil([&] {
        const Bytes more = readFor(a, testtime::window(50));
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= want.size();
    }, 5000);
    EXPECT_EQ(got, want);
    EXPECT_EQ(cards.forwardedCount(), 51u);
    EXPECT_EQ(cards.withdrawn().size(), 51u);
    ::close(a);
    ::close(b);
    port.stop();
}

TEST_F(LinksTest, AnAnswerQueuedJustBeforeTheWaitEndedNeverReachesTheNextRequest)
{
    // The engine hands the link the first frame's answer at the very moment
    // the link lets the frame go (from the engine's side, before the
    // withdrawal took effect).
    cards.onWithdraw = [this](uint32_t link) {
        const Bytes stale{0x10, 0xF0, 0x03, 0x00, 0x01, 0x10 ^ 0xF0 ^ 0x03 ^ 0x01};
        EXPECT_TRUE(cards.answer(link, stale));
    };
    TcpLinkPort port("test_tcp", {message_deal::LinkTcp, true, true, true, &cards});
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    const int c = Loopback::connectTcp(port.boundPort());
    ASSERT_GE(c, 0);
    const Bytes first = wireOf(header(0x61, 0x0003)), second = wireOf(header(0x62, 0x0003));
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    ::send(c, both.data(), both.size(), 0);
    ASSERT_TRUE(waitUntil([&] { return cards.forwardedCount() == 2; }, 2000));
    EXPECT_EQ(cards.withdrawn(), std::vector<uint32_t>{message_deal::LinkTcp});
    EXPECT_TRUE(readFor(c, testtime::window(200)).empty()) << "the first frame's answer went out";
    // The second frame's own answer is the one the client gets.
    port.passby_answer(kCardPacket, sizeof kCardPacket);
    EXPECT_EQ(readFor(c, 500, kCardAnswer.size()), kCardAnswer);
    ::close(c);
    port.stop();
}

TEST_F(LinksTest, AClientThatLeavesGivesUpItsFramesForTheCards)
{
    TcpLinkPort port("test_tcp", {message_deal::LinkTcp, true, true, true, &cards});
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    const int asker = Loopback::connectTcp(port.boundPort()), stays = Loopback::connectTcp(port.boundPort());
    const Bytes card = wireOf(header(0x61, 0x0003));
    ::send(asker, card.data(), card.size(), 0);
    ASSERT_TRUE(waitUntil([&] { return cards.forwardedCount() == 1; }, 2000));
    // The one still there waits its turn; once the asker is gone, its frame
    // goes out.
    const Bytes other = wireOf(header(0x62, 0x0003));
    ::send(stays, other.data(), other.size(), 0);
    EXPECT_TRUE(readFor(stays, testtime::window(200)).empty());
    EXPECT_EQ(cards.forwardedCount(), 1u);
    ::close(asker);
    ASSERT_TRUE(waitUntil([&] { return cards.forwardedCount() == 2; }, 2000));
    EXPECT_EQ(cards.withdrawn(), std::vector<uint32_t>{message_deal::LinkTcp});
    port.passby_answer(kCardPacket, sizeof kCardPacket);
    EXPECT_EQ(readFor(stays, 500, kCardAnswer.size()), kCardAnswer);
    const Bytes req = wireOf(ramRequest(0x61, 0x600000, 1));
    ::send(stays, req.data(), req.size(), 0);
    EXPECT_EQ(readFor(stays, 500, 17).size(), 17u);
    EXPECT_EQ(port.framesHandled.load(), 3u);
    ::close(stays);
    port.stop();
}

// True when the peer closed `fd` (end of stream or reset) within the limit.
bool closedByPeer(int fd, testtime::Limit limit)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, limit.ms()) <= 0)
        return false;
    uint8_t b[64];
    return ::recv(fd, b, sizeof b, MSG_DONTWAIT) <= 0;
}

TEST_F(LinksTest, TcpServerMakesRoomForANewcomerByClosingTheClientSilentLongest)
{
    TcpServer server;
    ASSERT_EQ(server.initialize(0), 0);
    const auto pumpUntil = [&server](const std::function<bool()> &done) { return serverPasses(server, done); };
    // A full port: the first client talks after the others came, the second
    // has been silent longest.
    std::vector<int> clients;
    for (size_t i = 0; i < TcpServer::MAX_CLIENTS; ++i) {
        clients.push_back(Loopback::connectTcp(server.boundPort()));
        ASSERT_GE(clients.back(), 0);
        ASSERT_TRUE(pumpUntil([&] { return server.clientCount() == i + 1; }));
    }
    const uint8_t hello[] = {1, 2, 3};
    ::send(clients[0], hello, sizeof hello, 0);
    ASSERT_TRUE(pumpUntil([&] { return !server.chunks().empty(); }));
    server.chunks().clear();
    // The newcomer is taken in and heard; the silent one is closed for it.
    const int newcomer = Loopback::connectTcp(server.boundPort());
    ASSERT_GE(newcomer, 0);
    size_t closed = 0;
    ASSERT_TRUE(pumpUntil([&] {
        closed += server.takeClosed().size();
        return closed > 0;
    }));
    EXPECT_EQ(closed, 1u);
    EXPECT_EQ(server.clientCount(), TcpServer::MAX_CLIENTS);
    EXPECT_TRUE(closedByPeer(clients[1], 2000));
    EXPECT_FALSE(closedByPeer(clients[0], testtime::window(100)));
    EXPECT_FALSE(closedByPeer(clients[2], testtime::window(100)));
    ::send(newcomer, hello, sizeof hello, 0);
    ASSERT_TRUE(pumpUntil([&] { return !server.chunks().empty(); }));
    EXPECT_EQ(server.chunks().front().data, Bytes(hello, hello + sizeof hello));
    const int newcomerSocket = server.chunks().front().socket;
    server.chunks().clear();
    EXPECT_EQ(server.sendData(hello, sizeof hello, newcomerSocket), 0);
    EXPECT_EQ(readFor(newcomer, 500, sizeof hello), Bytes(hello, hello + sizeof hello));
    // The talker is still heard, on a socket of its own.
    ::send(clients[0], hello, sizeof hello, 0);
    ASSERT_TRUE(pumpUntil([&] { return !server.chunks().empty(); }));
    EXPECT_NE(server.chunks().front().socket, newcomerSocket);
    for (int c : clients)
        ::close(c);
    ::close(newcomer);
}

TEST_F(LinksTest, AFullTcpServerClosesTheOldestQuietClientElseOneSilentTenSecondsElseTheNewcomer)
{
    TcpServer server;
    ASSERT_EQ(server.initialize(0), 0);
    // The server's clock, moved by hand.
    TcpServer::Clock::time_point now = TcpServer::Clock::now();
    server.setTimeSource([&now] { return now; });
    const auto pumpUntil = [&server](const std::function<bool()> &done) { return serverPasses(server, done); };
    const uint8_t one[] = {0x33};
    // Each of `fds` sends a byte; the server reads them all (at `now`).
    const auto speak = [&](const std::vector<int> &fds) {
        for (int fd : fds)
            ::send(fd, one, sizeof one, 0);
        const bool heard = pumpUntil([&] { return server.chunks().size() >= fds.size(); });
        server.chunks().clear();
        return heard;
    };
    // A newcomer: on loopback its connection is complete when connect()
    // returns, so the next passes accept it.
    const auto connect = [&] {
        const int fd = Loopback::connectTcp(server.boundPort());
        EXPECT_GE(fd, 0);
        // Three passes, whatever they bring (a pass that never comes back fails inside).
        serverPasses(server, [] { return false; }, 3);
        return fd;
    };
    // A full port: clients 5 and 9 never speak, the others do.
    std::vector<int> clients;
    for (size_t i = 0; i < TcpServer::MAX_CLIENTS; ++i) {
        clients.push_back(Loopback::connectTcp(server.boundPort()));
        ASSERT_GE(clients.back(), 0);
        ASSERT_TRUE(pumpUntil([&] { return server.clientCount() == i + 1; }));
    }
    std::vector<int> talkers;
    for (size_t i = 0; i < clients.size(); ++i)
        if (i != 5 && i != 9)
            talkers.push_back(clients[i]);
    ASSERT_TRUE(speak(talkers));

    // 1. The oldest client that never spoke goes: 5, then 9, then the first
    // newcomer, which has not spoken either; hosts that spoke stay.
    const int a = connect();
    EXPECT_TRUE(closedByPeer(clients[5], 2000));
    EXPECT_FALSE(closedByPeer(clients[9], 50));
    const int b = connect();
    EXPECT_TRUE(closedByPeer(clients[9], 2000));
    const int c = connect();
    EXPECT_TRUE(closedByPeer(a, 2000));
    EXPECT_FALSE(closedByPeer(b, 50));
    EXPECT_FALSE(closedByPeer(c, 50));
    for (int t : talkers)
        EXPECT_FALSE(closedByPeer(t, 0));
    EXPECT_EQ(server.clientCount(), TcpServer::MAX_CLIENTS);

    // Everybody has spoken now.
    std::vector<int> all = talkers;
    all.push_back(b);
    all.push_back(c);
    ASSERT_TRUE(speak(all));
    const std::vector<int> closedSoFar = server.takeClosed();
    EXPECT_EQ(closedSoFar.size(), 3u);

    // 3. Nobody silent for ten seconds yet (9.9 s): the newcomer goes.
    now += std::chrono::milliseconds(9900);
    const int d = connect();
    EXPECT_TRUE(closedByPeer(d, 2000));
    EXPECT_TRUE(server.takeClosed().empty());
    for (int t : all)
        EXPECT_FALSE(closedByPeer(t, 0));

    // 2. All but talker 7 speak again; at ten seconds of its silence talker
    // 7 is the one silent longest and goes, and the newcomer stays.
    std::vector<int> again;
    for (int t : all)
        if (t != talkers[7])
            again.push_back(t);
    ASSERT_TRUE(speak(again));
    now += std::chrono::milliseconds(100);
    const int e = connect();
    EXPECT_TRUE(closedByPeer(talkers[7], 2000));
    EXPECT_FALSE(closedByPeer(e, 50));
    EXPECT_EQ(server.takeClosed().size(), 1u);
    EXPECT_EQ(server.clientCount(), TcpServer::MAX_CLIENTS);
    ::send(e, one, sizeof one, 0);
    ASSERT_TRUE(pumpUntil([&] { return !server.chunks().empty(); }));
    EXPECT_EQ(server.chunks().front().data, Bytes(one, one + 1));

    for (int fd : clients)
        ::close(fd);
    for (int fd : {a, b, c, d, e})
        ::close(fd);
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
    EXPECT_EQ(readFor(c, 500, 17).size(), 17u);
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
        EXPECT_EQ(readFor(asked, 500, answer.size()), answer) << "keep " << keep;
        EXPECT_TRUE(readFor(other, testtime::window(100)).empty()) << "keep " << keep;
        // An unknown command: no datagram at all.
        const Bytes unknown = wireOf(header(0x65));
        ::sendto(sender, unknown.data(), unknown.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        EXPECT_TRUE(readFor(asked, testtime::window(200)).empty());
        ::close(sender);
        ::close(broadcast);
        port.stop();
    }
}

TEST_F(LinksTest, UdpPortSendsTheCardsAnswerToTheSenderOfThePassedFrameOnce)
{
    UdpLinkPort port("test_udp", {message_deal::LinkUdp, true, false, true, &cards}, 1);
    ASSERT_EQ(port.open(0), 0);
    ASSERT_TRUE(port.start());
    const int a = udpSocket(), b = udpSocket();
    const sockaddr_in to = Loopback::address(port.boundPort());
    const auto send = [&to](int from, const Bytes &d) {
        ::sendto(from, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    };
    // b sends a frame for the receiving cards: no local answer. a asks the
    // controller meanwhile and is answered at once. The cards' answer goes
    // to b, once.
    const Bytes card = wireOf(header(0x61, 0x0003));
    send(b, card);
    ASSERT_TRUE(waitUntil([&] { return cards.forwardedCount() >= 1; }, 2000));
    const Bytes req = wireOf(ramRequest(0x61, 0x600000, 1));
    send(a, req);
    EXPECT_EQ(readFor(a, 500, 17).size(), 17u);
    EXPECT_TRUE(readFor(b, testtime::window(100)).empty());
    EXPECT_EQ(cards.forwardedCount(), 1u);
    const Bytes first{0xA5, 0xA5, 0xA5, 0x01, 0x02, 0x5A}, second{0xA5, 0xA5, 0xA5, 0x03, 0x5A};
    port.passby_reply(first.data(), first.size());
    port.passby_reply(second.data(), second.size());
    EXPECT_EQ(readFor(b, 500, first.size()), first);
    EXPECT_TRUE(readFor(b, testtime::window(300)).empty()) << "only the first reply";
    EXPECT_TRUE(readFor(a, testtime::window(100)).empty());
    // b's next frame ends its own wait: the cards' answer after that
    // reaches no one.
    send(b, card);
    ASSERT_TRUE(waitUntil([&] { return cards.forwardedCount() == 2; }, 2000));
    send(b, req);
    EXPECT_EQ(readFor(b, 500, 17).size(), 17u);
    EXPECT_EQ(cards.withdrawn(), std::vector<uint32_t>{message_deal::LinkUdp});
    port.passby_reply(first.data(), first.size());
    EXPECT_TRUE(readFor(b, testtime::window(300)).empty());
    EXPECT_TRUE(readFor(a, testtime::window(100)).empty());
    ::close(a);
    ::close(b);
    port.stop();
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
    EXPECT_TRUE(readFor(c, testtime::window(300)).empty());
    const Bytes good = wireOf(ramRequest(0x61, 0x600000, 1));
    ::send(c, good.data(), good.size(), 0);
    EXPECT_EQ(readFor(c, 500, 17).size(), 17u);
    ::close(c);
    port.stop();
    EXPECT_EQ(port.framesBad.load(), 1u);
    EXPECT_EQ(port.framesHandled.load(), 1u);

    // Never bound: the thread still runs, takes an answer with nowhere to
    // go, and stops at once.
    UdpLinkPort idle("test_udp", {message_deal::LinkUdp, true, false, true, &cards}, 1);
    ASSERT_TRUE(idle.start());
    EXPECT_TRUE(idle.start()); // already running
    const uint8_t answer[] = {0xA5, 0x5A};
    idle.passby_reply(answer, sizeof answer);
    const auto t0 = Clock::now();
    idle.stop();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
    TcpLinkPort unbound("test_tcp", {message_deal::LinkTcp, true, true, true, &cards});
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
    EXPECT_EQ(readFor(peer, 300, 3), (Bytes{1, 2, 3}));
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

// The process's UDP manager, on an offset the end-to-end tests never take
// (theirs are multiples of 10). It lives as long as the process: the test
// that asks first creates it, and a test run before left its hooks behind.
udpnetManage *wifiPortManager()
{
    const std::string offset = std::to_string(39003 + (getpid() % 1200) * 10);
    setenv("K48_PORT_OFFSET", offset.c_str(), 1);
    return udpnetManage::pInstance(nullptr);
}

// The service's answer to a datagram: "OK+" and the datagram.
void answerOk(const uint8_t *data, int length, const sockaddr_in &peer)
{
    Bytes answer{'O', 'K', '+'};
    answer.insert(answer.end(), data, data + length);
    udpnetManage::p_udpnetManage->post_13769_answer(answer.data(), answer.size(), peer);
}

TEST_F(LinksTest, WifiPortHandsDatagramsToTheServiceOnlyWhileItsAccessPointRuns)
{
    g_apRunning = false;
    g_handled = 0;
    udpnetManage *udp = wifiPortManager();
    ASSERT_NE(udp->port13769(), 0);
    const int fd = udpSocket();
    const sockaddr_in to = Loopback::address(udp->port13769());
    const char text[] = "AT+GETVER";
    ::sendto(fd, text, sizeof text - 1, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    udpnetManage::wifi_ready = [] { return g_apRunning.load(); };
    udpnetManage::wifi_handle = [](const uint8_t *data, int length, const sockaddr_in &peer) {
        ++g_handled;
        answerOk(data, length, peer);
        return 1;
    };
    udp->wifi_state_changed();
    EXPECT_TRUE(readFor(fd, testtime::window(300)).empty());
    EXPECT_EQ(g_handled.load(), 0);
    g_apRunning = true;
    udp->wifi_state_changed();
    const Bytes got = readFor(fd, 500, 12);
    EXPECT_EQ(std::string(got.begin(), got.end()), "OK+AT+GETVER");
    EXPECT_EQ(g_handled.load(), 1);
    g_apRunning = false;
    ::close(fd);
}

// The access point stops between the thread's look at it and the service's:
// the datagram waits, first in line, and is answered once it runs again.
std::atomic<int> g_tries{0};

TEST_F(LinksTest, ADatagramTheServiceCannotTakeYetWaitsForTheAccessPoint)
{
    g_apRunning = false;
    g_tries = 0;
    udpnetManage *udp = wifiPortManager();
    ASSERT_NE(udp->port13769(), 0);
    udpnetManage::wifi_ready = [] { return g_apRunning.load(); };
    udpnetManage::wifi_handle = [](const uint8_t *data, int length, const sockaddr_in &peer) {
        // The first datagram meets an access point that just stopped.
        if (g_tries++ == 0) {
            g_apRunning = false;
            return udpnetManage::WAIT_FOR_ACCESS_POINT;
        }
        answerOk(data, length, peer);
        return 1;
    };
    g_apRunning = true;
    udp->wifi_state_changed();
    const int fd = udpSocket();
    const sockaddr_in to = Loopback::address(udp->port13769());
    for (const char *text : {"AT+ONE", "AT+TWO"})
        ::sendto(fd, text, std::strlen(text), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    ASSERT_TRUE(waitUntil([] { return g_tries.load() >= 1; }, 5000));
    EXPECT_TRUE(readFor(fd, testtime::window(300)).empty());
    g_apRunning = true;
    udp->wifi_state_changed();
    const Bytes got = readFor(fd, 5000, 18);
    EXPECT_EQ(std::string(got.begin(), got.end()), "OK+AT+ONEOK+AT+TWO");
    g_apRunning = false;
    ::close(fd);
}

} // namespace
