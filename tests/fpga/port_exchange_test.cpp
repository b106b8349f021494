// Packets through the output ports of the simulated FPGAs: sending, the
// pass-through of a host's frame and the routing of the cards' answers.
#include "bounded_thread.h"
#include "card_fixture.h"
#include "core/bring_up.h"
#include "wait_until.h"

#include <memory>
#include <thread>

namespace {

using PortExchangeTest = CardTest;

TEST_F(PortExchangeTest, PacketReachesTheChainOfItsPortAsWritten)
{
    litWith({{0, 0, 1}, {0, 9, 1}, {1, 5, 1}});
    const struct {
        uint8_t fpga, port;
        uint16_t length;
        bool sent;
    } cases[] = {{0, 0, 13, true}, {0, 9, 300, true}, {1, 5, 1024, true}, {0, 0, 0, false}, {0, 0, 1025, false}, {0, 16, 13, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.fpga) + "/" + std::to_string(c.port) + " " + std::to_string(c.length));
        Bytes packet(std::max<size_t>(c.length, 1));
        for (size_t i = 0; i < packet.size(); ++i)
            packet[i] = uint8_t(i * 7 + c.port);
        const uint64_t before = fpga(c.fpga)->packetsSent();
        ports().Send_to_port(packet.data(), c.length, c.port, c.fpga);
        EXPECT_EQ(fpga(c.fpga)->packetsSent(), before + (c.sent ? 1 : 0));
        if (c.sent) {
            EXPECT_EQ(chain()->lastPacket(c.fpga, c.port), Bytes(packet.begin(), packet.begin() + c.length));
        }
    }
}

TEST_F(PortExchangeTest, PortByteFourteenGoesToFpga1Port1WithItsPlaceInByte1)
{
    litWith({{1, 1, 3}});
    const Bytes frame = hostFrame(0x0002, 1, 14, 0x42, {1, 2, 3});
    ASSERT_TRUE(engine->pass_through(2, frame.data(), uint32_t(frame.size())));
    Bytes want = frame;
    want[1] = 0x10;
    want.back() = xorOf(want, want.size() - 1);
    EXPECT_EQ(chain()->lastPacket(1, 1), want);
    // Card 2 answered from 0x1002; the host sees the source without the
    // port bits, the port byte as it sent it, a valid check byte.
    ASSERT_EQ(sunk().size(), 1u);
    EXPECT_EQ(sunk()[0].first, 2);
    const Bytes &a = sunk()[0].second;
    ASSERT_GE(a.size(), 12u);
    EXPECT_EQ(le16(a, 0), 0xF010);
    EXPECT_EQ(le16(a, 2), 0x0002);
    EXPECT_EQ(a[7], 14);
    EXPECT_EQ(a[9], 0x42);
    EXPECT_TRUE(checkOk(a));
    EXPECT_EQ(g_passby_trans_port.load(), 255);
}

TEST_F(PortExchangeTest, PortByteZeroTakesThePortFromTheAddress)
{
    litWith({{0, 2, 6}});
    const Bytes frame = hostFrame(0x2005, 1, 0, 0x42);
    ASSERT_TRUE(engine->pass_through(3, frame.data(), uint32_t(frame.size())));
    EXPECT_EQ(chain()->lastPacket(0, 2), frame) << "byte 1 and the check byte unchanged";
    // The answer names the port (2 + 1 on FPGA 0) and drops the port bits.
    ASSERT_EQ(sunk().size(), 1u);
    EXPECT_EQ(sunk()[0].first, 3);
    const Bytes &a = sunk()[0].second;
    EXPECT_EQ(le16(a, 2), 0x0005);
    EXPECT_EQ(a[7], 3);
    EXPECT_TRUE(checkOk(a));
}

