// The RS-485 link over a pseudo-terminal linked at <root>/dev/ttyS2: frames
// split over reads, several frames in one read, frames that get no answer,
// the frame size bound, host activity, pass-through and the port layer.
#include "fake_card_forwarder.h"
#include "protocol_fixture.h"
#include "pty_pair.h"
#include "spin_until.h"
#include "tests/e2e/protocol_e2e_client.h"

#include "protocol/link_channel.h"
#include "protocol/serial_modules.h"
#include "protocol/uart_inout.h"

#include <atomic>
#include <mutex>
#include <termios.h>

namespace {

using e2e::frames;

// 0x61 of the fixed bytes at 0x600000: 06 03 09 09 08 08.
Bytes fixedRead(uint32_t offset, uint16_t len) { return ramRequest(0x61, 0x600000 + offset, len); }

// The same read padded with zero bytes (the command ignores them) so that its
// wire form is exactly `wireLength` bytes from start to end byte.
Bytes paddedWire(size_t wireLength)
{
    for (uint8_t tweak = 0; tweak < 8; ++tweak) {
        Bytes plain = fixedRead(0, 6);
        const size_t fixedWire = e2e::wire(plain).size();
        if (wireLength < fixedWire)
            return {};
        plain.resize(plain.size() + (wireLength - fixedWire), 0);
        plain.back() = tweak;
        const Bytes w = e2e::wire(plain);
        if (w.size() == wireLength)
            return w;
    }
    return {};
}

class SerialLinkTest : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        g_dataLen = 32;
        pc_cmd_valid = 0;
        pc_cmd_time = 0;
    }
    void TearDown() override
    {
        link.reset();
        g_passby_trans_port = 255;
        ProtocolFixture::TearDown();
    }

    // Opens the link on the pseudo-terminal linked as port 2.
    void open()
    {
        ASSERT_TRUE(pty.linkAs(root.file("/dev/ttyS2")));
        link.reset(new Jx_uart_inout(&cards));
        ASSERT_EQ(link->usart1_init(2, 115200), 0u);
        ASSERT_TRUE(link->running());
    }

    // Writes each chunk, then a marker request, and returns the answers that
    // came before the marker's (so nothing late can hide).
    std::vector<Bytes> exchange(const std::vector<Bytes> &chunks)
    {
        for (const Bytes &c : chunks)
            EXPECT_TRUE(pty.write(c));
        EXPECT_TRUE(pty.write(e2e::wire(marker)));
        const Bytes markerAnswer{0, 0x09};
        std::vector<Bytes> got;
        Bytes stream;
        pty.readUntil(
            [&](const Bytes &s) {
                got = frames(s);
                return !got.empty() && e2e::answer(got.back()) == markerAnswer;
            },
            5000);
        EXPECT_FALSE(got.empty() || e2e::answer(got.back()) != markerAnswer) << "the marker was not answered";
        if (!got.empty())
            got.pop_back();
        return got;
    }

    PtyPair pty;
    // The cards the link was given (the FPGA engine in the program).
    FakeCardForwarder cards;
    std::unique_ptr<Jx_uart_inout> link;
    const Bytes marker = fixedRead(2, 1); // answers 00 09
};

TEST_F(SerialLinkTest, FramesAreCollectedAcrossReadsAndEachIsAnswered)
{
    open();
    const Bytes one = e2e::wire(fixedRead(0, 6));
    const Bytes answer{0, 0x06, 0x03, 0x09, 0x09, 0x08, 0x08};
    const Bytes bad = [&] {
        Bytes w = one;
        w[w.size() - 2] ^= 0x01; // the check byte no longer matches
        return w;
    }();
    const struct {
        const char *name;
        std::vector<Bytes> chunks;
        size_t answers;
    } cases[] = {
        {"one frame over three writes", {Bytes(one.begin(), one.begin() + 3), Bytes(one.begin() + 3, one.begin() + 9),
                                         Bytes(one.begin() + 9, one.end())}, 1},
        {"two frames in one write", {[&] { Bytes b = one; b.insert(b.end(), one.begin(), one.end()); return b; }()}, 2},
        {"unknown command", {e2e::wire(withPayload(0x65, {1, 2, 3}))}, 0},
        {"bad check byte", {bad}, 0},
        {"stray end byte", {Bytes{0x5A, 0x11, 0x5A}}, 0},
        {"start byte without end", {Bytes{0xA5, 0x00, 0xF1}}, 0},
        {"frame of 65556 bytes", {paddedWire(65556)}, 0},
        {"frame of 65555 bytes", {paddedWire(65555)}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Bytes &chunk : c.chunks)
            ASSERT_FALSE(chunk.empty());
        const std::vector<Bytes> got = exchange(c.chunks);
        ASSERT_EQ(got.size(), c.answers);
        for (const Bytes &reply : got) {
            EXPECT_EQ(e2e::answer(reply), answer);
            // Addresses swapped, command kept.
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), (Bytes{0x10, 0xF0, 0x00, 0xF1}));
            EXPECT_EQ(reply[9], 0x61);
        }
    }
    EXPECT_GE(link->link()->overlongDropped(), 1u);
}

