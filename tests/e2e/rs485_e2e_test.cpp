// The RS-485 link of the running program over a pseudo-terminal at
// <root>/dev/ttyS2: frames split over writes and several in one write, frames
// that get no answer, the frame size bound, the host activity that holds the
// periodic card-side checks off, and the link served beside TCP. Without a
// port the rest of the program runs.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "pty_pair.h"
#include "signal_storm.h"
#include "slow_reader.h"

#include <QDir>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

const Bytes kFixedAnswer{0, 0x06, 0x03, 0x09, 0x09, 0x08, 0x08};

// The read padded with zeros (the command ignores them) to a wire length of
// exactly `wireLength` bytes.
Bytes paddedWire(size_t wireLength)
{
    for (uint8_t tweak = 0; tweak < 8; ++tweak) {
        Bytes plain = fixedRead(0, 6);
        const size_t base = wire(plain).size();
        plain.resize(plain.size() + (wireLength - base), 0);
        plain.back() = tweak;
        const Bytes w = wire(plain);
        if (w.size() == wireLength)
            return w;
    }
    return {};
}

class Rs485E2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pty = new PtyPair;
        k48 = new K48Process;
        ASSERT_TRUE(pty->ok());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(k48->file("/dev"))));
        ASSERT_TRUE(pty->linkAs(k48->file("/dev/ttyS2")));
        ASSERT_TRUE(k48->startAndWaitRunning()) << k48->output();
    }
    static void TearDownTestSuite()
    {
        delete k48;
        delete pty;
        k48 = nullptr;
        pty = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(k48 && k48->running()) << (k48 ? k48->output() : std::string()); }

    // Writes each chunk, then a marker request; the answers before the marker's.
    static std::vector<Bytes> exchange(const std::vector<Bytes> &chunks)
    {
        // A late answer to an earlier request is not one of these.
        pty->readAvailable();
        for (const Bytes &c : chunks)
            EXPECT_TRUE(pty->write(c));
        const Bytes marker = fixedRead(2, 1), markerAnswer{0, 0x09};
        EXPECT_TRUE(pty->write(wire(marker)));
        std::vector<Bytes> got;
        pty->readUntil(
            [&](const Bytes &s) {
                got = frames(s);
                return !got.empty() && answer(got.back()) == markerAnswer;
            },
            10000);
        EXPECT_TRUE(!got.empty() && answer(got.back()) == markerAnswer) << "the marker was not answered";
        if (!got.empty())
            got.pop_back();
        return got;
    }

    static long long stateNumber(const std::string &key)
    {
        const std::string v = k48->stateValue(key);
        return v.empty() || v == K48Process::kNoStateDump ? -1 : std::stoll(v);
    }

    static inline PtyPair *pty = nullptr;
    static inline K48Process *k48 = nullptr;
};

TEST_F(Rs485E2E, FramesAreCollectedAndEachIsAnsweredOnce)
{
    const Bytes one = wire(fixedRead(0, 6));
    Bytes bad = one;
    bad[bad.size() - 2] ^= 0x01;
    Bytes two = one;
    two.insert(two.end(), one.begin(), one.end());
    const struct {
        const char *name;
        std::vector<Bytes> chunks;
        size_t answers;
    } cases[] = {
        {"over three writes", {Bytes(one.begin(), one.begin() + 4), Bytes(one.begin() + 4, one.begin() + 11),
                               Bytes(one.begin() + 11, one.end())}, 1},
        {"two in one write", {two}, 2},
        {"unknown command", {wire(request(0x65, {1, 2}))}, 0},
        {"bad check byte", {bad}, 0},
        {"stray end byte", {Bytes{0x5A, 0x33, 0x5A}}, 0},
        {"65556-byte frame", {paddedWire(65556)}, 0},
        {"65555-byte frame", {paddedWire(65555)}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Bytes> got = exchange(c.chunks);
        ASSERT_EQ(got.size(), c.answers);
        for (const Bytes &reply : got) {
            EXPECT_EQ(answer(reply), kFixedAnswer);
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), (Bytes{0x10, 0xF0, 0x00, 0xF1}));
        }
    }
}

TEST_F(Rs485E2E, ServedTogetherWithTcp)
{
    constexpr int kRounds = 40;
    std::atomic<int> serialOk{0}, tcpOk{0};
    std::thread serial([&] {
        for (int i = 0; i < kRounds; ++i) {
            const uint32_t offset = uint32_t(i % 6);
            EXPECT_TRUE(pty->write(wire(fixedRead(offset, 1))));
            const Bytes want{0, kFixedAnswer[1 + offset]};
            std::vector<Bytes> got;
            pty->readUntil([&](const Bytes &s) { return !(got = frames(s)).empty(); }, 5000);
            if (got.size() == 1 && answer(got[0]) == want)
                ++serialOk;
        }
    });
    std::thread tcp([&] {
        TcpClient c(k48->port(5005));
        for (int i = 0; i < kRounds; ++i) {
            const uint32_t offset = uint32_t(5 - i % 6);
            if (answer(c.transact(fixedRead(offset, 1))) == Bytes{0, kFixedAnswer[1 + offset]})
                ++tcpOk;
        }
    });
    serial.join();
    tcp.join();
    EXPECT_EQ(serialOk.load(), kRounds);
    EXPECT_EQ(tcpOk.load(), kRounds);
}

