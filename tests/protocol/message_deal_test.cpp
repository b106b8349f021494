// Dispatcher and link channel: unknown commands, short frames, reply shape.
#include "fake_card_forwarder.h"
#include "protocol_fixture.h"

#include "protocol/link_channel.h"

namespace {

class DispatcherTest : public ProtocolFixture {};

TEST_F(DispatcherTest, UnknownCommandAnswersNothingAndLeavesBuffer)
{
    // 0x65 has no handler.
    const Bytes req = withPayload(0x65, {0x01, 0x02, 0x03});
    EXPECT_EQ(run(req), 0u);
    // The request is still in the buffer, and the 0xEE filler right after it shows nothing was
    // written past it.
    EXPECT_TRUE(std::equal(req.begin(), req.end(), buffer.begin()));
    EXPECT_EQ(buffer[req.size()], 0xEE);
}

TEST_F(DispatcherTest, FramesShorterThanTheHeaderAreNotDispatched)
{
    Bytes req = header(0x61);
    // Nine bytes, one short of the ten-byte header.
    req.pop_back();
    EXPECT_EQ(run(req), 0u);
}

TEST_F(DispatcherTest, EveryHandledCommandIsRefusedWhenTooShortForItsFields)
{
    // Header only (length 10 or 11): each handler must not read past the frame.
    const uint8_t commands[] = {0x60, 0x61, 0xA0, 0xA1, 0xB0};
    for (uint8_t cmd : commands) {
        Bytes a;
        // Header alone: each command must still answer at least one byte, with status 1 first.
        const uint32_t n = run(header(cmd), &a);
        ASSERT_GE(n, 1u) << std::hex << int(cmd);
        EXPECT_EQ(a[0], 1) << std::hex << int(cmd);
    }
    // The group commands without a sub-command answer nothing.
    EXPECT_EQ(run(header(0xA2)), 0u);
    EXPECT_EQ(run(header(0xA4)), 0u);
}

// Strips the framing and escapes from a wire reply so its plain bytes can be compared; a failed
// unescape is reported inside the test.
Bytes plainOf(const Bytes &wire)
{
    protocol_phy phy;
    Bytes out;
    EXPECT_TRUE(phy.unescape_frame(wire.data(), uint32_t(wire.size()), out));
    return out;
}

TEST_F(DispatcherTest, TcpChannelAnswersUnknownCommandWithHeaderOnlyReply)
{
    LinkChannel tcp({message_deal::LinkTcp, true, true, true});
    Bytes reply;
    ASSERT_EQ(tcp.handle(wireOf(header(0x65)), reply), LinkChannel::Outcome::Reply);
    // The header-only reply is three 0xA5 bytes, the addresses swapped (0xF010 now first), zero
    // routing bytes, command 0x65, the check byte and the closing 0x5A.
    EXPECT_EQ(reply, (Bytes{0xA5, 0xA5, 0xA5, 0x10, 0xF0, 0x00, 0xF1, 0, 0, 0, 0, 0, 0x65, 0x74, 0x5A}));
}

TEST_F(DispatcherTest, UdpChannelSendsNothingForEmptyAnswer)
{
    LinkChannel udp({message_deal::LinkUdp, true, false, true});
    // Preloaded so the test proves the channel empties it.
    Bytes reply{1};
    EXPECT_EQ(udp.handle(wireOf(header(0x65)), reply), LinkChannel::Outcome::NoReply);
    EXPECT_TRUE(reply.empty());
}

TEST_F(DispatcherTest, ReplySwapsAddressesKeepsCommandAndChecks)
{
    LinkChannel tcp({message_deal::LinkTcp, false, true, false});
    // A 0x61 read of six bytes at 0x600000.
    Bytes req = ramRequest(0x61, 0x600000, 6);
    req[4] = 0x12; // routing bytes come back unchanged
    req[8] = 0x34;
    Bytes reply;
    ASSERT_EQ(tcp.handle(wireOf(req), reply), LinkChannel::Outcome::Reply);
    const Bytes plain = plainOf(reply);
    // Ten header bytes, then status plus six data bytes, then the check byte.
    ASSERT_EQ(plain.size(), 10u + 7u + 1u);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 10), (Bytes{0x10, 0xF0, 0x00, 0xF1, 0x12, 0, 0, 0, 0x34, 0x61}));
    EXPECT_EQ(Bytes(plain.begin() + 10, plain.end() - 1), (Bytes{0, 6, 3, 9, 9, 8, 8}));
}

