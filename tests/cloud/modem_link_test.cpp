// The 4G module's serial link over a pseudo-terminal linked at
// <root>/dev/ttyS1, the test playing the module: frames split over reads and
// several per read, the frame size bound, the reconfiguration frame and who
// clears its request, pass-through on link 4 and a missing port.
#include "fake_card_forwarder.h"
#include "pty_pair.h"
#include "spin_until.h"
#include "tests/e2e/protocol_e2e_client.h"
#include "text_commands_4g_fixture.h"

#include "cloud/uart_inout_4G.h"
#include "protocol/link_channel.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

using e2e::frames;

const Bytes kReconfiguration{0xA5, 0x10, 0xF0, 0x00, 0xF1, 0x10, 0xCC, 0x01,
                             0x00, 0x00, 0xA0, 0x01, 0x01, 0x01, 0x6D, 0x5A};
const std::string kOnline = "checkOnline 200 onlineType:4Gcat1\r\n";

// The payload is sub-command 11 followed by the text, sent as command 0xC4.
Bytes checkOnline(const std::string &text = "checkOnline\r\n")
{
    Bytes p{11};
    p.insert(p.end(), text.begin(), text.end());
    return e2e::request(0xC4, p);
}

// A checkOnline request whose wire form is exactly `wireLength` bytes (its
// text, which the command does not read, padded).
Bytes checkOnlineWire(size_t wireLength)
{
    const size_t bare = e2e::wire(checkOnline()).size();
    for (char last = 'a'; last <= 'z'; ++last) {
        std::string text = "checkOnline\r\n";
        text.append(wireLength - bare, 'x');
        text.back() = last;
        const Bytes w = e2e::wire(checkOnline(text));
        if (w.size() == wireLength)
            return w;
    }
    return {};
}

bool isOnlineAnswer(const Bytes &reply)
{
    const Bytes a = e2e::answer(reply);
    // An online answer is status 0, sub-command 11, the kOnline text and one more byte, so its
    // size is the text plus 3.
    return a.size() == kOnline.size() + 3 && a[0] == 0 && a[1] == 11 &&
           std::string(a.begin() + 2, a.end() - 1) == kOnline;
}

size_t count(const Bytes &haystack, const Bytes &needle)
{
    size_t n = 0;
    // After each match the search moves on by one byte, so overlapping occurrences are each
    // counted.
    for (auto it = haystack.begin(); (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end();
         ++it)
        ++n;
    return n;
}

class ModemLinkTest : public TextCommands4gFixture {
protected:
    void TearDown() override
    {
        // The hook points into the link, so it is unbound before reset destroys the link, and the
        // link goes before the fixture's own teardown.
        message_deal::reconfig_4g_wake = nullptr; // before the link it carries goes
        link.reset();
        TextCommands4gFixture::TearDown();
    }

    // Opens the link and wires it as the start-up does.
    void open()
    {
        ASSERT_TRUE(pty.linkAs(root.file("/dev/ttyS1")));
        link.reset(new Jx_uart_inout_4G(&cards));
        Jx_uart_inout_4G::p_uart_inout_4G = link.get();
        // usart1_init answers 0 even when no port exists (see WithoutAPortNoThreadRuns), so
        // running() is the real sign that the port opened.
        ASSERT_EQ(link->usart1_init(1, 115200), 0u);
        ASSERT_TRUE(link->running());
        // Through this hook a raised reconfiguration request wakes the link's thread.
        message_deal::reconfig_4g_wake.bind(*link, &Jx_uart_inout_4G::wake);
    }

    // Writes each chunk, then a marker request; returns what the line carried
    // up to the marker's answer, that answer included (a reconfiguration
    // frame may come before or after it).
    Bytes exchange(const std::vector<Bytes> &chunks)
    {
        for (const Bytes &c : chunks)
            EXPECT_TRUE(pty.write(c));
        // The marker goes after the chunks, and its answer marks where reading stops for this
        // exchange.
        EXPECT_TRUE(pty.write(e2e::wire(marker)));
        const auto answered = [&](const Bytes &s) {
            for (const Bytes &f : frames(s))
                if (f.size() > 9 && f[9] == marker[9] && e2e::answer(f) == markerAnswer)
                    return true;
            return false;
        };
        const Bytes stream = pty.readUntil(answered, 5000);
        EXPECT_TRUE(answered(stream)) << "the marker was not answered";
        return stream;
    }
    // The answers in `stream` to other requests than the marker.
    std::vector<Bytes> answers(const Bytes &stream) const
    {
        std::vector<Bytes> out;
        for (const Bytes &f : frames(stream))
            if (f.size() > 9 && f[9] != marker[9] && f[9] != 0xA0)
                out.push_back(f);
        return out;
    }

    PtyPair pty;
    // The cards the link was given (the FPGA engine in the program).
    FakeCardForwarder cards;
    std::unique_ptr<Jx_uart_inout_4G> link;
    // A RAM read of two fixed bytes.
    const Bytes marker = e2e::ram(0x61, 0x600002, 1);
    const Bytes markerAnswer{0, 0x09};
};

TEST_F(ModemLinkTest, FramesAcrossReadsAndSeveralPerReadAreEachAnswered)
{
    open();
    const Bytes one = e2e::wire(checkOnline());
    Bytes bad = one;
    // Flipping one bit of the byte before the last makes the frame fail its check, so it gets no
    // answer.
    bad[bad.size() - 2] ^= 0x01;
    const struct {
        const char *name;
        std::vector<Bytes> chunks;
        size_t answers;
    } cases[] = {
        {"one frame over three writes",
         {Bytes(one.begin(), one.begin() + 3), Bytes(one.begin() + 3, one.begin() + 12), Bytes(one.begin() + 12, one.end())},
         1},
        {"two frames in one write", {[&] { Bytes b = one; b.insert(b.end(), one.begin(), one.end()); return b; }()}, 2},
        {"bad check byte", {bad}, 0},
        {"stray end byte before a frame", {[&] { Bytes b{0x5A, 0x33}; b.insert(b.end(), one.begin(), one.end()); return b; }()}, 1},
        {"stray end byte alone", {Bytes{0x5A}}, 0},
        {"frame of 65557 bytes", {checkOnlineWire(65557)}, 0},
        {"frame of 65556 bytes", {checkOnlineWire(65556)}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Bytes &chunk : c.chunks)
            ASSERT_FALSE(chunk.empty());
        // Each case ends at its own marker answer, so a case's answers do not carry over into the
        // next one.
        const auto got = answers(exchange(c.chunks));
        ASSERT_EQ(got.size(), c.answers);
        for (const Bytes &reply : got) {
            EXPECT_TRUE(isOnlineAnswer(reply));
            // Addresses swapped, command kept.
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), (Bytes{0x10, 0xF0, 0x00, 0xF1}));
            EXPECT_EQ(reply[9], 0xC4);
        }
    }
    EXPECT_GE(link->link()->overlongDropped(), 1u);
}

