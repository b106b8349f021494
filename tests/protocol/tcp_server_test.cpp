// The TCP control port's clients do not hold one another: answers a client
// does not take wait in a queue of its own while the port serves the others,
// a client that takes nothing is closed with its remaining frames while one
// that keeps taking what its socket holds is kept however slowly it reads,
// input that waits for a host (unread on its socket, or held by the server)
// counts as speech when the port is full, and signals that interrupt the
// port's wait lose nothing and are no failure.
#include "bounded_thread.h"
#include "loopback.h"
#include "protocol_fixture.h"
#include "server_passes.h"

#include "core/global.h"
#include "protocol/tcp_link_port.h"
#include "protocol/tcpserver.h"
#include "wait_until.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

bool sendWhole(int fd, const Bytes &bytes) { return Loopback::sendAll(fd, bytes.data(), bytes.size()); }

// What arrives on `fd` until `enough` bytes came or the limit passed.
Bytes receiveUpTo(int fd, size_t enough, testtime::Limit limit)
{
    Bytes out;
    const auto end = limit.deadline();
    while (out.size() < enough) {
        const int left = testtime::left(end).ms();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            break;
        uint8_t buf[65536];
        const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, enough - out.size()), 0);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// True when the program reset the connection `fd` within the limit; nothing
// is read from it (reading would make room for the answers it holds back).
bool resetWithoutReading(int fd, testtime::Limit limit)
{
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, limit.ms()) > 0 && (p.revents & (POLLERR | POLLHUP));
}

// The reply to a 0x61 read from the controller: swapped header, status 0,
// the data; escaped and framed as the link sends it.
Bytes readReplyWire(const Bytes &data)
{
    Bytes plain{0x10, 0xF0, 0x00, 0xF1, 0, 0, 0, 0, 0, 0x61, 0};
    plain.insert(plain.end(), data.begin(), data.end());
    return wireOf(plain);
}

// The fixed bytes 06 03 at 0x600000, as answered to ramRequest(0x61, 0x600000, 2).
const Bytes kFixedPairReply{0xA5, 0xA5, 0xA5, 0x10, 0xF0, 0x00, 0xF1, 0, 0, 0, 0, 0, 0x61, 0, 6, 3, 0x75, 0x5A};

// True when the far end has closed `fd` (end of stream or reset); nothing
// is waited for.
bool endedNow(int fd)
{
    pollfd p{fd, POLLIN, 0};
    uint8_t b = 0;
    return ::poll(&p, 1, 0) > 0 && ::recv(fd, &b, 1, MSG_DONTWAIT) <= 0;
}

class TcpServerTest : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        g_4G_RAM.clear();
    }
    void TearDown() override
    {
        if (port)
            port->stop();
        port.reset();
        g_4G_RAM.clear();
        ProtocolFixture::TearDown();
    }
    // A port of the fixed kind (no pass-through) on a free port, running.
    void startPort()
    {
        port = std::make_unique<TcpLinkPort>("test_tcp", LinkOptions{message_deal::LinkTcp, false, true, false});
        ASSERT_EQ(port->open(0), 0);
        ASSERT_TRUE(port->start());
    }

    std::unique_ptr<TcpLinkPort> port;
};

