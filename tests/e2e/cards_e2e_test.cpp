// The receiving cards as a host sees them through the running program: the
// card counts the search finds, frames passed through TCP and UDP to the
// output ports and the cards' answers coming back, multicast, bad input,
// re-cabling, and the automatic brightness from a light sensor.
#include "k48_process.h"
#include "protocol_e2e_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

// Cards on FPGA 0 ports 0 and 3 and FPGA 1 port 1; `extra` adds fields.
std::string boardWithCards(const std::string &cards0 = "4, 0, 0, 2", const std::string &faults = "")
{
    return "{\"cards\": [[" + cards0 + "], [0, 3]], \"faults\": {" + faults + "}}\n";
}

class CardsE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        k48 = new K48Process();
        k48->writeFile("/sim/board.json", boardWithCards());
        ASSERT_TRUE(k48->startAndWaitRunning()) << k48->output();
        // Both FPGAs run and the search has found the cards (each test may
        // also run alone, in a program of its own).
        ASSERT_TRUE(waitForCounts(60000)) << k48->output();
    }
    static bool waitForCounts(testtime::Limit limit)
    {
        return waitFor([] { return fpgaField(0, 100) == 4 && fpgaField(0, 110) == 2 && fpgaField(1, 102) == 3; },
                       limit);
    }
    static void TearDownTestSuite()
    {
        delete k48;
        k48 = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(k48 && k48->running()) << (k48 ? k48->output() : std::string()); }

    static void recable(const std::string &json)
    {
        ASSERT_TRUE(k48->writeFile("/sim/board.json", json));
    }

    // 16-bit fields of an FPGA's parameter RAM read by the host (0x61 to the
    // FPGAs). Asked on port 10002, which does not count as host activity
    // (that would hold the card search off).
    static uint16_t fpgaField(int fpga, uint16_t offset)
    {
        Bytes f{0x00, 0xF0, 0x10, 0xF0, 0, 0, 0, uint8_t(fpga == 1 ? 2 : 0), 0, 0x61};
        le(f, offset, 4);
        le(f, 2, 2);
        f.push_back(0);
        f.push_back(0);
        TcpClient c(k48->port(10002));
        const Bytes a = answer(c.transact(f));
        return a.size() == 3 && a[0] == 0 ? uint16_t(a[1] | a[2] << 8) : 0xFFFF;
    }
    // The device page's card count (two copies).
    static Bytes devicePageCount()
    {
        TcpClient c(k48->port(10002));
        return answer(c.transact(ram(0x61, 0xA000007C, 4)));
    }
    static bool waitFor(const std::function<bool()> &done, testtime::Limit limit)
    {
        const auto end = limit.deadline();
        while (Clock::now() < end) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return done();
    }
    static std::string dump(const std::string &key) { return k48->stateValue(key); }

    static inline K48Process *k48 = nullptr;
};

