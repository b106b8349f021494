// Bad input on the control links: wrong check bytes, short and over-long
// frames, frames split at every byte, interleaving clients, small datagrams.
// Each gets its answer or none, the right client gets each reply, and the
// program keeps serving.
#include "k48_suite.h"
#include "protocol_e2e_client.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace e2e;

namespace {

class ProtocolRobustnessE2E : public K48SuiteTest {
protected:
    void TearDown() override
    {
        // Still serving after whatever the test sent.
        TcpClient c(k48->port(5005));
        EXPECT_EQ(answer(c.transact(probe())), kProbeAnswer);
        EXPECT_TRUE(k48->running());
    }

    static Bytes probe() { return ram(0x61, 0x600000, 6); }
    static const Bytes kProbeAnswer;
};

const Bytes ProtocolRobustnessE2E::kProbeAnswer{0, 6, 3, 9, 9, 8, 8};

TEST_F(ProtocolRobustnessE2E, BadCheckByteGetsNoAnswer)
{
    TcpClient c(k48->port(5005));
    Bytes bad = probe();
    bad.push_back(uint8_t(xorOf(bad, bad.size()) ^ 0x01));
    c.send(wire(bad, false));
    EXPECT_TRUE(c.receiveFrames(1, testtime::window(400)).empty());
    UdpClient u;
    u.sendTo(k48->port(10005), wire(bad, false));
    Bytes d;
    EXPECT_FALSE(u.receive(d, testtime::window(400)));
}

TEST_F(ProtocolRobustnessE2E, FramesTooShortForTheirCommand)
{
    TcpClient c(k48->port(5005));
    // Nine bytes: no header to answer with.
    Bytes nine = request(0x61, {});
    nine.pop_back();
    c.send(wire(nine));
    EXPECT_TRUE(c.receiveFrames(1, testtime::window(400)).empty());
    // Header only: the read is refused with status 1.
    EXPECT_EQ(answer(c.transact(request(0x61, {}))), (Bytes{1, 0}));
    // Write whose data is shorter than its length field: refused.
    EXPECT_EQ(answer(c.transact(ram(0x60, 100, 50, {1, 2, 3}))), Bytes{1});
    // A register write without its value byte.
    EXPECT_EQ(answer(c.transact(request(0xA0, {20, 0xFF}))), Bytes{1});
}

TEST_F(ProtocolRobustnessE2E, OverlongFrameIsDroppedAndNextFrameAnswered)
{
    TcpClient c(k48->port(5005));
    Bytes big{0xA5};
    big.insert(big.end(), 200000, 0x11);
    big.push_back(0x5A);
    ASSERT_TRUE(c.send(big));
    EXPECT_EQ(answer(c.transact(probe())), kProbeAnswer);
}

TEST_F(ProtocolRobustnessE2E, FrameSplitAtEveryByteBoundary)
{
    TcpClient c(k48->port(5005));
    const Bytes w = wire(probe());
    for (size_t cut = 1; cut < w.size(); ++cut) {
        c.send(Bytes(w.begin(), w.begin() + cut));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        c.send(Bytes(w.begin() + cut, w.end()));
        const auto f = c.receiveFrames(1);
        ASSERT_EQ(f.size(), 1u) << "cut " << cut;
        EXPECT_EQ(answer(f[0]), kProbeAnswer) << "cut " << cut;
    }
    // And one byte at a time.
    for (uint8_t b : w) {
        c.send(Bytes{b});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto f = c.receiveFrames(1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(answer(f[0]), kProbeAnswer);
}

TEST_F(ProtocolRobustnessE2E, SeveralFramesInOneChunkAreAllAnswered)
{
    TcpClient c(k48->port(10002));
    Bytes chunk;
    for (uint16_t len : {1, 2, 3}) {
        const Bytes w = wire(ram(0x61, 0x600000, len));
        chunk.insert(chunk.end(), w.begin(), w.end());
    }
    c.send(chunk);
    const auto f = c.receiveFrames(3);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(answer(f[0]), (Bytes{0, 6}));
    EXPECT_EQ(answer(f[1]), (Bytes{0, 6, 3}));
    EXPECT_EQ(answer(f[2]), (Bytes{0, 6, 3, 9}));
}

TEST_F(ProtocolRobustnessE2E, TwoClientsInterleavingByteByByteGetTheirOwnReplies)
{
    for (int port : {k48->port(5005), k48->port(10002)}) {
        TcpClient a(port), b(port);
        const Bytes wa = wire(ram(0x61, 0x600000, 4));
        const Bytes wb = wire(ram(0x61, 0x600440, 3));
        for (size_t i = 0; i < std::max(wa.size(), wb.size()); ++i) {
            if (i < wa.size())
                a.send(Bytes{wa[i]});
            if (i < wb.size())
                b.send(Bytes{wb[i]});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto fa = a.receiveFrames(1), fb = b.receiveFrames(1);
        ASSERT_EQ(fa.size(), 1u) << port;
        ASSERT_EQ(fb.size(), 1u) << port;
        EXPECT_EQ(answer(fa[0]), (Bytes{0, 6, 3, 9, 9})) << port;
        EXPECT_EQ(answer(fb[0]), (Bytes{0, 0x52, 0x76, 0x19})) << port;
        // Neither got anything else.
        EXPECT_TRUE(a.receiveFrames(1, testtime::window(200)).empty());
        EXPECT_TRUE(b.receiveFrames(1, testtime::window(200)).empty());
    }
}

TEST_F(ProtocolRobustnessE2E, SmallDatagramsAreIgnoredAndSplitFramesCollected)
{
    UdpClient u;
    // The first nine bytes of a frame in a datagram of their own are
    // dropped, so the rest opens no frame and nothing is answered.
    const Bytes w9 = wire(probe());
    Bytes d;
    for (int port : {k48->port(5008), k48->port(10005)}) {
        u.sendTo(port, Bytes(w9.begin(), w9.begin() + 9));
        u.sendTo(port, Bytes(w9.begin() + 9, w9.end()));
        EXPECT_FALSE(u.receive(d, testtime::window(300))) << port;
    }
    // A frame in two datagrams of more than nine bytes each.
    const Bytes w = wire(probe());
    ASSERT_GE(w.size(), 20u);
    u.sendTo(k48->port(10005), Bytes(w.begin(), w.begin() + 10));
    u.sendTo(k48->port(10005), Bytes(w.begin() + 10, w.end()));
    ASSERT_TRUE(u.receive(d, 3000));
    const auto f = frames(d);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(answer(f[0]), kProbeAnswer);
}

TEST_F(ProtocolRobustnessE2E, ManyClientsConnectingAndLeaving)
{
    for (int i = 0; i < 100; ++i) {
        TcpClient c(k48->port(5005));
        ASSERT_TRUE(c.ok());
        if (i % 10 == 0)
            EXPECT_EQ(answer(c.transact(probe())), kProbeAnswer);
        else
            c.send(Bytes{0xA5, 0x00, 0x01}); // a partial frame, then gone
    }
}

// CPU time (user + system, clock ticks) of the program's threads whose name
// is one of the link threads'.
long long linkThreadTicks(pid_t pid)
{
    static const std::set<std::string> names{"acceptThread", "accept_10002", "udpaccept_5008", "udp_10005",
                                             "udp_13769"};
    long long total = 0;
    int found = 0;
    QDir task(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : task.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        if (!names.count(comm.readAll().trimmed().toStdString()))
            continue;
        QFile stat(task.filePath(tid + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12) {
            total += f[11].toLongLong() + f[12].toLongLong();
            ++found;
        }
    }
    return found == 5 ? total : -1;
}

TEST_F(ProtocolRobustnessE2E, IdleLinkThreadsWaitWithoutSpinning)
{
    // Each link thread names itself once it runs; give them time to do so.
    long long before = -1;
    waitUntil(
        [&] {
            before = linkThreadTicks(k48->pid());
            return before >= 0;
        },
        5000, 100);
    ASSERT_GE(before, 0) << "the five link threads were not found";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long used = linkThreadTicks(k48->pid()) - before;
    // 10 ms clock ticks: a spinning thread would use about 200 in 2 s.
    EXPECT_LE(used, 2) << "link threads used " << used << " ticks while idle";
}

} // namespace