TEST_F(TcpServerTest, AClientThatNeverReadsHoldsNoOtherClientAndLosesItsRemainingFramesWhenClosed)
{
    ASSERT_NO_FATAL_FAILURE(startPort());
    // 100 reads of 65535 bytes, then a write to the 4G mirror, from a client
    // with a 4 KiB receive buffer that never reads.
    const int stuck = Loopback::connectTcp(port->boundPort(), false, 4096);
    ASSERT_GE(stuck, 0);
    Bytes burst;
    for (int i = 0; i < 100; ++i) {
        const Bytes read = wireOf(ramRequest(0x61, 0, 65535));
        burst.insert(burst.end(), read.begin(), read.end());
    }
    const Bytes write = wireOf(ramRequest(0x60, 0xA1000000, 4, {0xDE, 0xAD, 0xBE, 0xEF}));
    burst.insert(burst.end(), write.begin(), write.end());
    ASSERT_TRUE(sendWhole(stuck, burst));
    // Another client's read is answered at once, again and again.
    const int other = Loopback::connectTcp(port->boundPort(), true);
    ASSERT_GE(other, 0);
    const Bytes fixedPair = wireOf(ramRequest(0x61, 0x600000, 2));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sendWhole(other, fixedPair));
        EXPECT_EQ(receiveUpTo(other, kFixedPairReply.size(), 500), kFixedPairReply) << "read " << i;
    }
    // More frames of the stuck client now wait unread; once its answers
    // have not moved for 3 s it is closed and none of its frames after the
    // ones answered is handled.
    ASSERT_TRUE(sendWhole(stuck, write));
    EXPECT_TRUE(resetWithoutReading(stuck, 3000 + 10000));
    ASSERT_TRUE(sendWhole(other, fixedPair));
    EXPECT_EQ(receiveUpTo(other, kFixedPairReply.size(), 500), kFixedPairReply);
    EXPECT_EQ(g_4G_RAM.at(0), 0) << "a frame of the closed client was handled";
    ::close(stuck);
    ::close(other);
}

