// How the running program's control links keep serving every host: a frame
// passed through to the receiving cards never stalls the other hosts of its
// link (TCP, UDP and RS-485), an answer the cards give after the host moved
// on is dropped rather than handed to a later request, two hosts of one port
// each get their own cards' answer, idle TCP clients cannot lock a control
// port and connections that come and go without a word never push out a host
// that talks (nor one whose first request is still unread), TCP hosts that
// do not read their answers hold no other host and cost the program a
// bounded amount of memory while one that takes them slowly but steadily
// gets them all, and empty flash requests at the first address are refused.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "pty_pair.h"
#include "wait_until.h"

#include <QDir>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

// Cards on FPGA 0 ports 0 (4 cards) and 3 (2 cards, answering 400 ms late)
// and on FPGA 1 port 1; FPGA 0 port 1 has none.
const char *kBoard = "{\"cards\": [[4, 0, 0, 2], [0, 3]], \"faults\": {\"fpga0_port3_delay\": 400}}\n";
constexpr int kLateMs = 400;

// A card on FPGA 0 port 1, where none is cabled: nothing ever answers.
Bytes absentCard(uint8_t tag, uint16_t card = 1) { return cardFrame(uint16_t(0x1000 | card), 1, 2, tag); }
// Cards 0 and 1 of FPGA 0 port 3 (answering late) and card 1 of port 0.
Bytes lateCard(uint8_t tag, uint16_t card = 0) { return cardFrame(uint16_t(0x3000 | card), 1, 4, tag); }

const uint8_t kFixed[6] = {0x06, 0x03, 0x09, 0x09, 0x08, 0x08};
Bytes fixedAnswer(uint32_t offset) { return Bytes{0, kFixed[offset]}; }

// True when the peer closed `fd` within the limit (end of stream, or reset).
bool closedByPeer(int fd, testtime::Limit limit)
{
    const auto end = limit.deadline();
    for (;;) {
        const int left = testtime::left(end).ms();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            continue;
        uint8_t buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return true;
    }
}

// A connection to `port` that offers a receive window of 4 KiB and, having
// sent `bytes`, never reads; -1 when it could not be made.
int notReadingClient(int port, const Bytes &bytes)
{
    const int fd = Loopback::connectTcp(port, false, 4096);
    if (fd >= 0)
        Loopback::sendAll(fd, bytes.data(), bytes.size());
    return fd;
}

// `count` reads of 65535 bytes from the start of the controller's map, as one burst.
Bytes largeReads(int count)
{
    Bytes burst;
    for (int i = 0; i < count; ++i) {
        const Bytes w = wire(ram(0x61, 0, 65535));
        burst.insert(burst.end(), w.begin(), w.end());
    }
    return burst;
}