TEST_F(ModemLinkTest, EachRaiseSendsTheReconfigurationFrameOnce)
{
    open();
    ASSERT_EQ(count(exchange({}), kReconfiguration), 0u);
    message_deal::raise_reconfig_4g();
    // The first 16 bytes after a raise must be exactly the frame.
    const Bytes got = pty.readUntil([](const Bytes &s) { return s.size() >= 16; }, 3000);
    EXPECT_EQ(got, kReconfiguration) << "sent as it is, not escaped";
    // The link clears the request once it has sent the frame, so the next exchange carries no
    // second copy.
    EXPECT_TRUE(spinUntil([] { return g_reconfig_4g.load() == 0; }));
    EXPECT_EQ(count(exchange({}), kReconfiguration), 0u) << "only once";
    message_deal::raise_reconfig_4g();
    EXPECT_EQ(pty.readUntil([](const Bytes &s) { return s.size() >= 16; }, 3000), kReconfiguration);
    // Two raises give two frames in the link's count.
    EXPECT_TRUE(spinUntil([&] { return link->link()->reconfigurationsSent() == 2u; }));
}

TEST_F(ModemLinkTest, ARaiseElsewhereIsSentAmidTheModulesFrames)
{
    open();
    std::thread raiser([] {
        // The 20 ms delay lets the raise land while the exchanges are running.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        message_deal::raise_reconfig_4g();
    });
    Bytes stream;
    size_t online = 0;
    for (int i = 0; i < 40; ++i) {
        const Bytes got = exchange({e2e::wire(checkOnline())});
        stream.insert(stream.end(), got.begin(), got.end());
        for (const Bytes &f : frames(got))
            online += isOnlineAnswer(f) ? 1 : 0;
    }
    raiser.join();
    // Once the request is taken the frame is out before any later answer.
    ASSERT_TRUE(spinUntil([] { return g_reconfig_4g.load() == 0; }));
    // This extra exchange collects the frame if it went out after the last exchange of the loop.
    const Bytes rest = exchange({});
    stream.insert(stream.end(), rest.begin(), rest.end());
    EXPECT_EQ(online, 40u);
    // One raise gives exactly one frame, and all 40 answers still arrive whole.
    EXPECT_EQ(count(stream, kReconfiguration), 1u);
    EXPECT_EQ(g_reconfig_4g.load(), 0);
}