TEST_F(DispatcherTest, BadAndShortFramesAreDropped)
{
    LinkChannel tcp({message_deal::LinkTcp, true, true, true});
    Bytes reply;
    Bytes wire = wireOf(header(0x61));
    // Flips one bit of the check byte, which sits just before the closing byte.
    wire[wire.size() - 2] ^= 0x40; // check byte no longer matches
    EXPECT_EQ(tcp.handle(wire, reply), LinkChannel::Outcome::Bad);
    // Nine header bytes and a correct check byte: too short to answer.
    Bytes shortFrame = header(0x61);
    shortFrame.pop_back();
    EXPECT_EQ(tcp.handle(wireOf(shortFrame), reply), LinkChannel::Outcome::Bad);
    // Two bytes alone cannot hold a frame.
    EXPECT_EQ(tcp.handle(Bytes{0xA5, 0x5A}, reply), LinkChannel::Outcome::Bad);
}

TEST_F(DispatcherTest, PassThroughFramesGoToTheFpgaEngineOnlyWhereServed)
{
    FakeCardForwarder cards;
    // The fake forwarder takes frames only from the TCP link.
    cards.accepts = [](uint32_t link) { return link == message_deal::LinkTcp; };
    Bytes card = header(0x61, 0x0001);
    const Bytes wire = wireOf(card);
    Bytes reply;
    LinkChannel port({message_deal::LinkTcp, true, true, true, &cards});
    // Preset to 255 to show that forwarding leaves the owner unchanged.
    g_passby_trans_port = 255;
    EXPECT_EQ(port.handle(wire, reply), LinkChannel::Outcome::PassedThrough);
    // The link names itself; the owner is the engine's to record.
    auto forwarded = cards.forwarded();
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].first, uint32_t(message_deal::LinkTcp));
    EXPECT_EQ(g_passby_trans_port.load(), 255);
    // The forwarded frame carries the check byte: the plain frame plus one.
    EXPECT_EQ(forwarded[0].second.size(), card.size() + 1); // check byte included
    // Port 10002 style: dispatched locally (0x61 to the FPGAs is refused there).
    LinkChannel local({message_deal::LinkTcp, false, true, false, &cards});
    EXPECT_EQ(local.handle(wire, reply), LinkChannel::Outcome::Reply);
    EXPECT_EQ(cards.forwardedCount(), 1u);
    // Cards that sent nothing, and none at all: no answer either way.
    LinkChannel udp({message_deal::LinkUdp, true, false, true, &cards});
    // The forwarder is still asked, so the count rises to 2, but it declines for UDP and no answer
    // is sent.
    EXPECT_EQ(udp.handle(wire, reply), LinkChannel::Outcome::NotForwarded);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(cards.forwardedCount(), 2u);
    // With no forwarder at all, the frame is not forwarded and the count stays at 2.
    LinkChannel none({message_deal::LinkTcp, true, true, true});
    EXPECT_EQ(none.handle(wire, reply), LinkChannel::Outcome::NotForwarded);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(cards.forwardedCount(), 2u);
}

TEST_F(DispatcherTest, HostActivityIsMarkedOnlyWhereAsked)
{
    G_timeTicks = 1234;
    pc_cmd_valid = 0;
    pc_cmd_time = 0;
    Bytes reply;
    LinkChannel quiet({message_deal::LinkTcp, false, true, false});
    // This configuration leaves the host-activity marker untouched.
    quiet.handle(wireOf(header(0x65)), reply);
    EXPECT_EQ(pc_cmd_valid.load(), 0);
    LinkChannel marking({message_deal::LinkTcp, true, true, true});
    marking.handle(wireOf(header(0x65)), reply);
    EXPECT_EQ(pc_cmd_valid.load(), 1);
    // The marking configuration sets the valid flag and copies the current tick, 1234.
    EXPECT_EQ(pc_cmd_time.load(), 1234u);
}

} // namespace