TEST_F(PortExchangeTest, AnswerPortByteCountsSixteenPortsPerFpga)
{
    // A card that left the port byte 0 on FPGA 1 port 6 (pair 3, group 1,
    // place 2): 2 + 1 + 4 + 16 = 23.
    litWith({{1, 6, 1}});
    Bytes frame = hostFrame(0x2000, 0, 19, 0x42);
    // The card echoes the request's port byte; a request routed by mode 0
    // and port byte 19 reaches FPGA 1 port 6. Make the card see 0 there by
    // answering through the answer path directly.
    ASSERT_TRUE(engine->pass_through(2, frame.data(), uint32_t(frame.size())));
    ASSERT_EQ(sunk().size(), 1u);
    EXPECT_EQ(sunk()[0].second[7], 19) << "a port byte the card kept comes back unchanged";
    sunk().clear();
    // An answer with port byte 0 queued straight into the block of pair 3.
    Bytes answer = withCheck({0x10, 0xF0, 0x00, 0x20, 0x10, 0x55, 0x00, 0x00, 0x00, 0x42, 0x00});
    oweAnswerTo(2, 1, 6);
    fpga(1)->queueAnswer(6, answer);
    poll();
    ASSERT_EQ(sunk().size(), 1u);
    EXPECT_EQ(sunk()[0].second[7], 23);
    EXPECT_EQ(le16(sunk()[0].second, 2), 0x0000);
    EXPECT_TRUE(checkOk(sunk()[0].second));
}

TEST_F(PortExchangeTest, RoutingModesAndPortBytesThatSendNothing)
{
    litWith({{0, 0, 2}, {1, 0, 2}, {1, 11, 2}});
    const struct {
        uint8_t mode, portByte;
        int fpga0Port0, fpga1Port0, fpga1Port11;
    } cases[] = {
        {1, 1, 1, 0, 0},   {3, 13, 0, 1, 0},  {255, 24, 0, 0, 1}, {0, 1, 1, 0, 0},   {0, 0, 1, 1, 0},
        {2, 1, 0, 0, 0},   {4, 13, 0, 0, 0},  {254, 1, 0, 0, 0},  {1, 29, 0, 0, 0},  {1, 44, 0, 0, 0},
        {1, 45, 0, 0, 0},  {1, 128, 0, 0, 0}, {1, 254, 0, 0, 0},  {0, 255, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " port byte " + std::to_string(c.portByte));
        const uint64_t a = chain()->packets(0, 0), b = chain()->packets(1, 0), d = chain()->packets(1, 11);
        const Bytes frame = hostFrame(0x0000, c.mode, c.portByte, 0x42);
        const bool any = c.fpga0Port0 + c.fpga1Port0 + c.fpga1Port11 > 0;
        EXPECT_EQ(engine->pass_through(2, frame.data(), uint32_t(frame.size())), any);
        EXPECT_EQ(chain()->packets(0, 0) - a, uint64_t(c.fpga0Port0));
        EXPECT_EQ(chain()->packets(1, 0) - b, uint64_t(c.fpga1Port0));
        EXPECT_EQ(chain()->packets(1, 11) - d, uint64_t(c.fpga1Port11));
        drain();
        // Nothing sent: the link owns no answer.
        if (!any) {
            EXPECT_EQ(g_passby_trans_port.load(), 255);
        }
        g_passby_trans_port = 255;
    }
}

TEST_F(PortExchangeTest, FramesOf1024BytesAreNotForwarded)
{
    litWith({{0, 0, 1}});
    for (size_t length : {1023u, 1024u, 1500u, 10u}) {
        Bytes frame = hostFrame(0x0000, 1, 1, 0x42, Bytes(length > 11 ? length - 11 : 0, 0x11));
        frame.resize(length);
        const uint64_t before = chain()->packets(0, 0);
        EXPECT_EQ(engine->pass_through(2, frame.data(), uint32_t(frame.size())), length == 1023) << length;
        EXPECT_EQ(chain()->packets(0, 0) - before, length == 1023 ? 1u : 0u) << length;
        drain();
        g_passby_trans_port = 255;
    }
}

TEST_F(PortExchangeTest, MulticastGivesOneCombinedAnswerOnceEveryPortAnswered)
{
    // Only FPGA 0 ports 0 and 3 are linked with cards.
    litWith({{0, 0, 2}, {0, 3, 1}});
    const uint64_t others = chain()->packets(0, 1) + chain()->packets(1, 0);
    uint64_t sent0 = chain()->packets(0, 0), sent3 = chain()->packets(0, 3);
    for (uint16_t to : {uint16_t(0x0FFF), uint16_t(0x0FFE)}) {
        SCOPED_TRACE(to);
        sunk().clear();
        const Bytes frame = hostFrame(to, 1, 255, 0x42, {9});
        ASSERT_TRUE(engine->pass_through(3, frame.data(), uint32_t(frame.size())));
        drain();
        EXPECT_EQ(chain()->packets(0, 0), ++sent0);
        EXPECT_EQ(chain()->packets(0, 3), ++sent3);
        EXPECT_EQ(chain()->packets(0, 1) + chain()->packets(1, 0), others);
        EXPECT_EQ(chain()->lastPacket(0, 3)[1] & 0x30, 0x30) << "port 3's place in byte 1";
        EXPECT_TRUE(checkOk(chain()->lastPacket(0, 3)));
        ASSERT_EQ(sunk().size(), 1u) << "one answer for both ports";
        const Bytes &a = sunk()[0].second;
        EXPECT_EQ(le16(a, 2), to);
        EXPECT_EQ(a[7], 255);
        EXPECT_TRUE(checkOk(a));
        EXPECT_EQ(ports().multicast_wait.load(), 0);
        EXPECT_EQ(ports().multicast_ack_mask.load(), 0u);
    }
}