// How many of the connections `fds` the program has closed once all of
// them were or the limit passed (one limit for all), without reading from
// them (that would make room for the answers it holds back): a byte outside
// any frame, sent on each open one every 100 ms, meets a reset once the
// program's end is closed.
size_t closedByProgram(const std::vector<int> &fds, testtime::Limit limit)
{
    const auto end = limit.deadline();
    std::vector<pollfd> open;
    for (int fd : fds)
        open.push_back({fd, 0, 0});
    for (;;) {
        const uint8_t stray = 0;
        for (pollfd &p : open)
            if (::send(p.fd, &stray, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
                p.fd = -1;
        open.erase(std::remove_if(open.begin(), open.end(), [](const pollfd &p) { return p.fd < 0; }), open.end());
        if (!open.empty() && ::poll(open.data(), nfds_t(open.size()), 100) > 0)
            open.erase(std::remove_if(open.begin(), open.end(),
                                      [](const pollfd &p) { return (p.revents & (POLLERR | POLLHUP)) != 0; }),
                       open.end());
        if (open.empty() || Clock::now() >= end)
            return fds.size() - open.size();
    }
}

// Adds the answers of the frames that `n` more bytes of a stream complete
// to `answers`; the bytes of a frame not yet ended stay in `pending`.
void takeAnswers(Bytes &pending, const uint8_t *bytes, size_t n, std::vector<Bytes> &answers)
{
    pending.insert(pending.end(), bytes, bytes + n);
    const auto lastEnd = std::find(pending.rbegin(), pending.rend(), 0x5A);
    if (lastEnd == pending.rend())
        return;
    // The stream up to its last end byte holds only ended frames; the rest
    // waits for more bytes.
    Bytes rest(lastEnd.base(), pending.end());
    pending.resize(pending.size() - rest.size());
    for (Bytes &f : frames(pending))
        answers.push_back(answer(f));
    pending.swap(rest);
}

// A line of the program's /proc status in kB ("VmHWM", "VmRSS"); -1 when missing.
long programMemoryKiB(pid_t pid, const std::string &field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// One host of a link under test: what it sends and what reaches it back.
struct LinkHost {
    std::function<void(const Bytes &)> send;
    // Frames that reached the host within the limit once `count` of them came.
    std::function<std::vector<Bytes>(size_t count, testtime::Limit limit)> receive;
};

class LinkServiceE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pty = new PtyPair;
        k48 = new K48Process;
        ASSERT_TRUE(pty->ok());
        ASSERT_TRUE(k48->writeFile("/sim/board.json", kBoard));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(k48->file("/dev"))));
        ASSERT_TRUE(pty->linkAs(k48->file("/dev/ttyS2")));
        ASSERT_TRUE(k48->startAndWaitRunning()) << k48->output();
        // Both FPGAs are up and lit: their ports take packets.
        ASSERT_TRUE(k48->waitForState({{"mcu_fpga0.lighton", "18"}, {"mcu_fpga1.lighton", "18"}}, 60000))
            << k48->output();
    }
    static void TearDownTestSuite()
    {
        delete k48;
        delete pty;
        k48 = nullptr;
        pty = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(k48 && k48->running()) << (k48 ? k48->output() : std::string()); }

    // Waits until one of `frames` (without check byte) is the last packet
    // FPGA 0's port `port` took: the program has passed it through.
    static bool passedThrough(int port, const std::vector<Bytes> &frames)
    {
        const auto end = testtime::deadline(10000);
        while (Clock::now() < end) {
            const std::string last = k48->stateValue("cards.fpga0.port" + std::to_string(port) + ".last");
            for (const Bytes &f : frames)
                if (last == hex(withCheck(f)))
                    return true;
        }
        return false;
    }

    // Hosts on the three links that pass frames through.
    struct Link {
        const char *name;
        std::function<LinkHost()> host;
    };
    static std::vector<Link> links()
    {
        return {
            {"TCP", [] {
                 auto c = std::make_shared<TcpClient>(k48->port(5005));
                 return LinkHost{[c](const Bytes &b) { c->send(b); },
                             [c](size_t n, testtime::Limit limit) { return c->receiveFrames(n, limit); }};
             }},
            {"UDP", [] {
                 auto c = std::make_shared<UdpClient>();
                 return LinkHost{[c](const Bytes &b) { c->sendTo(k48->port(5008), b); },
                             [c](size_t n, testtime::Limit limit) {
                                 std::vector<Bytes> got;
                                 const auto end = limit.deadline();
                                 Bytes d;
                                 while (got.size() < n) {
                                     if (!c->receive(d, limit.rest(end)))
                                         break;
                                     for (Bytes &f : frames(d))
                                         got.push_back(std::move(f));
                                 }
                                 return got;
                             }};
             }},
            // The serial line is one bus: every host on it is this one.
            {"RS-485", [] {
                 return LinkHost{[](const Bytes &b) { pty->write(b); },
                             [](size_t n, testtime::Limit limit) {
                                 std::vector<Bytes> got;
                                 pty->readUntil([&](const Bytes &s) { return (got = frames(s)).size() >= n; }, limit);
                                 return got;
                             }};
             }},
        };
    }

    static inline PtyPair *pty = nullptr;
    static inline K48Process *k48 = nullptr;
};