TEST_F(TcpServerTest, AClientThatPipelinesTwoThousandLargeReadsAndReadsSlowlyGetsEveryAnswerWholeAndInOrder)
{
    ASSERT_NO_FATAL_FAILURE(startPort());
    const int c = Loopback::connectTcp(port->boundPort(), false, 4096);
    ASSERT_GE(c, 0);
    // Read i takes 30000 + i bytes of the parameter block and the user-mode
    // slots behind it, so each answer tells which read it belongs to.
    constexpr int kReads = 2000;
    constexpr uint16_t kBase = 30000;
    Bytes all;
    ASSERT_EQ(run(ramRequest(0x61, 0, kBase + kReads), &all), uint32_t(kBase + kReads + 1));
    ASSERT_EQ(all[0], 0);
    Bytes requests;
    for (int i = 0; i < kReads; ++i) {
        const Bytes read = wireOf(ramRequest(0x61, 0, uint16_t(kBase + i)));
        requests.insert(requests.end(), read.begin(), read.end());
    }
    std::thread sender([&] { sendWhole(c, requests); });
    // Taken slowly: a pause after every 256 KiB.
    size_t sinceRest = 0;
    int good = 0;
    const auto end = testtime::deadline(120000);
    for (int i = 0; i < kReads; ++i) {
        const Bytes want = readReplyWire(Bytes(all.begin() + 1, all.begin() + 1 + kBase + i));
        const Bytes got = receiveUpTo(c, want.size(), testtime::left(end));
        if (got != want) {
            ADD_FAILURE() << "answer " << i << ": " << got.size() << " bytes of " << want.size()
                          << (got.size() == want.size() ? ", not the expected ones" : "");
            break;
        }
        ++good;
        sinceRest += got.size();
        if (sinceRest >= 256 * 1024) {
            sinceRest = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    sender.join();
    EXPECT_EQ(good, kReads);
    EXPECT_TRUE(receiveUpTo(c, 1, testtime::window(100)).empty()) << "more than one answer per read";
    EXPECT_EQ(port->framesHandled.load(), uint64_t(kReads));
    ::close(c);
}

TEST_F(TcpServerTest, AClientThatKeepsTakingWhatItsSocketHoldsIsKeptHoweverSlowlyItReads)
{
    TcpServer server;
    ASSERT_EQ(server.initialize(0), 0);
    // The server's clock, moved by hand: a second passes after each of the
    // client's small reads, so that "3 s" pass again and again.
    TcpServer::Clock::time_point now = TcpServer::Clock::now();
    server.setTimeSource([&now] { return now; });
    const int c = Loopback::connectTcp(server.boundPort(), false, 4096);
    ASSERT_GE(c, 0);
    const uint8_t hello = 0x11;
    ASSERT_EQ(::send(c, &hello, 1, 0), 1);
    ASSERT_TRUE(serverPasses(server, [&] { return !server.chunks().empty(); }));
    const int socket = server.chunks().front().socket;
    server.chunks().clear();
    // The server's end of the connection holds a large backlog (2 MiB), as
    // a send buffer grown on a fast link does: a read of 4 KiB frees far too
    // little of it for the socket to report room.
    const int sendBuffer = 1024 * 1024;
    ASSERT_EQ(::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer), 0);
    // 16 answers of 256 KiB, each of its own pattern: twice what the socket
    // holds, so that the rest waits in the client's queue.
    Bytes all;
    for (int k = 0; k < 16; ++k) {
        Bytes answer(256 * 1024);
        for (size_t i = 0; i < answer.size(); ++i)
            answer[i] = uint8_t(k * 37 + i * 7 + i / 251);
        ASSERT_EQ(server.sendData(answer.data(), answer.size(), socket), 0) << "answer " << k;
        all.insert(all.end(), answer.begin(), answer.end());
    }
    Bytes got;
    // 4 KiB at a time, a second apart by the server's clock, until all came
    // or nothing more comes (the client was closed, or the answers stopped).
    while (got.size() < all.size()) {
        const size_t want = std::min<size_t>(4096, all.size() - got.size());
        const Bytes piece = receiveUpTo(c, want, 2000);
        got.insert(got.end(), piece.begin(), piece.end());
        if (piece.size() < want)
            break;
        now += std::chrono::seconds(1);
        server.recvData(0);
    }
    EXPECT_EQ(got.size(), all.size()) << "the client got " << got.size() << " bytes";
    EXPECT_TRUE(got == all) << "the answers came back cut, changed or out of order";
    EXPECT_EQ(server.clientCount(), 1u) << "the client was closed";
    EXPECT_TRUE(server.takeClosed().empty());
    ::close(c);
}

TEST_F(TcpServerTest, AFullPortCountsInputThatWaitsForAHostAsSpeech)
{
    // The subject's input waits for it when a connection that never speaks
    // arrives at the cap: either its first request, unread on its socket
    // (sent as the newcomer came), or input the server read from it 11 s
    // before and holds because the sink left it (as the port's sink does
    // while the host's answers are over the bound), with nothing unread on
    // its socket. The other 63 hosts spoke 6 s before.
    const struct {
        const char *name;
        bool held;
    } cases[] = {
        {"first request unread on its socket", false},
        {"input held by the server", true},
    };
    const uint8_t hello[] = {0x11, 0x22};
    const uint8_t request[] = {0x77, 0x01, 0x02};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        TcpServer server;
        ASSERT_EQ(server.initialize(0), 0);
        // The server's clock, moved by hand.
        TcpServer::Clock::time_point now = TcpServer::Clock::now();
        server.setTimeSource([&now] { return now; });
        // The subject's input (it starts with its own first byte) reaches
        // the sink, which takes it only when it is not to be held; the
        // hosts' input is taken and counted.
        std::vector<Bytes> offered;
        size_t heard = 0;
        const TcpServer::Sink sink = [&](int, const uint8_t *data, size_t len) -> size_t {
            if (data[0] != request[0]) {
                heard += len;
                return len;
            }
            offered.emplace_back(data, data + len);
            return k.held ? 0 : len;
        };
        int subject = -1;
        const auto connectSubject = [&] {
            subject = Loopback::connectTcp(server.boundPort());
            ASSERT_GE(subject, 0);
            const size_t count = k.held ? 1 : TcpServer::MAX_CLIENTS;
            ASSERT_TRUE(serverPasses(server, [&] { return server.clientCount() == count; }, 400, sink));
            ASSERT_EQ(::send(subject, request, sizeof request, 0), ssize_t(sizeof request));
        };
        if (k.held) {
            ASSERT_NO_FATAL_FAILURE(connectSubject());
            ASSERT_TRUE(serverPasses(server, [&] { return !offered.empty(); }, 400, sink));
            now += std::chrono::seconds(5);
        }
        std::vector<int> hosts;
        for (size_t i = 0; i < 63; ++i) {
            hosts.push_back(Loopback::connectTcp(server.boundPort()));
            ASSERT_GE(hosts.back(), 0);
            ASSERT_TRUE(serverPasses(server, [&] { return server.clientCount() == i + (k.held ? 2 : 1); }, 400, sink));
            ASSERT_EQ(::send(hosts.back(), hello, sizeof hello, 0), ssize_t(sizeof hello));
            ASSERT_TRUE(serverPasses(server, [&] { return heard == (i + 1) * sizeof hello; }, 400, sink));
        }
        if (k.held)
            now += std::chrono::seconds(6);
        else
            ASSERT_NO_FATAL_FAILURE(connectSubject());
        ASSERT_EQ(server.clientCount(), TcpServer::MAX_CLIENTS);
        const int quiet = Loopback::connectTcp(server.boundPort());
        ASSERT_GE(quiet, 0);
        std::vector<int> closed;
        // Until the program has closed one of the two (or some client).
        ASSERT_TRUE(serverPasses(
            server,
            [&] {
                for (int s : server.takeClosed())
                    closed.push_back(s);
                return !closed.empty() || (endedNow(quiet) && !offered.empty());
            },
            400, sink))
            << "nobody made room for the newcomer";
        EXPECT_TRUE(closed.empty()) << "a client that had spoken was closed";
        EXPECT_FALSE(endedNow(subject)) << "the subject's connection was closed";
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(offered.back(), Bytes(request, request + sizeof request));
        EXPECT_EQ(server.clientCount(), TcpServer::MAX_CLIENTS);
        for (int fd : hosts)
            ::close(fd);
        ::close(subject);
        ::close(quiet);
    }
}