TEST_F(ModemLinkTest, ASetupUploadedOverTheModuleLinkIsNotSentBack)
{
    open();
    // The cloud set-up file F004 of 10 bytes: start, one piece, end.
    Bytes start{'F', '0', '0', '4'};
    e2e::le(start, 10, 4);
    start.push_back(1);
    Bytes piece;
    e2e::le(piece, 102, 2);
    e2e::le(piece, 0, 4);
    e2e::le(piece, 10, 2);
    for (char c : std::string("ABCDEFGHIJ"))
        piece.push_back(uint8_t(c));
    Bytes end;
    e2e::le(end, 102, 2);
    e2e::le(end, 10, 4);
    const Bytes stream = exchange({e2e::wire(e2e::request(0xCC, start)), e2e::wire(e2e::request(0xC5, piece)),
                                   e2e::wire(e2e::request(0xC6, end))});
    const auto got = answers(stream);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(e2e::answer(got[2]), (Bytes{0, 200, 0, 102, 0})) << "the end was taken";
    // The stored file is 0xAA, then a 2-byte little-endian length of 12 (the 10 data bytes plus
    // 2), then the data.
    EXPECT_EQ(readFile("/data/configs/cloud_setinfo"), "\xAA\x0C" + std::string(1, '\0') + "ABCDEFGHIJ");
    EXPECT_EQ(count(stream, kReconfiguration), 0u);
    EXPECT_EQ(count(exchange({}), kReconfiguration), 0u);
    EXPECT_EQ(g_reconfig_4g.load(), 0);
    EXPECT_EQ(link->link()->reconfigurationsSent(), 0u);
}

TEST(ReconfigurationRequest, AReplyClearsOnlyTheRaiseItsFrameMade)
{
    g_reconfig_4g = 0;
    // Each raise returns a nonzero token that differs from the one before; clear succeeds only
    // with the latest token, 0 never clears, and take clears the request and tells whether one was
    // set.
    const uint32_t first = message_deal::raise_reconfig_4g();
    const uint32_t second = message_deal::raise_reconfig_4g();
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    // The first token is stale once a second raise has happened.
    EXPECT_FALSE(message_deal::clear_reconfig_4g(first)) << "raised again since";
    EXPECT_EQ(g_reconfig_4g.load(), 1);
    EXPECT_FALSE(message_deal::clear_reconfig_4g(0));
    EXPECT_TRUE(message_deal::clear_reconfig_4g(second));
    EXPECT_EQ(g_reconfig_4g.load(), 0);
    EXPECT_FALSE(message_deal::take_reconfig_4g());
    message_deal::raise_reconfig_4g();
    EXPECT_TRUE(message_deal::take_reconfig_4g());
    EXPECT_FALSE(message_deal::take_reconfig_4g());
    EXPECT_EQ(g_reconfig_4g.load(), 0);
}

TEST_F(ModemLinkTest, CardFramesPassThroughOnLinkFourAndTheirAnswerReturnsHere)
{
    open();
    // With this address the frame goes to the cards on Link4G, and it arrives with a XOR check
    // byte appended.
    const Bytes card = e2e::request(0x61, {0, 0, 0x60, 0, 6, 0}, 0x0003);
    ASSERT_TRUE(pty.write(e2e::wire(card)));
    ASSERT_TRUE(spinUntil([&] { return cards.forwardedCount() == 1; }));
    EXPECT_EQ(cards.forwarded()[0].first, uint32_t(message_deal::Link4G));
    Bytes withCheck = card;
    withCheck.push_back(e2e::xorOf(card, card.size()));
    EXPECT_EQ(cards.forwarded()[0].second, withCheck);
    Bytes packet = e2e::request(0x61, {0, 1, 2}, 0xF010);
    // The answer is handed over with its check byte, and the link writes it to the line without
    // that byte.
    packet.push_back(e2e::xorOf(packet, packet.size()));
    ASSERT_TRUE(cards.answer(message_deal::Link4G, packet));
    const auto got = frames(pty.readUntil([](const Bytes &s) { return !frames(s).empty(); }, 3000));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Bytes(packet.begin(), packet.end() - 1));
}

TEST_F(ModemLinkTest, WithoutAPortNoThreadRuns)
{
    // No pseudo-terminal is linked in this test, so there is no port to open.
    Jx_uart_inout_4G absent(&cards);
    EXPECT_EQ(absent.usart1_init(1, 115200), 0u);
    EXPECT_FALSE(absent.running());
    // With no running link the answer has nowhere to go and is refused.
    EXPECT_FALSE(cards.answer(message_deal::Link4G, Bytes{1, 2, 3})); // nothing to send it on
    // A raise with no link: the request stays for the link that comes.
    message_deal::raise_reconfig_4g();
    // The request stays raised for the link that comes later.
    EXPECT_EQ(g_reconfig_4g.load(), 1);
}

} // namespace