TEST_F(PortExchangeTest, MulticastWithASilentPortAnswersNothingAndTheNextFrameResets)
{
    litWith({{0, 0, 2}, {0, 3, 1}}, {{"fpga0_port3_silent", 1}});
    const Bytes multicast = hostFrame(0x0FFF, 1, 255, 0x42);
    ASSERT_TRUE(engine->pass_through(2, multicast.data(), uint32_t(multicast.size())));
    drain();
    EXPECT_TRUE(sunk().empty());
    EXPECT_EQ(ports().multicast_ack_mask.load(), 1u) << "port 0 answered";
    // The wait is given up after 100 ticks: the link hears no answer came.
    tick(100);
    EXPECT_TRUE(sunk().empty());
    tick(1);
    ASSERT_EQ(sunk().size(), 1u);
    EXPECT_TRUE(sunk()[0].second.empty());
    EXPECT_EQ(g_passby_trans_port.load(), 255);
    // The next frame, to one port, is answered normally.
    sunk().clear();
    const Bytes single = hostFrame(0x0001, 1, 1, 0x42);
    ASSERT_TRUE(engine->pass_through(2, single.data(), uint32_t(single.size())));
    ASSERT_EQ(sunk().size(), 1u);
    EXPECT_EQ(le16(sunk()[0].second, 2), 0x0001);
    EXPECT_EQ(ports().multicast_flag.load(), 0);
}

TEST_F(PortExchangeTest, CardOperationAnswerSetsTheReplyFlagAndReachesNoLink)
{
    litWith({{0, 1, 2}});
    oweAnswerTo(2, 0, 1);
    const Bytes answers[] = {
        withCheck({0x00, 0xF0, 0x01, 0x10, 0x10, 'g', 0x01, 0x02, 0x00, 0x60, 0x00}), // 'g': reply flag
        withCheck({0x03, 0xF0, 0x01, 0x10, 0x10, 'f', 0x01, 0x02, 0x00, 0x60, 0x00}), // 'f': dropped
        withCheck({0x00, 0xF0, 0x00, 0x50, 0x10, 0xBB, 0x03, 0x00, 0x00, 0x61, 0x00, 7, 8}), // kept for the readers
        withCheck({0x00, 0xF0, 0x01, 0x10, 0x10, 0xAA, 0xFF, 0x02, 0x00, 0x10, 0x00, 2, 0, 0, 0}), // search: booked
    };
    fpga(0)->queueAnswer(1, answers[0]);
    poll();
    EXPECT_EQ(order()[6].load(), 1);
    order()[6] = 0;
    fpga(0)->queueAnswer(1, answers[1]);
    poll();
    EXPECT_EQ(order()[6].load(), 0);
    fpga(0)->queueAnswer(1, answers[2]);
    poll();
    port_exchange::CardReply reply;
    ASSERT_TRUE(ports().take_card_reply(reply));
    EXPECT_EQ(reply.cmd, 0x61);
    EXPECT_EQ(Bytes(reply.data, reply.data + reply.length), (Bytes{0x00, 7, 8}));
    EXPECT_FALSE(ports().take_card_reply(reply)) << "taken once";
    fpga(0)->queueAnswer(1, answers[3]);
    poll();
    EXPECT_TRUE(sunk().empty());
    EXPECT_EQ(g_passby_trans_port.load(), 2) << "still owed";
    EXPECT_EQ(fpga(0)->pendingAnswers(0), 0u) << "every block acknowledged";
}