TEST_F(SerialLinkTest, RepliesStartWithThreeStartBytes)
{
    open();
    ASSERT_TRUE(pty.write(e2e::wire(marker)));
    const Bytes raw = pty.readUntil([](const Bytes &s) { return !s.empty() && s.back() == 0x5A; }, 3000);
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 4), (Bytes{0xA5, 0xA5, 0xA5, 0x10}));
}

TEST_F(SerialLinkTest, GoodFramesAndSendsMarkHostActivity)
{
    open();
    // A bad frame marks nothing.
    G_timeTicks = 300;
    Bytes bad = e2e::wire(marker);
    bad[bad.size() - 2] ^= 0x40;
    ASSERT_TRUE(pty.write(bad));
    ASSERT_TRUE(spinUntil([&] { return link->link()->framesBad.load() == 1; }));
    EXPECT_EQ(pc_cmd_valid.load(), 0);
    // A frame without answer still marks.
    G_timeTicks = 400;
    const uint64_t handled = link->link()->framesHandled.load();
    ASSERT_TRUE(pty.write(e2e::wire(withPayload(0x65, {1}))));
    ASSERT_TRUE(spinUntil([&] { return link->link()->framesHandled.load() == handled + 1; }));
    EXPECT_EQ(pc_cmd_valid.load(), 1);
    EXPECT_EQ(pc_cmd_time.load(), 400u);
    // A pass-through answer sent on the line marks it again.
    ASSERT_TRUE(pty.write(e2e::wire(withPayload(0x61, {0, 0, 0x60, 0, 6, 0}, 0x0003))));
    ASSERT_TRUE(spinUntil([&] { return cards.forwardedCount() == 1; }));
    // The link thread marks the frame after forwarding it: wait until it is done with it.
    ASSERT_TRUE(spinUntil([&] { return link->link()->framesHandled.load() == handled + 2; }));
    pc_cmd_valid = 0;
    G_timeTicks = 700;
    const Bytes packet{0x10, 0xF0, 0x03, 0x00, 0x01, 0x02, 0x10 ^ 0xF0 ^ 0x03 ^ 0x01 ^ 0x02};
    const Bytes onLine{0xA5, 0xA5, 0xA5, 0x10, 0xF0, 0x03, 0x00, 0x01, 0x02, 0x10 ^ 0xF0 ^ 0x03 ^ 0x01 ^ 0x02, 0x5A};
    ASSERT_TRUE(cards.answer(message_deal::LinkSerial, packet));
    EXPECT_EQ(pty.readUntil([&](const Bytes &s) { return s.size() >= onLine.size(); }, 3000), onLine);
    EXPECT_TRUE(spinUntil([] { return pc_cmd_valid.load() == 1; }));
    EXPECT_EQ(pc_cmd_time.load(), 700u);
}