TEST_F(LinkServiceE2E, AFrameToAnAbsentCardDoesNotDelayTheNextHost)
{
    uint16_t card = 0;
    for (const Link &link : links()) {
        SCOPED_TRACE(link.name);
        ++card;
        uint8_t tag = 1;
        const LinkHost asker = link.host(), other = link.host();
        // One frame, then a burst of 100, that no card answers.
        for (int burst : {1, 100}) {
            SCOPED_TRACE(burst);
            Bytes sent;
            std::vector<Bytes> plain;
            for (int i = 0; i < burst; ++i) {
                plain.push_back(absentCard(tag++, card));
                const Bytes w = wire(plain.back());
                sent.insert(sent.end(), w.begin(), w.end());
            }
            asker.send(sent);
            // Once a frame of it is out, the cards owe the link an answer.
            ASSERT_TRUE(passedThrough(1, plain));
            // Counted in the program's ticks: the cards' wait is 100 of them.
            const long long t0 = k48->ticks();
            other.send(wire(fixedRead(burst == 1 ? 0 : 5)));
            const std::vector<Bytes> got = other.receive(1, 5000);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(answer(got[0]), fixedAnswer(burst == 1 ? 0 : 5));
            EXPECT_LT(k48->ticks() - t0, 50) << "the other host waited for the cards";
            // Nothing else comes back for the frames nobody answered.
            EXPECT_TRUE(other.receive(1, testtime::window(300)).empty());
        }
        EXPECT_TRUE(asker.receive(1, testtime::window(300)).empty());
    }
}

TEST_F(LinkServiceE2E, ACardFrameAndAHundredRequestsInOneSendAreAllAnswered)
{
    for (const Link &link : links()) {
        SCOPED_TRACE(link.name);
        const LinkHost host = link.host();
        Bytes burst = wire(absentCard(200));
        for (uint32_t i = 0; i < 100; ++i) {
            const Bytes w = wire(fixedRead(i % 6));
            burst.insert(burst.end(), w.begin(), w.end());
        }
        host.send(burst);
        const std::vector<Bytes> got = host.receive(100, 20000);
        ASSERT_EQ(got.size(), 100u);
        for (uint32_t i = 0; i < 100; ++i)
            EXPECT_EQ(answer(got[i]), fixedAnswer(i % 6)) << "request " << i;
        EXPECT_TRUE(host.receive(1, testtime::window(300)).empty());
    }
}

TEST_F(LinkServiceE2E, ALateCardAnswerIsDroppedNeverGivenToALaterRequest)
{
    for (const Link &link : links()) {
        SCOPED_TRACE(link.name);
        const LinkHost host = link.host();
        // The cards take their time; the host asks the controller meanwhile
        // and is answered first (no waiting for the cards), and the cards'
        // answer never arrives.
        Bytes both = wire(lateCard(31));
        const Bytes local = wire(fixedRead(2));
        both.insert(both.end(), local.begin(), local.end());
        host.send(both);
        std::vector<Bytes> got = host.receive(1, 5000);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(answer(got[0]), fixedAnswer(2)) << hex(got[0]);
        EXPECT_TRUE(host.receive(1, testtime::window(3 * kLateMs)).empty()) << "the late answer reached the host";

        // Two frames to the slow port in a row: only the second is answered,
        // with its own answer (its tag, from card 1), not the first one's.
        Bytes two = wire(lateCard(32, 0));
        const Bytes second = wire(lateCard(33, 1));
        two.insert(two.end(), second.begin(), second.end());
        host.send(two);
        got = host.receive(1, 5000);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_GE(got[0].size(), 11u);
        EXPECT_EQ(got[0][8], 33) << hex(got[0]);
        EXPECT_EQ(le16(got[0], 2), 0x0001) << hex(got[0]);
        EXPECT_TRUE(host.receive(1, testtime::window(3 * kLateMs)).empty());
    }
}