TEST_F(CardsE2E, CountsOfTheCabledPortsShowAfterAFewSweeps)
{
    ASSERT_TRUE(waitForCounts(5000)) << fpgaField(0, 100) << " " << fpgaField(0, 110) << " " << fpgaField(1, 102);
    EXPECT_EQ(fpgaField(0, 102), 0);
    EXPECT_EQ(fpgaField(1, 100), 0);
    ASSERT_TRUE(waitFor([] { return devicePageCount() == Bytes({0, 9, 0, 9, 0}); }, 5000)) << hex(devicePageCount());
    // What the sweeps send out on FPGA 0 port 3 is the search command of port
    // 3 (a frame an earlier test passed through there may still be the last
    // until the next sweep).
    Bytes search{0xFE, 0x3F, 0x00, 0xF0, 0x10, 0xAA, 0xFF, 0x04, 0x00, 0x10};
    search.resize(17, 0);
    search.insert(search.end(), {0, 0, 0, 0, 0xFF, 0x00, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(waitFor([&] { return dump("cards.fpga0.port3.last") == hex(withCheck(search)); }, 20000))
        << dump("cards.fpga0.port3.last");
}

TEST_F(CardsE2E, FramesPassedThroughTcpAndUdpReachTheirPortAndAnswerTheAsker)
{
    // TCP: port byte 14 is FPGA 1 port 1; card 2 there answers.
    TcpClient tcp(k48->port(5005)), bystander(k48->port(5005));
    ASSERT_TRUE(tcp.ok());
    const Bytes toFpga1 = cardFrame(0x0002, 1, 14, 7);
    const Bytes a = tcp.transact(toFpga1);
    ASSERT_GE(a.size(), 11u) << "no answer";
    EXPECT_EQ(le16(a, 0), 0xF010);
    EXPECT_EQ(le16(a, 2), 0x0002) << "the port bits are cleared";
    EXPECT_EQ(a[7], 14);
    EXPECT_EQ(a[8], 7);
    EXPECT_EQ(a[10], 0);
    Bytes sent = withCheck(toFpga1);
    sent[1] = 0x10;
    sent.back() = xorOf(sent, sent.size() - 1);
    EXPECT_EQ(dump("cards.fpga1.port1.last"), hex(sent));
    EXPECT_TRUE(bystander.receiveFrames(1, testtime::window(300)).empty());
    // UDP 5008: port byte 1 is FPGA 0 port 0.
    UdpClient udp, other;
    const Bytes b = udp.transact(k48->port(5008), cardFrame(0x0003, 3, 1, 9));
    ASSERT_GE(b.size(), 11u);
    EXPECT_EQ(le16(b, 2), 0x0003);
    EXPECT_EQ(b[7], 1);
    EXPECT_EQ(b[8], 9);
    Bytes none;
    EXPECT_FALSE(other.receive(none, testtime::window(300)));
}

TEST_F(CardsE2E, MulticastGivesOneCombinedAnswer)
{
    // Every port that holds cards by the search answers before the one reply.
    ASSERT_TRUE(waitForCounts(10000));
    for (uint16_t to : {uint16_t(0x0FFF), uint16_t(0x0FFE)}) {
        TcpClient tcp(k48->port(5005));
        tcp.send(wire(cardFrame(to, 1, 255, 3)));
        const std::vector<Bytes> got = tcp.receiveFrames(1);
        ASSERT_EQ(got.size(), 1u) << to;
        EXPECT_TRUE(tcp.receiveFrames(1, testtime::window(1500)).empty()) << to;
        EXPECT_EQ(le16(got[0], 2), to);
        EXPECT_EQ(got[0][7], 255);
    }
}

TEST_F(CardsE2E, FrameLengthLimitAndThePortsThatKeepCardFramesLocal)
{
    TcpClient tcp(k48->port(5005));
    Bytes big = cardFrame(0x0000, 1, 1, 1, 0x42, Bytes(1023 - 11, 0x33));
    ASSERT_EQ(big.size() + 1, 1023u);
    EXPECT_FALSE(tcp.transact(big).empty()) << "1023 bytes go through";
    big.push_back(0x33);
    EXPECT_TRUE(tcp.transact(big, testtime::window(1500)).empty()) << "1024 bytes do not";
    // The port takes frames again at once: nothing was sent, nothing is
    // owed. (Counted in the program's ticks: a link waiting for the cards
    // would answer only after their 100 ticks.)
    const long long t0 = k48->ticks();
    EXPECT_EQ(answer(tcp.transact(ram(0x61, 0x600000, 2))).size(), 3u);
    EXPECT_LT(k48->ticks() - t0, 50);
    // 10002 and 10005 answer card frames themselves: a read for card 256 of
    // FPGA 0 port 0, which no card answers, gets the controller's reply.
    const Bytes noCard = cardFrame(0x0100, 1, 1, 4, 0x61, {0, 0, 0, 0, 2, 0, 0, 0});
    TcpClient fixed(k48->port(10002));
    const Bytes local = fixed.transact(noCard);
    ASSERT_GE(local.size(), 11u);
    EXPECT_EQ(le16(local, 0), 0xF010);
    EXPECT_EQ(le16(local, 2), 0x0100);
    UdpClient udp;
    EXPECT_FALSE(udp.transact(k48->port(10005), noCard).empty());
    EXPECT_TRUE(tcp.transact(noCard, testtime::window(400)).empty()) << "passed through on 5005, where no card answers";
}

TEST_F(CardsE2E, BadInputIsAnsweredAsDesignedAndServiceGoesOn)
{
    TcpClient tcp(k48->port(5005));
    // Port bytes past the ports and unknown modes send nothing.
    for (const Bytes &f : {cardFrame(0, 1, 29), cardFrame(0, 1, 100), cardFrame(0, 255, 254), cardFrame(0, 2, 1),
                           cardFrame(0, 7, 13)})
        EXPECT_TRUE(tcp.transact(f, testtime::window(400)).empty()) << hex(f);
    EXPECT_EQ(answer(tcp.transact(ram(0x61, 0x600000, 2))).size(), 3u);
    // Answers with a wrong check byte are forwarded as they came (and the
    // host drops them); short ones come through with their status only.
    recable(boardWithCards("4, 0, 0, 2", "\"fpga0_port0_bad_check\": 1, \"fpga0_port3_short\": 1"));
    ASSERT_TRUE(waitFor([] { return k48->stateValue("cards.fpga0.port0.cards") == "4"; }, 3000));
    // Asked until the simulated board has read its new knobs: the answer
    // then comes as the card gave it, its check byte wrong.
    std::vector<Bytes> got;
    EXPECT_TRUE(waitFor(
        [&] {
            tcp.send(wire(cardFrame(0x0001, 1, 1, 5)));
            got = tcp.receiveFrames(1, testtime::window(1500));
            return got.size() == 1 && got[0].empty();
        },
        10000))
        << "the check byte does not match";
    const Bytes shortAnswer = tcp.transact(cardFrame(0x3001, 1, 4, 6));
    ASSERT_EQ(shortAnswer.size(), 11u);
    EXPECT_EQ(shortAnswer[8], 6);
    // Cabled as before: answers come through again once the program has the
    // new cabling.
    recable(boardWithCards());
    EXPECT_TRUE(waitFor([&] { return !tcp.transact(cardFrame(0x0001, 1, 1, 5), testtime::window(1000)).empty(); }, 8000));
    ASSERT_TRUE(waitForCounts(8000));
}

TEST_F(CardsE2E, HostsOnTcpAndUdpEachGetTheirOwnAnswersOnceDuringSweeps)
{
    constexpr int kFrames = 60;
    std::atomic<int> tcpGood{0}, udpGood{0}, wrong{0};
    std::thread t([&] {
        TcpClient tcp(k48->port(5005));
        for (int i = 0; i < kFrames; ++i) {
            const Bytes a = tcp.transact(cardFrame(0x0001, 1, 1, uint8_t(i)), 3000);
            if (a.size() >= 11 && a[8] == uint8_t(i) && le16(a, 2) == 0x0001)
                ++tcpGood;
            else
                ++wrong;
        }
        if (!tcp.receiveFrames(1, testtime::window(300)).empty())
            ++wrong;
    });
    std::thread u([&] {
        UdpClient udp;
        for (int i = 0; i < kFrames; ++i) {
            const Bytes a = udp.transact(k48->port(5008), cardFrame(0x0002, 1, 14, uint8_t(100 + i)), 3000);
            if (a.size() >= 11 && a[8] == uint8_t(100 + i) && le16(a, 2) == 0x0002)
                ++udpGood;
            else
                ++wrong;
        }
        Bytes extra;
        if (udp.receive(extra, testtime::window(300)))
            ++wrong;
    });
    t.join();
    u.join();
    EXPECT_EQ(tcpGood.load(), kFrames);
    EXPECT_EQ(udpGood.load(), kFrames);
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(CardsE2E, SilencedPortReadsZeroAfterTheNextCheckAndAnUnpluggedOneAtOnce)
{
    ASSERT_TRUE(waitFor([] { return fpgaField(0, 110) == 2; }, 5000));
    recable(boardWithCards("4, 0, 0, 2", "\"fpga0_port3_silent\": 1"));
    ASSERT_TRUE(waitFor([] { return fpgaField(0, 110) == 0; }, 6000));
    EXPECT_EQ(fpgaField(0, 100), 4);
    EXPECT_EQ(fpgaField(1, 102), 3);
    // Unplugged: FPGA 1 port 1 loses its link and its count within the link watch.
    recable("{\"cards\": [[4, 0, 0, 2], [0, 0]], \"faults\": {\"fpga0_port3_silent\": 1}}\n");
    const long long t0 = k48->ticks();
    ASSERT_TRUE(waitFor([] { return fpgaField(1, 102) == 0; }, 3000));
    EXPECT_LT(k48->ticks() - t0, 150) << "program ticks";
    EXPECT_EQ(fpgaField(0, 100), 4);
    recable(boardWithCards());
    ASSERT_TRUE(waitForCounts(8000));
}

TEST_F(CardsE2E, PortByteZeroTakesThePortFromTheAddress)
{
    recable(boardWithCards("4, 0, 6, 2"));
    ASSERT_TRUE(waitFor([] { return k48->stateValue("cards.fpga0.port2.cards") == "6"; }, 3000));
    UdpClient udp;
    const Bytes frame = cardFrame(0x2005, 1, 0, 8);
    const Bytes a = udp.transact(k48->port(5008), frame);
    ASSERT_GE(a.size(), 11u);
    EXPECT_EQ(le16(a, 2), 0x0005);
    EXPECT_EQ(a[7], 3) << "port 2 of FPGA 0 counted from 1";
    EXPECT_EQ(dump("cards.fpga0.port2.last"), hex(withCheck(frame))) << "sent unchanged";
    recable(boardWithCards());
}

// Automatic brightness: the light sensor of a multi-function card on FPGA 0
// port 5 proposes level 19; the stored brightness mode is 2.
TEST(CardsSensorE2E, AutomaticBrightnessFollowsTheSensorAndFallsBackWhenItIsSilent)
{
    K48Process k48;
    {
        // FPGA 0's configuration flash with the brightness record (mode 2).
        std::vector<char> flash(8 * 1024 * 1024, char(0xFF));
        const uint8_t record[9] = {0xAA, 3, 0xAA, 0, 0, 0, 0x31, 0x00, 2};
        for (int i = 0; i < 57; ++i)
            flash[0x6CE000 + i] = char(i < 9 ? record[i] : 0);
        ASSERT_TRUE(k48.writeFile("/sim/fpga0-flash.bin", std::string(flash.begin(), flash.end())));
    }
    auto scenario = [&](bool silent) {
        return std::string("{\"cards\": [[0, 0, 0, 0, 0, 1]], \"faults\": {\"fpga0_port5_sensor\": 1, "
                           "\"fpga0_port5_light\": 19") +
               (silent ? ", \"fpga0_port5_sensor_silent\": 1" : "") + "}}\n";
    };
    k48.writeFile("/sim/board.json", scenario(false));
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    auto level = [&](int f) { return k48.stateValue("fpga" + std::to_string(f) + ".reg06"); };
    const auto until = testtime::deadline(60000);
    while (Clock::now() < until && !(level(0) == "0x13" && level(1) == "0x13"))
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_EQ(level(0), "0x13") << k48.output();
    EXPECT_EQ(level(1), "0x13");
    // Silent: ten reads without an answer make the target full.
    ASSERT_TRUE(k48.writeFile("/sim/board.json", scenario(true)));
    const auto later = testtime::deadline(40000);
    while (Clock::now() < later && level(0) != "0xFF")
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(level(0), "0xFF");
    EXPECT_EQ(level(1), "0xFF");
}

} // namespace