TEST_F(SerialLinkTest, CardFramesPassThroughAndTheirAnswerReturnsOnTheLine)
{
    open();
    // The link's port takes the answers for link 1 while it lives.
    EXPECT_EQ(cards.attached(message_deal::LinkSerial), link->link());
    // Destination below 0xF000, source 0xF010: for the cards, whole with its check byte.
    const Bytes card = withPayload(0x61, {0, 0, 0x60, 0, 6, 0}, 0x0003);
    ASSERT_TRUE(pty.write(e2e::wire(card)));
    ASSERT_TRUE(spinUntil([&] { return cards.forwardedCount() == 1; }));
    const auto passed = cards.forwarded();
    EXPECT_EQ(passed[0].first, uint32_t(message_deal::LinkSerial));
    Bytes withCheck = card;
    withCheck.push_back(e2e::xorOf(card, card.size()));
    EXPECT_EQ(passed[0].second, withCheck);
    // The cards' answer goes out on the line, escaped by the link after its
    // three start bytes.
    Bytes packet = withPayload(0x61, {0, 1, 2}, 0xF010);
    packet.push_back(e2e::xorOf(packet, packet.size()));
    ASSERT_TRUE(cards.answer(message_deal::LinkSerial, packet));
    Bytes answer{0xA5, 0xA5};
    const Bytes escaped = e2e::wire(packet, false);
    answer.insert(answer.end(), escaped.begin(), escaped.end());
    EXPECT_EQ(pty.readUntil([&](const Bytes &s) { return s.size() >= answer.size(); }, 3000), answer);
    // Another frame for the cards; a request for the controller meanwhile
    // is answered at once, and the cards' answer after that is dropped.
    ASSERT_TRUE(pty.write(e2e::wire(card)));
    ASSERT_TRUE(spinUntil([&] { return cards.forwardedCount() == 2; }));
    ASSERT_TRUE(pty.write(e2e::wire(marker)));
    const Bytes markerAnswer{0, 0x09};
    std::vector<Bytes> got;
    pty.readUntil([&](const Bytes &s) { return !(got = frames(s)).empty(); }, 3000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(e2e::answer(got[0]), markerAnswer);
    EXPECT_EQ(cards.withdrawn(), std::vector<uint32_t>{message_deal::LinkSerial});
    ASSERT_TRUE(cards.answer(message_deal::LinkSerial, packet));
    EXPECT_TRUE(pty.readUntil([](const Bytes &) { return false; }, testtime::window(300)).empty()) << "the late answer went out";
    // A link that goes takes its port off the cards.
    link.reset();
    EXPECT_EQ(cards.attached(message_deal::LinkSerial), nullptr);
}

TEST_F(SerialLinkTest, WithoutAPortOrWithAnUnsupportedSpeedNoThreadRuns)
{
    {
        Jx_uart_inout absent(&cards);
        EXPECT_EQ(absent.usart1_init(2, 115200), 0u);
        EXPECT_FALSE(absent.running());
        EXPECT_FALSE(cards.answer(message_deal::LinkSerial, Bytes{0xA5, 0x5A})); // nothing to send it on
    }
    ASSERT_TRUE(pty.linkAs(root.file("/dev/ttyS2")));
    for (uint32_t baud : {14400u, 230400u, 0u}) {
        Jx_uart_inout odd;
        EXPECT_EQ(odd.usart1_init(2, baud), 0u) << baud;
        EXPECT_FALSE(odd.running()) << baud;
    }
}

TEST_F(SerialLinkTest, PortLayerOpensTheNineSpeedsAndSendsThroughRefusedModemLines)
{
    ASSERT_TRUE(pty.linkAs(root.file("/dev/ttyS2")));
    const struct {
        uint32_t baud;
        speed_t code;
    } speeds[] = {{115200, B115200}, {57600, B57600}, {38400, B38400}, {19200, B19200}, {9600, B9600},
                  {4800, B4800},     {2400, B2400},   {1200, B1200},   {300, B300}};
    serial_modules modules;
    for (const auto &s : speeds) {
        SCOPED_TRACE(s.baud);
        const int fd = modules.serial_init(2, s.baud, true);
        ASSERT_GE(fd, 0);
        termios tio{};
        ASSERT_EQ(tcgetattr(fd, &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), s.code);
        EXPECT_EQ(cfgetispeed(&tio), s.code);
        EXPECT_EQ(modules.ports().count(fd), 1u);
        // The pseudo-terminal refuses RTS; the bytes still go out.
        const Bytes bytes{0xA5, 0x01, 0x5A};
        EXPECT_EQ(modules.uart_send(fd, bytes.data(), bytes.size()), 3);
        EXPECT_EQ(pty.readUntil([](const Bytes &r) { return r.size() >= 3; }, 2000), bytes);
        modules.serial_close(fd);
        EXPECT_EQ(modules.ports().count(fd), 0u);
        // A port that is not open is refused.
        EXPECT_EQ(modules.uart_send(fd, bytes.data(), bytes.size()), -1);
    }
    EXPECT_FALSE(serial_modules::supported(14400));
    EXPECT_EQ(serial_modules::ttyS_Open(2, 14400), -1);
    EXPECT_EQ(serial_modules::ttyS_Open(7, 115200), -1); // no such node
}

} // namespace