TEST_F(LinkServiceE2E, TwoHostsOnOnePortEachGetTheirOwnCardAnswer)
{
    // The first host's cards answer late; the second host's frame for the
    // cards waits its turn instead of ending the first one's wait, and each
    // host gets the answer to its own frame.
    for (const Link &link : links()) {
        if (std::string(link.name) == "RS-485")
            continue; // one bus, one host
        SCOPED_TRACE(link.name);
        const LinkHost slow = link.host(), fast = link.host();
        const Bytes late = lateCard(41, 0);
        slow.send(wire(late));
        ASSERT_TRUE(passedThrough(3, {late}));
        fast.send(wire(cardFrame(0x0001, 1, 1, 42)));
        std::vector<Bytes> got = slow.receive(1, 5000);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_GE(got[0].size(), 11u);
        EXPECT_EQ(got[0][8], 41) << hex(got[0]);
        EXPECT_EQ(le16(got[0], 2), 0x0000) << hex(got[0]);
        got = fast.receive(1, 5000);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_GE(got[0].size(), 11u);
        EXPECT_EQ(got[0][8], 42) << hex(got[0]);
        EXPECT_EQ(le16(got[0], 2), 0x0001) << hex(got[0]);
        EXPECT_TRUE(slow.receive(1, testtime::window(300)).empty());
        EXPECT_TRUE(fast.receive(1, testtime::window(100)).empty());
    }
}

TEST_F(LinkServiceE2E, IdleTcpClientsDoNotLockAControlPort)
{
    for (int port : {5005, 10002}) {
        SCOPED_TRACE(port);
        // One client that talks, then 63 that never do: the port is full.
        TcpClient talker(k48->port(port));
        ASSERT_TRUE(talker.ok());
        ASSERT_EQ(answer(talker.transact(fixedRead(0))), fixedAnswer(0));
        std::vector<int> idle;
        for (int i = 0; i < 63; ++i) {
            idle.push_back(Loopback::connectTcp(k48->port(port)));
            ASSERT_GE(idle.back(), 0);
        }
        ASSERT_EQ(answer(talker.transact(fixedRead(1))), fixedAnswer(1));
        // A newcomer is served; the client silent longest made room for it.
        TcpClient newcomer(k48->port(port));
        ASSERT_TRUE(newcomer.ok());
        EXPECT_EQ(answer(newcomer.transact(fixedRead(3))), fixedAnswer(3));
        EXPECT_TRUE(closedByPeer(idle.front(), 5000));
        EXPECT_EQ(answer(talker.transact(fixedRead(4))), fixedAnswer(4));
        // Room again for the next one, at the cost of the next silent client.
        TcpClient another(k48->port(port));
        EXPECT_EQ(answer(another.transact(fixedRead(5))), fixedAnswer(5));
        EXPECT_TRUE(closedByPeer(idle[1], 5000));
        for (int fd : idle)
            ::close(fd);
    }
}

TEST_F(LinkServiceE2E, AHostAnsweredOnceKeepsItsConnectionWhenSixtyFourSilentOnesArrive)
{
    for (int port : {5005, 10002}) {
        SCOPED_TRACE(port);
        TcpClient host(k48->port(port));
        ASSERT_TRUE(host.ok());
        ASSERT_EQ(answer(host.transact(fixedRead(0))), fixedAnswer(0));
        // 64 connections that never send a byte: with the host, one too many.
        std::vector<int> silent;
        for (int i = 0; i < 64; ++i) {
            silent.push_back(Loopback::connectTcp(k48->port(port)));
            ASSERT_GE(silent.back(), 0);
        }
        // The first of them made room for the last; the host is still served
        // on its connection.
        EXPECT_TRUE(closedByPeer(silent.front(), 5000));
        EXPECT_EQ(answer(host.transact(fixedRead(1))), fixedAnswer(1));
        for (int fd : silent)
            ::close(fd);
    }
}