TEST_F(PortExchangeTest, BadAndShortAnswersAreTakenAndNotBooked)
{
    litWith({{0, 0, 4}});
    // A search-type answer through the pass-through path books its count;
    // with a wrong check byte or too short for the count it does not.
    const Bytes good = withCheck({0x10, 0xF0, 0x00, 0x00, 0x10, 0xAA, 0xFF, 0x01, 0x00, 0x10, 0x00, 7, 0, 0});
    Bytes bad = good;
    bad.back() ^= 0x01;
    const Bytes tooShort = withCheck({0x10, 0xF0, 0x00, 0x00, 0x10, 0xAA, 0xFF, 0x01, 0x00, 0x10, 0x00, 9});
    const Bytes headerOnly = {0x10, 0xF0, 0x00, 0x00, 0x10, 0xAA, 0xFF, 0x01, 0x00, 0x10};
    for (const Bytes *a : std::vector<const Bytes *>{&bad, &tooShort, &headerOnly}) {
        if (g_passby_trans_port.load() == 255)
            oweAnswerTo(2, 0, 0);
        fpga(0)->queueAnswer(0, *a);
        poll();
        EXPECT_EQ(fpga(0)->pendingAnswers(0), 0u) << "acknowledged";
        EXPECT_EQ(record(0, 0), 4) << "not booked";
    }
    // The bad one and the short one were forwarded by their header alone;
    // the one without a check byte went nowhere.
    ASSERT_EQ(sunk().size(), 2u);
    EXPECT_FALSE(checkOk(sunk()[0].second));
    if (g_passby_trans_port.load() == 255)
        oweAnswerTo(2, 0, 0);
    fpga(0)->queueAnswer(0, good);
    poll();
    EXPECT_EQ(record(0, 0), 7);
    EXPECT_EQ(chipRecord(0, 0), 7);
}

TEST_F(PortExchangeTest, PassThroughCountsOutsideThePortsAreIgnored)
{
    litWith({{0, 0, 4}});
    // Port byte 40 on FPGA 1: index 40 - 1 - 12 = 27, not a port.
    oweAnswerTo(2, 0, 0);
    fpga(1)->queueAnswer(0, withCheck({0x10, 0xF0, 0x00, 0x00, 0x10, 0xAA, 0xFF, 40, 0x00, 0x10, 0x00, 5, 0, 0}));
    poll();
    for (int port = 0; port < 16; ++port)
        EXPECT_EQ(record(1, port), 0) << port;
    EXPECT_EQ(sunk().size(), 1u) << "forwarded all the same";
}

TEST_F(PortExchangeTest, TwoLinksAnswersReachTheirOwnerOnceInTurn)
{
    litWith({{0, 0, 1}, {0, 5, 1}}, {{"fpga0_port0_delay", 30}});
    // TCP's frame is out (its answer comes late); UDP's waits its turn.
    const Bytes tcp = hostFrame(0x0000, 1, 1, 0x42, {1});
    const Bytes udp = hostFrame(0x1000, 1, 6, 0x43, {2});
    ASSERT_TRUE(engine->pass_through(2, tcp.data(), uint32_t(tcp.size())));
    EXPECT_EQ(g_passby_trans_port.load(), 2);
    ASSERT_TRUE(engine->pass_through(3, udp.data(), uint32_t(udp.size())));
    EXPECT_EQ(chain()->packets(0, 5), 0u) << "waits until TCP's answer came";
    EXPECT_EQ(g_passby_trans_port.load(), 2);
    waitUntil(
        [&] {
            poll();
            return sunk().size() >= 2;
        },
        5000, 1);
    ASSERT_EQ(sunk().size(), 2u);
    EXPECT_EQ(sunk()[0].first, 2);
    EXPECT_EQ(sunk()[0].second[9], 0x42);
    EXPECT_EQ(sunk()[1].first, 3);
    EXPECT_EQ(sunk()[1].second[9], 0x43);
    EXPECT_EQ(g_passby_trans_port.load(), 255);
    drain();
    EXPECT_EQ(sunk().size(), 2u);
}