TEST_F(Rs485E2E, HostFramesHoldTheCardSideChecksOffUntil80TicksAfterTheLast)
{
    // The FPGAs run and their periodic checks read the ports' link state.
    const auto litBy = testtime::deadline(40000);
    while (k48->stateValue("mcu_fpga0.lighton") != "18" && Clock::now() < litBy)
        pty->readUntil([](const Bytes &) { return false; }, testtime::window(200));
    ASSERT_EQ(k48->stateValue("mcu_fpga0.lighton"), "18") << k48->output();
    const long long idle0 = stateNumber("fpga0.link_reads");
    const auto checked = testtime::deadline(15000);
    while (stateNumber("fpga0.link_reads") <= idle0 && Clock::now() < checked)
        pty->readUntil([](const Bytes &) { return false; }, testtime::window(200));
    ASSERT_GT(stateNumber("fpga0.link_reads"), idle0) << "the checks run while no host speaks";

    // A frame every 50 ms for three seconds from a thread of its own (so that
    // slow state dumps never make a pause): the checks stay off meanwhile.
    std::mutex m;
    std::condition_variable progressed;
    int sent = 0;
    bool done = false;
    Clock::time_point lastFrame;
    std::thread host([&] {
        const auto start = Clock::now();
        for (int i = 0; Clock::now() - start < std::chrono::seconds(3); ++i) {
            const auto due = start + std::chrono::milliseconds(50 * (i + 1));
            EXPECT_TRUE(pty->write(wire(fixedRead(0, 1))));
            {
                std::lock_guard<std::mutex> lock(m);
                ++sent;
                lastFrame = Clock::now();
            }
            progressed.notify_all();
            // Reading the line until the next frame is due.
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count());
            pty->readUntil([](const Bytes &) { return false; }, testtime::window(std::max(left, 0)));
        }
        std::lock_guard<std::mutex> lock(m);
        done = true;
        progressed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        progressed.wait(lock, [&] { return sent >= 7 || done; });
    }
    const long long held = stateNumber("fpga0.link_reads");
    bool ranWhileHeld = false;
    for (;;) {
        const long long now = stateNumber("fpga0.link_reads");
        std::lock_guard<std::mutex> lock(m);
        if (done)
            break;
        ranWhileHeld = ranWhileHeld || now != held;
    }
    host.join();
    ASSERT_GE(held, 0);
    EXPECT_FALSE(ranWhileHeld) << "the checks ran while frames came";
    // Less than 80 ticks (0.8 s) after the last frame they are still off ...
    const long long after = stateNumber("fpga0.link_reads");
    if (Clock::now() - lastFrame < std::chrono::milliseconds(600)) {
        EXPECT_EQ(after, held);
    }
    // ... and then they resume.
    long long resumed = held;
    const auto end = testtime::deadline(10000);
    while (resumed == held && Clock::now() < end) {
        pty->readUntil([](const Bytes &) { return false; }, testtime::window(200));
        resumed = stateNumber("fpga0.link_reads");
    }
    EXPECT_GT(resumed, held);
}

TEST_F(Rs485E2E, AnswersGoOutWholeWhileTheStateDumpSignalKeepsInterruptingTheLink)
{
    pty->readAvailable();
    // The link's thread gets the state-dump signal again and again while
    // it waits for room on a line that nobody reads for a while and that is
    // then read slowly.
    const pid_t thread = SignalStorm::threadNamed(k48->pid(), "receive_thread");
    ASSERT_GT(thread, 0);
    SignalStorm storm(k48->pid(), thread, SIGUSR1, 10);
    // 1 KiB reads of the capability bytes: many times what the line holds.
    constexpr size_t kRequests = 64;
    const Bytes one = wire(ram(0x61, 0x600040, 1024));
    Bytes requests;
    for (size_t i = 0; i < kRequests; ++i)
        requests.insert(requests.end(), one.begin(), one.end());
    ASSERT_TRUE(pty->write(requests));
    // The answers fill the line meanwhile.
    std::this_thread::sleep_for(testtime::window(300).duration());
    // Until every answer came, or the line stayed quiet for two seconds.
    size_t lastSize = 0;
    auto lastGrowth = Clock::now();
    const Bytes stream = SlowReader::read(
        pty->master(),
        [&](const Bytes &got) {
            if (got.size() != lastSize) {
                lastSize = got.size();
                lastGrowth = Clock::now();
            }
            return frames(got).size() >= kRequests;
        },
        [&] { return Clock::now() - lastGrowth > std::chrono::seconds(2); }, 30000);
    storm.stop();
    const std::vector<Bytes> got = frames(stream);
    EXPECT_GT(storm.sent(), 0u);
    ASSERT_EQ(got.size(), kRequests) << "after " << storm.sent() << " signals";
    const Bytes first = answer(got[0]);
    ASSERT_EQ(first.size(), 1u + 1024u);
    EXPECT_EQ(first[0], 0) << "status";
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(answer(got[i]), first) << "answer " << i;
    ASSERT_TRUE(k48->running()) << k48->output();
}

TEST(Rs485AbsentE2E, WithoutThePortTheRestRuns)
{
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    EXPECT_TRUE(k48.waitForOutput("Can't Open Serial Port /dev/ttyS2", 5000)) << k48.output();
    TcpClient c(k48.port(5005));
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(answer(c.transact(fixedRead(0, 6))), kFixedAnswer);
    EXPECT_TRUE(k48.running());
}

} // namespace