TEST_F(LinkServiceE2E, HostsAskingSteadilyLoseNoRequestWhileConnectionsComeAndGo)
{
    // 8 hosts ask every 100 ms, 40 times each, while 200 threads connect,
    // stay a moment without a word, and leave, again and again: far more
    // connections at once than the port keeps. The churn runs before the
    // hosts start and until they are done, however long the threads take to
    // start on a busy machine.
    constexpr int kHosts = 8, kChurners = 200, kAsks = 40;
    std::atomic<bool> churning{true};
    std::atomic<int> churned{0};
    std::vector<std::thread> churners;
    for (int i = 0; i < kChurners; ++i) {
        churners.emplace_back([&, i] {
            while (churning) {
                const int fd = Loopback::connectTcp(k48->port(5005));
                if (fd >= 0) {
                    ++churned;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10 + i % 40));
                    ::close(fd);
                }
            }
        });
    }
    const bool churnRuns = waitUntil([&] { return churned.load() > kChurners; }, 30000);
    const int churnedBefore = churned.load();
    std::atomic<int> asked{0}, unanswered{0};
    std::vector<std::thread> hosts;
    if (churnRuns) {
        for (int h = 0; h < kHosts; ++h) {
            hosts.emplace_back([&, h] {
                TcpClient host(k48->port(5005));
                if (!host.ok()) {
                    ++unanswered;
                    return;
                }
                for (uint32_t k = 0; k < kAsks; ++k) {
                    const uint32_t offset = (h + k) % 6;
                    ++asked;
                    // A connection the program closed answers nothing.
                    if (answer(host.transact(fixedRead(offset))) != fixedAnswer(offset))
                        ++unanswered;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        }
    }
    for (std::thread &t : hosts)
        t.join();
    const int churnedWhileAsked = churned.load() - churnedBefore;
    churning = false;
    for (std::thread &t : churners)
        t.join();
    ASSERT_TRUE(churnRuns) << "the connecting threads made " << churned.load() << " connections";
    EXPECT_GT(churnedWhileAsked, kChurners);
    EXPECT_EQ(asked.load(), kHosts * kAsks);
    EXPECT_EQ(unanswered.load(), 0) << "of " << asked.load() << " requests";
}

TEST_F(LinkServiceE2E, AHostThatConnectsAndAsksAtOnceIsAnsweredWhenASilentConnectionFollowsAtTheCap)
{
    for (int port : {5005, 10002}) {
        SCOPED_TRACE(port);
        // 63 hosts that have spoken (and speak again before any of them has
        // been silent for long): one more fills the port.
        std::vector<std::unique_ptr<TcpClient>> hosts;
        for (int i = 0; i < 63; ++i) {
            hosts.push_back(std::make_unique<TcpClient>(k48->port(port)));
            ASSERT_EQ(answer(hosts.back()->transact(fixedRead(i % 6))), fixedAnswer(i % 6)) << "host " << i;
        }
        auto spoke = Clock::now();
        int answered = 0;
        for (int round = 0; round < 20; ++round) {
            if (Clock::now() - spoke > std::chrono::seconds(4)) {
                for (auto &h : hosts)
                    ASSERT_EQ(answer(h->transact(fixedRead(1))), fixedAnswer(1));
                spoke = Clock::now();
            }
            // The 64th connects and sends its read in the same instant, and a
            // connection that never speaks follows at once.
            const uint32_t offset = uint32_t(round % 6);
            {
                TcpClient asker(k48->port(port));
                ASSERT_TRUE(asker.ok());
                asker.send(wire(fixedRead(offset)));
                const int quiet = Loopback::connectTcp(k48->port(port));
                const std::vector<Bytes> got = asker.receiveFrames(1, 10000);
                if (got.size() == 1 && answer(got[0]) == fixedAnswer(offset))
                    ++answered;
                if (quiet >= 0)
                    ::close(quiet);
            }
            // Both are gone for the program once a host that was there
            // before is answered: their ends came first.
            ASSERT_EQ(answer(hosts[size_t(round)]->transact(fixedRead(2))), fixedAnswer(2));
        }
        EXPECT_EQ(answered, 20);
    }
}

TEST_F(LinkServiceE2E, TenHostsThatNeverReadTheirLargeAnswersHoldNoOtherHost)
{
    TcpClient host(k48->port(5005));
    ASSERT_EQ(answer(host.transact(fixedRead(0))), fixedAnswer(0));
    // Ten hosts each ask for 100 reads of 64 KiB and read none of them.
    std::vector<int> stuck;
    for (int i = 0; i < 10; ++i) {
        stuck.push_back(notReadingClient(k48->port(5005), largeReads(100)));
        ASSERT_GE(stuck.back(), 0);
    }
    // The other host's reads are answered promptly, again and again, while
    // those answers wait.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(answer(host.transact(fixedRead(i % 6), 500)), fixedAnswer(i % 6)) << "read " << i;
    // A host that does not take its answers is let go.
    EXPECT_EQ(closedByProgram(stuck, 3000 + 10000), stuck.size());
    for (int fd : stuck)
        ::close(fd);
    EXPECT_EQ(answer(host.transact(fixedRead(5))), fixedAnswer(5));
}

TEST_F(LinkServiceE2E, AHostThatPipelinesTwoThousandReadsGetsEveryAnswerInOrder)
{
    const int fd = Loopback::connectTcp(k48->port(5005), true);
    ASSERT_GE(fd, 0);
    // Read i takes 16000 + i bytes of the parameter block and the user-mode
    // slots behind it: each answer's length tells which read it belongs to.
    Bytes burst;
    for (int i = 0; i < 2000; ++i) {
        const Bytes w = wire(ram(0x61, 0, uint16_t(16000 + i)));
        burst.insert(burst.end(), w.begin(), w.end());
    }
    std::thread sender([&] { ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL); });
    // The answers (32 MiB) are taken as they come, each frame split off at
    // its end byte.
    std::vector<Bytes> got;
    Bytes pending;
    const auto end = testtime::deadline(120000);
    while (got.size() < 2000) {
        pollfd p{fd, POLLIN, 0};
        const int left = testtime::left(end).ms();
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            break;
        uint8_t buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        takeAnswers(pending, buf, size_t(n), got);
    }
    sender.join();
    ::close(fd);
    ASSERT_EQ(got.size(), 2000u) << "the connection ended or the answers stopped";
    const Bytes &longest = got.back();
    ASSERT_EQ(longest.size(), 1u + 16000 + 1999);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), 1 + 16000 + i) << "answer " << i;
        // Each answer is the start of the longest one (nothing changes the map meanwhile).
        ASSERT_TRUE(std::equal(got[i].begin(), got[i].end(), longest.begin())) << "answer " << i;
    }
}