// Stands in for a signal that interrupts the waits of the thread it hits.
void interruptingSignalHandler(int) {}

TEST_F(TcpServerTest, SignalsThatInterruptTheWaitForRoomLoseNoByteAndNoConnection)
{
    // Installed without SA_RESTART, as a wait on a socket is never restarted anyway.
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = interruptingSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGUSR2, &action, &previous), 0);

    TcpServer server;
    ASSERT_EQ(server.initialize(0), 0);
    // Each request byte is answered with 6 MiB of a counting pattern: more
    // than the socket's own buffers take, so most of it waits for room.
    Bytes block(6 * 1024 * 1024);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7 + i / 251);
    std::atomic<bool> serving{true};
    std::atomic<bool> started{false};
    // Every wait of the server must go on through the signals: none ends
    // in a failure, and none is logged as one.
    std::atomic<int> failedWaits{0};
    testing::internal::CaptureStdout();
    std::atomic<pthread_t> servingThread{};
    // Its own thread, waited for against a limit: a wait that never comes
    // back fails the test instead of hanging it.
    BoundedThread serve([&] {
        servingThread = pthread_self();
        started = true;
        while (serving) {
            if (server.recvData(20) != 0)
                ++failedWaits;
            while (!server.chunks().empty()) {
                const TcpChunk chunk = server.chunks().front();
                server.chunks().pop_front();
                for (size_t i = 0; i < chunk.data.size(); ++i)
                    server.sendData(block.data(), block.size(), chunk.socket);
            }
        }
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }, 2000));
    std::atomic<bool> storming{true};
    std::thread storm([&] {
        while (storming) {
            ::pthread_kill(servingThread, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The client takes the answers slowly: the server's sends wait for room
    // while the signals keep coming.
    const int c = Loopback::connectTcp(server.boundPort(), false, 4096);
    ASSERT_GE(c, 0);
    for (int round = 0; round < 3; ++round) {
        const uint8_t ask = 1;
        ASSERT_EQ(::send(c, &ask, 1, MSG_NOSIGNAL), 1);
        Bytes got;
        while (got.size() < block.size()) {
            const Bytes more = receiveUpTo(c, std::min<size_t>(16384, block.size() - got.size()), 10000);
            if (more.empty())
                break;
            got.insert(got.end(), more.begin(), more.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(got.size(), block.size()) << "round " << round;
        if (got != block) {
            ADD_FAILURE() << "round " << round << ": the answer came back cut or changed";
            break;
        }
    }
    storming = false;
    storm.join();
    serving = false;
    const bool ended = serve.endsWithin(10000);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << "the server's wait never came back";
    EXPECT_EQ(failedWaits.load(), 0) << "waits of the server that a signal ended as a failure";
    EXPECT_EQ(printed.find("select error"), std::string::npos) << printed.substr(0, 400);
    EXPECT_EQ(server.clientCount(), 1u) << "the client was closed";
    EXPECT_TRUE(server.takeClosed().empty());
    ::close(c);
    ::sigaction(SIGUSR2, &previous, nullptr);
}

} // namespace
