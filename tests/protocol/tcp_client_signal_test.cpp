// The TCP client while signals keep interrupting the thread that uses it: a
// connection the server takes late is still made, frames sent while the
// server reads slowly arrive whole, the connection kept, and a send to a
// server that takes nothing gives up after its wait, the connection kept.
#include "bounded_thread.h"
#include "frame_writer_thread.h"
#include "loopback.h"
#include "protocol_fixture.h"
#include "signal_storm.h"
#include "slow_reader.h"
#include "wait_until.h"

#include "protocol/tcpclinet.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A listening socket on a free loopback port; `backlog` connections wait in
// it before the server accepts them.
class TcpClientSignalServer {
public:
    explicit TcpClientSignalServer(int backlog, int receiveBuffer = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a = Loopback::address(0);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(fd_, backlog);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~TcpClientSignalServer() { ::close(fd_); }
    int port() const { return port_; }
    // The next connection, waiting up to the limit; -1 when none came.
    int accept(testtime::Limit limit = 5000) const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, limit.ms()) > 0 ? ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

using TcpClientSignalTest = ProtocolFixture;

TEST_F(TcpClientSignalTest, AConnectionTheServerTakesLateIsMadeWhileSignalsArrive)
{
    // A server whose queue of waiting connections is full: the client's
    // connection waits (its handshake is tried again after about a second)
    // until the server takes the one before it.
    TcpClientSignalServer server(0);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Loopback::address(server.port());
    ASSERT_EQ(::connect(filler, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    TcpClinet client;
    std::atomic<int> result{-1};
    BoundedThread connecting([&] { result = client.sockerConnect(QStringLiteral("127.0.0.1"), server.port()); });
    uint64_t taken = 0;
    {
        SignalStorm storm(::getpid(), connecting.tid());
        // Signals reach the client while it waits, then the server takes
        // the connection before it.
        waitUntil([&] { return storm.taken() >= 50 || result.load() >= 0; }, 5000, 1);
        const int first = server.accept();
        EXPECT_GE(first, 0);
        waitUntil([&] { return result.load() >= 0; }, 10000);
        storm.stop();
        taken = storm.taken();
        ::close(first);
    }
    ASSERT_TRUE(connecting.endsWithin(10000)) << "the connect never came back";
    EXPECT_GE(taken, 50u);
    EXPECT_EQ(result.load(), 1) << "the connection failed after " << taken << " signals";
    EXPECT_GE(client.socket(), 0);
    const int second = server.accept();
    EXPECT_GE(second, 0) << "the client's connection never reached the server";
    ::close(second);
    ::close(filler);
}

TEST_F(TcpClientSignalTest, FramesSentWhileSignalsArriveAndTheServerReadsSlowlyArriveWholeOnAKeptConnection)
{
    TcpClientSignalServer server(4, 4096);
    TcpClinet client;
    ASSERT_EQ(client.sockerConnect(QStringLiteral("127.0.0.1"), server.port()), 1);
    const int peer = server.accept();
    ASSERT_GE(peer, 0);
    const int socket = client.socket();
    const int sendBuffer = 4096;
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // Frames of 1 KiB, many times what the two small buffers hold.
    FrameWriterThread writer(FrameWriterThread::numbered(512, 1024), [&](const FrameWriterThread::Frame &f) {
        return client.sendData(f.data(), int(f.size()), socket) == 0;
    });
    ASSERT_GT(writer.tid(), 0);
    SignalStorm storm(::getpid(), writer.tid());
    // Nothing is read until the client has no room left.
    const bool filled = waitUntil(
        [&] {
            pollfd p{socket, POLLOUT, 0};
            return ::poll(&p, 1, 0) == 0 || writer.done();
        },
        10000, 1);
    const std::vector<uint8_t> expected = writer.stream();
    const std::vector<uint8_t> got = writer.readSlowly(peer, expected.size());
    storm.stop();
    writer.join();
    EXPECT_TRUE(filled) << "the client never ran out of room";
    EXPECT_GT(storm.taken(), 0u);
    EXPECT_EQ(writer.firstFailed(), -1) << "a send failed after " << storm.taken() << " signals";
    EXPECT_EQ(client.socket(), socket) << "the connection was closed";
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the frames arrived changed";
    ::close(peer);
}

TEST_F(TcpClientSignalTest, ASendThatFindsNoRoomGivesUpAfterItsWaitAndKeepsTheConnection)
{
    // The client's wait for room, from the moment its socket is full.
    constexpr int kWaitMs = 3000;
    for (const bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "signals arrive" : "quiet");
        // A server that takes the connection, stays connected and never reads.
        TcpClientSignalServer server(4, 4096);
        TcpClinet client;
        ASSERT_EQ(client.sockerConnect(QStringLiteral("127.0.0.1"), server.port()), 1);
        int peer = server.accept();
        ASSERT_GE(peer, 0);
        const int socket = client.socket();
        const int sendBuffer = 4096;
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // Frames of 1 KiB, one after the other, until one is not taken: far
        // fewer than 4096 fill the two small buffers.
        const std::vector<uint8_t> frame(1024, 0xA5);
        std::atomic<int> taken{0}, result{-1}, lastSpentMs{-1};
        BoundedThread sender([&] {
            for (int i = 0; i < 4096; ++i) {
                const auto begin = std::chrono::steady_clock::now();
                const int r = client.sendData(frame.data(), int(frame.size()), socket);
                const auto spent = std::chrono::steady_clock::now() - begin;
                lastSpentMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
                result = r;
                if (r != 0)
                    return;
                ++taken;
            }
        });
        std::unique_ptr<SignalStorm> storm;
        if (signalled)
            storm.reset(new SignalStorm(::getpid(), sender.tid()));
        const testtime::Limit limit = testtime::window(testtime::scaledMs(10000) + kWaitMs);
        const bool ended = sender.endsWithin(limit);
        uint64_t caught = 0;
        if (storm) {
            storm->stop();
            caught = storm->taken();
        }
        // A send that never gives up is let go: the server goes, the
        // connection breaks and the wait ends with an error.
        if (!ended) {
            ::close(peer);
            peer = -1;
        }
        EXPECT_TRUE(sender.endsWithin(10000));
        ASSERT_TRUE(ended) << "the send still waited for room after " << taken.load() << " frames, "
                           << limit.describe();
        EXPECT_GT(taken.load(), 0) << "the first frame found no room";
        EXPECT_EQ(result.load(), 255);
        EXPECT_GE(lastSpentMs.load(), kWaitMs) << "the send gave up before its wait was over";
        if (storm) {
            EXPECT_GT(caught, 0u);
        }
        // The socket is kept, open, and still carries what it is given once
        // the server reads.
        EXPECT_EQ(client.socket(), socket) << "the connection was closed";
        EXPECT_NE(::fcntl(socket, F_GETFD), -1) << "the descriptor was closed";
        const size_t whole = size_t(taken.load()) * frame.size();
        const std::vector<uint8_t> got = SlowReader::read(
            peer, [whole](const std::vector<uint8_t> &in) { return in.size() >= whole; }, [] { return false; },
            10000);
        EXPECT_GE(got.size(), whole);
        EXPECT_EQ(client.sendData(frame.data(), int(frame.size()), socket), 0);
        ::close(peer);
    }
}

} // namespace