TEST_F(LinkServiceE2E, AHostThatTakesItsAnswersSlowlyButSteadilyGetsThemAllAndIsNeverClosed)
{
    // Read i takes the 4096 bytes from address i: each answer is its own
    // slice of what one read of the whole range gives.
    constexpr int kReads = 2000;
    constexpr uint16_t kLength = 4096;
    TcpClient reference(k48->port(5005));
    const Bytes whole = answer(reference.transact(ram(0x61, 0, uint16_t(kLength + kReads))));
    ASSERT_EQ(whole.size(), 1u + kLength + kReads);
    ASSERT_EQ(whole[0], 0);
    const int fd = Loopback::connectTcp(k48->port(5005), true);
    ASSERT_GE(fd, 0);
    Bytes burst;
    for (int i = 0; i < kReads; ++i) {
        const Bytes w = wire(ram(0x61, uint32_t(i), kLength));
        burst.insert(burst.end(), w.begin(), w.end());
    }
    std::thread sender([&] { Loopback::sendAll(fd, burst.data(), burst.size()); });
    // The host takes at most 4 KiB every 10 ms (400 KiB/s): the program's
    // end of the connection keeps a large backlog that falls only slowly,
    // for the 20 s that the 8 MB of answers take.
    std::vector<Bytes> got;
    Bytes pending;
    bool ended = false;
    const auto start = Clock::now();
    const auto end = testtime::deadline(60000);
    for (auto next = start; got.size() < size_t(kReads) && Clock::now() < end;) {
        next = std::max(next + std::chrono::milliseconds(10), Clock::now());
        std::this_thread::sleep_until(next);
        uint8_t buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            ended = true;
            break;
        }
        if (n > 0)
            takeAnswers(pending, buf, size_t(n), got);
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("slow reader: %zu answers of %d in %.1f s%s\n", got.size(), kReads, took,
                ended ? ", then the connection ended" : "");
    sender.join();
    ::close(fd);
    EXPECT_FALSE(ended) << "the program closed the connection after " << got.size() << " answers";
    ASSERT_EQ(got.size(), size_t(kReads));
    for (size_t i = 0; i < got.size(); ++i) {
        Bytes want{0};
        want.insert(want.end(), whole.begin() + 1 + long(i), whole.begin() + 1 + long(i) + kLength);
        ASSERT_EQ(got[i], want) << "answer " << i;
    }
}