TEST_F(PortExchangeTest, AGivenUpFrameIsAnsweredToNobodyAndHoldsTheNextUntilItsAnswerCame)
{
    // Cards 0 and 1 of FPGA 0 port 0 answer late; TCP gives its first frame
    // up (by word, or by sending the next one) before the answer came.
    litWith({{0, 0, 2}}, {{"fpga0_port0_delay", 30}});
    const Bytes first = hostFrame(0x0000, 1, 1, 0x42);
    const Bytes second = hostFrame(0x0001, 1, 1, 0x43);
    for (bool byWord : {true, false}) {
        SCOPED_TRACE(byWord ? "withdrawn" : "replaced");
        sunk().clear();
        const uint64_t before = chain()->packets(0, 0);
        ASSERT_TRUE(engine->pass_through(2, first.data(), uint32_t(first.size())));
        ASSERT_EQ(chain()->packets(0, 0), before + 1);
        if (byWord) {
            engine->pass_through_withdraw(2);
            EXPECT_EQ(g_passby_trans_port.load(), 255) << "no owner for the first answer";
            EXPECT_TRUE(ports().answer_due()) << "its answer still holds the ports";
        }
        ASSERT_TRUE(engine->pass_through(2, second.data(), uint32_t(second.size())));
        EXPECT_EQ(chain()->packets(0, 0), before + 1) << "the second waits until the first one's answer came";
        for (int i = 0; i < 3000 && sunk().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            poll();
        }
        EXPECT_EQ(chain()->packets(0, 0), before + 2);
        ASSERT_EQ(sunk().size(), 1u);
        EXPECT_EQ(sunk()[0].first, 2);
        ASSERT_GE(sunk()[0].second.size(), 12u);
        EXPECT_EQ(sunk()[0].second[9], 0x43) << "the answer to the second frame";
        EXPECT_EQ(le16(sunk()[0].second, 2), 0x0001);
        EXPECT_FALSE(ports().answer_due());
        drain();
        EXPECT_EQ(sunk().size(), 1u);
    }
}

TEST_F(PortExchangeTest, AGivenUpFrameNoCardAnswersHoldsThePortsOnlyUntilTheWaitEnds)
{
    litWith({{0, 0, 1}});
    // UDP's frame goes to a card that is not there, then UDP stops waiting.
    oweAnswerTo(3, 0, 0);
    engine->pass_through_withdraw(3);
    // RS-485's frame and then TCP's wait their turn; RS-485 gives its up.
    const Bytes serial = hostFrame(0x0000, 1, 1, 0x41);
    const Bytes tcp = hostFrame(0x0000, 1, 1, 0x42);
    const uint64_t before = chain()->packets(0, 0);
    ASSERT_TRUE(engine->pass_through(1, serial.data(), uint32_t(serial.size())));
    ASSERT_TRUE(engine->pass_through(2, tcp.data(), uint32_t(tcp.size())));
    engine->pass_through_withdraw(1);
    poll();
    EXPECT_EQ(chain()->packets(0, 0), before);
    EXPECT_TRUE(sunk().empty());
    // The wait ends: nobody hears of the given-up frame; TCP's goes out
    // and is answered, RS-485's never leaves.
    G_timeTicks += port_exchange::kPassAnswerTicks + 1;
    for (int i = 0; i < 1000 && sunk().empty(); ++i) {
        poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(sunk().size(), 1u);
    EXPECT_EQ(sunk()[0].first, 2);
    ASSERT_GE(sunk()[0].second.size(), 12u);
    EXPECT_EQ(sunk()[0].second[9], 0x42);
    EXPECT_EQ(chain()->packets(0, 0), before + 1);
    EXPECT_FALSE(ports().answer_due());
}

TEST_F(PortExchangeTest, NoReceiveBlockIsTakenTwiceUnderConcurrentPolls)
{
    // Three threads poll while 200 answers arrive for a link: each reaches
    // the sink exactly once.
    litWith({{0, 0, 1}});
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<BoundedThread>> pollers;
    for (int t = 0; t < 3; ++t)
        pollers.emplace_back(new BoundedThread([&] {
            while (!stop)
                poll();
        }));
    const auto answered = [&] { return !ports().answer_due(); };
    int passed = 0;
    bool flowing = true;
    for (uint8_t i = 0; i < 200 && flowing; ++i) {
        const Bytes frame = hostFrame(0x0000, 1, 1, 0x42, {i});
        flowing = waitUntil(answered, 10000, 0) &&
                  engine->pass_through(uint8_t(2 + i % 2), frame.data(), uint32_t(frame.size()));
        passed += flowing ? 1 : 0;
    }
    flowing = flowing && waitUntil(answered, 10000, 0);
    stop = true;
    for (const auto &t : pollers)
        EXPECT_TRUE(t->endsWithin(2000)) << "a poll never came back";
    ASSERT_TRUE(flowing) << "an answer stayed due, or a frame was refused, after " << passed << " frames";
    ASSERT_EQ(sunk().size(), 200u);
    for (size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(sunk()[i].first, int(2 + i % 2));
        ASSERT_GE(sunk()[i].second.size(), 12u);
        EXPECT_EQ(sunk()[i].second[10], 0) << "status";
    }
}

TEST_F(PortExchangeTest, BusyTransmitterDelaysThePacket)
{
    litWith({{0, 4, 1}}, {{"fpga0_port4_busy", 40}});
    const uint64_t sent = fpga(0)->packetsSent();
    uint8_t packet[13] = {};
    // Timed from before the first packet, whose trigger starts the 40 ms busy
    // time: a late start of the clock on a busy machine cannot shorten it.
    const uint64_t polls = fpga(0)->regReads(129);
    const auto t0 = std::chrono::steady_clock::now();
    ports().Send_to_port(packet, 13, 4, 0);
    ports().Send_to_port(packet, 13, 5, 0); // the same pair
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(40));
    EXPECT_EQ(fpga(0)->packetsSentWhileBusy(), 0u);
    // The wait sleeps between its polls (at least 1 ms): no busy spin.
    const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    EXPECT_LE(fpga(0)->regReads(129) - polls, uint64_t(waitedMs) + 2);
    EXPECT_EQ(fpga(0)->packetsSent(), sent + 2);
    // A transmitter that stays busy: the packet is written after 300 ticks.
    cable({{0, 4, 1}}, {{"fpga0_port4_busy", 60000}});
    ports().Send_to_port(packet, 13, 4, 0);
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done) {
            ++G_timeTicks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const uint32_t before = G_timeTicks.load();
    ports().Send_to_port(packet, 13, 4, 0);
    done = true;
    ticker.join();
    EXPECT_GE(G_timeTicks.load() - before, 300u);
    EXPECT_EQ(fpga(0)->packetsSent(), sent + 4);
}