TEST(LinkServiceMemoryE2E, SixtyFourHostsThatNeverReadTheirAnswersKeepTheProgramsMemoryBounded)
{
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    // The reference: what the program holds before the load (its peak is
    // reset to that where the kernel allows it).
    {
        std::ofstream reset("/proc/" + std::to_string(k48.pid()) + "/clear_refs");
        reset << "5\n";
    }
    const long before = programMemoryKiB(k48.pid(), "VmHWM");
    ASSERT_GT(before, 0);
    // 64 hosts each ask for 100 reads of 64 KiB (6.4 MiB of answers, 400 MiB
    // in all) and read none of them.
    std::vector<int> stuck;
    for (int i = 0; i < 64; ++i) {
        stuck.push_back(notReadingClient(k48.port(5005), largeReads(100)));
        ASSERT_GE(stuck.back(), 0);
    }
    const auto waited = Clock::now();
    EXPECT_EQ(closedByProgram(stuck, 3000 + 20000), stuck.size())
        << "hosts closed when the wait ended after "
        << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - waited).count() << " s";
    const long peak = programMemoryKiB(k48.pid(), "VmHWM");
    std::printf("program memory: %ld kB before the load, peak %ld kB\n", before, peak);
    for (int fd : stuck)
        ::close(fd);
    // What waits for each host is bounded by about 1 MiB; 3 MiB a host
    // leaves room for the allocator (and a sanitizer's own bookkeeping).
    const long boundKiB = 64 * 3 * 1024;
    EXPECT_LT(peak - before, boundKiB) << "peak " << peak << " kB, " << before << " kB before the load";
    TcpClient host(k48.port(5005));
    EXPECT_EQ(answer(host.transact(fixedRead(4))), fixedAnswer(4));
}

TEST(LinkServiceStartE2E, AFrameToAnAbsentCardRightAfterTheStartDoesNotDelayAnotherHost)
{
    // A program started a moment ago, its FPGAs still coming up.
    K48Process k48;
    ASSERT_TRUE(k48.writeFile("/sim/board.json", kBoard));
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    TcpClient asker(k48.port(5005)), other(k48.port(5005));
    ASSERT_TRUE(asker.ok());
    ASSERT_TRUE(other.ok());
    ASSERT_EQ(answer(other.transact(fixedRead(0))), fixedAnswer(0));
    // One frame to a card that is not there, taken before the other host's
    // request; that request is answered as promptly as without it. Counted
    // in the program's ticks, which a busy machine slows with the program.
    ASSERT_TRUE(asker.send(wire(absentCard(1))));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long long t0 = k48.ticks();
    ASSERT_GE(t0, 0);
    ASSERT_EQ(answer(other.transact(fixedRead(3))), fixedAnswer(3));
    EXPECT_LT(k48.ticks() - t0, 50) << "the other host waited for the cards";
}

TEST_F(LinkServiceE2E, EmptyFlashRequestsAtTheFirstAddressAreRefused)
{
    TcpClient c(k48->port(5005));
    const auto flash = [](uint8_t cmd, uint32_t address, uint16_t len) {
        Bytes p;
        le(p, address, 4);
        le(p, len, 2);
        le(p, 0, 2);
        return request(cmd, p);
    };
    const struct {
        const char *name;
        uint8_t cmd;
        uint32_t address;
        Bytes answer;
    } cases[] = {
        // Nothing at address 0 of FPGA 0's flash, the scaler's and the input chip's.
        {"program FPGA 0", 0x71, 0x01000000, {1}},
        {"program scaler", 0x71, 0x04000000, {1}},
        {"program input chip", 0x71, 0x08000000, {1}},
        {"read FPGA 0", 0x72, 0x01000000, {1}},
        {"read scaler", 0x72, 0x04000000, {1}},
        {"read input chip", 0x72, 0x08000000, {1}},
        // One address further the range lies inside the flash.
        {"read input chip at 1", 0x72, 0x08000001, {0}},
        {"program input chip at 1", 0x71, 0x08000001, {0}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(answer(c.transact(flash(k.cmd, k.address, 0))), k.answer);
    }
}

} // namespace