TEST_F(PortExchangeTest, AnFpgaNotRunningYetTakesNoPacketAndHoldsNobody)
{
    // FPGA 1 is up; FPGA 0 has no clock and never comes up: its bus reads
    // all ones, the transmitters' busy bits included.
    start();
    clockUp(false, true);
    BringUp::g_source_online = 2;
    ASSERT_GE(runUntil([this] { return engine->bus().reg(1, 80) == 3; }), 0);
    ASSERT_NE(engine->bus().reg(0, 80), 3);
    cable({{0, 1, 2}, {1, 0, 2}});
    const uint64_t before = ports().packets_sent();
    // A frame for a port of FPGA 0 is not sent (and nobody owes an answer),
    // at once: the tick count stands still, so a wait for the transmitter
    // would last its full three seconds and still send.
    const Bytes toFpga0 = hostFrame(0x1001, 1, 2, 0x42);
    EXPECT_FALSE(engine->pass_through(2, toFpga0.data(), uint32_t(toFpga0.size())));
    EXPECT_EQ(ports().packets_sent(), before);
    EXPECT_EQ(g_passby_trans_port.load(), 255);
    // A frame for port 0 of both FPGAs reaches the one that runs.
    const uint64_t atFpga1 = chain()->packets(1, 0);
    const Bytes toBoth = hostFrame(0x0001, 0, 0, 0x42);
    EXPECT_TRUE(engine->pass_through(2, toBoth.data(), uint32_t(toBoth.size())));
    EXPECT_EQ(ports().packets_sent(), before + 1);
    EXPECT_EQ(chain()->packets(1, 0), atFpga1 + 1);
    drain();
}

TEST_F(PortExchangeTest, RestartedFpgaIsMarkedNotRunning)
{
    lightUp();
    // Register 22 bit 6 with a version year that is not one: bring-up again.
    for (uint8_t year : {0x25, 0x50}) {
        fpga(1)->setReg(22, 0x40);
        fpga(1)->setReg(31, year);
        {
            std::lock_guard<std::recursive_mutex> lock(ports().mutex());
            ports().reg_IRQ_Dealwith(1, 1);
        }
        EXPECT_EQ(engine->bus().reg(1, 80), year == 0x25 ? 3 : 0) << int(year);
        EXPECT_EQ(fpga(1)->reg(22) & 0x60, 0);
    }
    EXPECT_EQ(g_change[39].load(), G_timeTicks.load());
}

} // namespace
