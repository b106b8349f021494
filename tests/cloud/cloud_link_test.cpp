// The cloud client link over loopback against the stand-in cloud service,
// with ticks set by hand and passes run one at a time as the thread would.
#include "cloud/message_deal_4g.h"
#include "cloud/networkclient_manage.h"
#include "cloud_fixture.h"
#include "core/utils.h"
#include "fake_cloud_server.h"
#include "protocol/cloud_hooks.h"
#include "protocol/message_deal.h"

#include <QMutexLocker>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A queryProperty asking only for width, used as a small request that draws an answer.
const std::string kQuery = "{\"name\":\"queryProperty\",\"input\":{\"width\":\"\"}}\n";

class CloudLinkTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        // The fake server must be listening before the link is built, or the tests could not tell
        // a refused connect from a missing server.
        ASSERT_TRUE(server.listening());
        link = std::make_unique<networkclient_Manage>();
    }
    void TearDown() override
    {
        HookBase::clearAll(); // the hooks may carry the link
        // The link is destroyed only after the hooks are cleared and before the fixture's own
        // teardown.
        link.reset();
        CloudFixture::TearDown();
    }

    static void setEndpoint(std::vector<uint8_t> address, uint16_t port)
    {
        // The IPv4 address goes at mirror offsets 68 to 71 and the port little-endian at 126 and
        // 127: port 9000 is 0x2328, so byte 126 gets 0x28 and byte 127 gets 0x23.
        g_4G_property.update([&](auto &p) {
            std::copy(address.begin(), address.end(), p.begin() + 68);
            p[126] = uint8_t(port);
            p[127] = uint8_t(port >> 8);
            return 0;
        });
    }
    void useServer(const FakeCloudServer &s, uint8_t last = 1) { setEndpoint({127, 0, 0, last}, uint16_t(s.port())); }

    void pass(int waitMs = 0) { link->acceptPass(waitMs); }
    // The tick is set before the pass, so the link's tick comparisons see exactly this time.
    void passAt(uint32_t tick, int waitMs = 0)
    {
        G_timeTicks = tick;
        pass(waitMs);
    }

    void connectNow()
    {
        useServer(server);
        pass();
        ASSERT_EQ(link->connected.load(), 1);
        ASSERT_TRUE(server.waitLogins(1, 3000));
    }

    static void setOnline(uint8_t online)
    {
        // A 57-byte report beginning 0xAA with the rest zero, then byte 56 overwritten; the tests
        // below treat that byte as the module's online flag.
        const uint8_t report[57] = {0xAA};
        g_4G_RAM.write(0, report, sizeof report);
        g_4G_RAM.write(56, &online, 1);
    }

    FakeCloudServer server;
    std::unique_ptr<networkclient_Manage> link;
};

TEST_F(CloudLinkTest, WithoutAServerPortNothingIsTried)
{
    // Port 0: 22 passes over 11000 ticks make no attempt and record no endpoint.
    setEndpoint({127, 0, 0, 1}, 0);
    for (uint32_t t = 1000; t < 12000; t += 500)
        passAt(t);
    EXPECT_EQ(link->connected.load(), 0);
    EXPECT_EQ(link->endpoint(), "");
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(CloudLinkTest, OneLoginAfterConnectingThenAKeepAliveAfterMoreThan2000Ticks)
{
    G_timeTicks = 5000;
    // Login at tick 5000, so state_since is 5000 and the link waits in LINK_WAITING.
    connectNow();
    EXPECT_EQ(link->link_state.load(), networkclient_Manage::LINK_WAITING);
    EXPECT_EQ(link->state_since.load(), 5000u);
    EXPECT_EQ(link->endpoint(), "127.0.0.1:" + std::to_string(server.port()));
    const auto logins = server.framesNamed("login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].command(), 0x8001);
    EXPECT_TRUE(logins[0].headerOk());
    EXPECT_TRUE(logins[0].crcOk());

    for (uint32_t t : {5001u, 6000u, 7000u})
        passAt(t);
    // 7000 minus 5000 is 2000, which is not more than 2000, so the link keeps waiting.
    passAt(7000); // 2000 ticks: not more than 2000
    EXPECT_EQ(link->link_state.load(), networkclient_Manage::LINK_WAITING);
    passAt(7001); // more than 2000: due
    EXPECT_EQ(link->link_state.load(), networkclient_Manage::LINK_DUE);
    // The pass that marks the link due sends nothing; the keep-alive login waits for the following
    // pass.
    EXPECT_FALSE(server.waitLogins(2, testtime::window(200)));
    pass(); // the pass after: the keep-alive
    EXPECT_TRUE(server.waitLogins(2, 3000));
    EXPECT_EQ(link->state_since.load(), 7001u);
    // The keep-alive goes on the same socket, so the server still counts one connection.
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(CloudLinkTest, HandledFramesPostponeTheKeepAlive)
{
    G_timeTicks = 1000;
    connectNow();
    G_timeTicks = 2500;
    ASSERT_TRUE(server.send(cloudwire::frame(0x0004, kQuery)));
    // The handled frame at tick 2500 moves state_since from 1000 to 2500.
    pass(3000); // answered on the same socket in this pass
    ASSERT_TRUE(server.waitAnswers(1, 3000));
    EXPECT_EQ(server.answers()[0].command(), 0x8004);
    EXPECT_EQ(link->state_since.load(), 2500u);
    passAt(3001); // 2001 after the login, but only 501 after the handled frame
    pass();
    EXPECT_FALSE(server.waitLogins(2, testtime::window(200)));
    // 4501 minus 2500 is 2001, so this pass marks the link due and the next one sends.
    passAt(4501);
    pass();
    EXPECT_TRUE(server.waitLogins(2, 3000));
}

TEST_F(CloudLinkTest, EveryFrameOfAChunkAndFramesSplitOverChunksAreAnswered)
{
    connectNow();
    const Bytes a = cloudwire::frame(0x0001, kQuery), b = cloudwire::frame(0x0002, "{\"name\":\"restoreFactory\"}\n");
    Bytes two = a;
    two.insert(two.end(), b.begin(), b.end());
    ASSERT_TRUE(server.send(two));
    // Both frames of one chunk are answered, each with bit 15 set on its command.
    for (int i = 0; i < 20 && server.answers().size() < 2; ++i)
        pass(200);
    ASSERT_TRUE(server.waitAnswers(2, 2000));
    // Byte by byte.
    std::atomic<bool> sent{false};
    BoundedThread sender([&] {
        server.sendPieces(a, 1, 2);
        sent = true;
    });
    // Passes keep running until the sender has handed over every byte, up to 10 s; the extra
    // passes afterwards take up what is left.
    const auto end = testtime::Limit(10000).deadline();
    while (!sent && std::chrono::steady_clock::now() < end)
        pass(50);
    ASSERT_TRUE(sender.endsWithin(2000)) << "the pieces were not all taken";
    for (int i = 0; i < 10; ++i)
        pass(20);
    ASSERT_TRUE(server.waitAnswers(3, 2000));
    const auto answers = server.answers();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].command(), 0x8001);
    EXPECT_EQ(answers[1].command(), 0x8002);
    EXPECT_EQ(answers[2].command(), 0x8001);
}

TEST_F(CloudLinkTest, ModuleOnlineClosesTheLinkAtTheNextDuePassAndIsCheckedEvery2001Ticks)
{
    G_timeTicks = 1000;
    connectNow();
    setOnline(1);
    // Login at 1000; at 2000 only 1000 ticks have passed, so the online flag is not looked at yet.
    passAt(2000);
    EXPECT_EQ(link->connected.load(), 1); // not due yet
    passAt(3001);
    pass(); // due: the module is online, the link closes
    EXPECT_EQ(link->connected.load(), 0);
    EXPECT_EQ(link->link_state.load(), networkclient_Manage::LINK_WAITING);
    EXPECT_TRUE(server.waitClosedByPeer(1, 3000));
    // Offline again, but the next look is 2001 ticks later.
    setOnline(0);
    // 5001 minus 3001 is 2000, not more than 2000, so the link does not look again.
    passAt(5001);
    pass();
    EXPECT_EQ(server.connections(), 1);
    // At 5002 it is 2001 ticks since the last look; the module is offline, so the link connects
    // again and logs in.
    passAt(5002);
    pass();
    EXPECT_EQ(link->connected.load(), 1);
    EXPECT_TRUE(server.waitLogins(2, 3000));
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(CloudLinkTest, ModuleOnlineAtEveryLookKeepsTheLinkDown)
{
    G_timeTicks = 100;
    setOnline(1);
    useServer(server);
    pass();
    EXPECT_EQ(link->connected.load(), 0);
    EXPECT_EQ(link->link_state.load(), networkclient_Manage::LINK_WAITING);
    // Online from the first look, so 16 passes up to tick 10000 never connect.
    for (uint32_t t = 200; t <= 10000; t += 700)
        passAt(t);
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(CloudLinkTest, ReconnectRequestClosesAndConnectsToTheNewEndpoint)
{
    FakeCloudServer other("127.0.0.2");
    ASSERT_TRUE(other.listening());
    connectNow();
    useServer(other, 2);
    // The new endpoint is already in the mirror; the flag set here is cleared by the next pass,
    // which closes the old socket and connects to 127.0.0.2.
    CloudHooks::raise_reconnect();
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 1);
    pass();
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 0);
    EXPECT_TRUE(server.waitClosedByPeer(1, 3000));
    EXPECT_TRUE(other.waitLogins(1, 3000));
    EXPECT_EQ(link->connected.load(), 1);
    EXPECT_EQ(link->endpoint(), "127.0.0.2:" + std::to_string(other.port()));
}

TEST_F(CloudLinkTest, ServerClosingBringsAReconnectAndALogin)
{
    connectNow();
    server.closeClient();
    // Up to 10 passes with 500 ms waits until the server sees a second connection, which sends a
    // new login.
    for (int i = 0; i < 10 && server.connections() < 2; ++i)
        pass(500);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_TRUE(server.waitLogins(2, 3000));
    EXPECT_EQ(link->connected.load(), 1);
}

TEST_F(CloudLinkTest, FailedAttemptsAre100TicksApart)
{
    int port = 0;
    {
        // The server is destroyed at once, so its port has no listener.
        FakeCloudServer gone;
        port = gone.port();
    }
    setEndpoint({127, 0, 0, 1}, uint16_t(port));
    passAt(1000);
    EXPECT_EQ(link->connected.load(), 0);
    // The server appears; the next attempt waits for its 100 ticks.
    FakeCloudServer late("127.0.0.1", port);
    ASSERT_TRUE(late.listening());
    // 1050 and 1099 are under 100 ticks after the failure; dueWaitMs still shows time left. At
    // 1100, exactly 100 ticks, the attempt goes ahead.
    passAt(1050);
    passAt(1099);
    EXPECT_EQ(late.connections(), 0);
    EXPECT_GT(link->dueWaitMs(), 0);
    passAt(1100);
    EXPECT_EQ(link->connected.load(), 1);
    EXPECT_TRUE(late.waitLogins(1, 3000));
}

TEST_F(CloudLinkTest, AddressOutsideLoopbackIsRefusedAndLogged)
{
    setEndpoint({10, 0, 0, 5}, 9000);
    testing::internal::CaptureStdout();
    passAt(1000);
    passAt(1050);
    passAt(1100);
    passAt(1150);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(link->connected.load(), 0);
    EXPECT_EQ(link->endpoint(), "10.0.0.5:9000");
    // Two attempts in 150 ticks, each refused before anything is sent.
    size_t refusals = 0;
    for (size_t at = printed.find("10.0.0.5:9000 refused"); at != std::string::npos;
         at = printed.find("10.0.0.5:9000 refused", at + 1))
        ++refusals;
    // Attempts are 100 ticks apart, so only the passes at 1000 and 1100 try; 1050 and 1150 are too
    // early.
    EXPECT_EQ(refusals, 2u) << printed;
}

TEST_F(CloudLinkTest, ThreadWaitsAndWakesForANewServer)
{
    setEndpoint({127, 0, 0, 1}, 0);
    // With no port the thread's idle wait is 1000 ms.
    EXPECT_EQ(link->dueWaitMs(), 1000);
    ASSERT_EQ(link->initialize(), 0);
    writeBarcode("serveraddress:127.0.0.1 serverport:" + std::to_string(server.port()) + "\r");
    wireCloudHooks(*link);
    const auto start = std::chrono::steady_clock::now();
    // The reload takes the barcode's address and port; a login within 900 ms shows the thread woke
    // early instead of ending its 1000 ms wait.
    EXPECT_TRUE(CloudHooks::reload());
    EXPECT_TRUE(server.waitLogins(1, 3000));
    // Woken by the reload rather than at the end of its idle wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    link->stop();
}

TEST_F(CloudLinkTest, AWakeCutsTheReceiveWaitShort)
{
    FakeCloudServer other("127.0.0.2");
    ASSERT_TRUE(other.listening());
    useServer(server);
    ASSERT_EQ(link->initialize(), 0);
    ASSERT_TRUE(server.waitLogins(1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the thread is in its receive wait
    wireCloudHooks(*link);
    useServer(other, 2);
    const auto start = std::chrono::steady_clock::now();
    CloudHooks::raise_reconnect();
    // The reconnect wakes the thread out of its receive wait, so the login on the other server
    // comes well within 1500 ms.
    EXPECT_TRUE(other.waitLogins(1, 3000));
    // Well before the 3 s the receive wait would have lasted.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    link->stop();
}

TEST_F(CloudLinkTest, ReloadsAndReportsDuringConnectsNeverGiveAMixedEndpoint)
{
    FakeCloudServer other("127.0.0.2");
    ASSERT_TRUE(other.listening());
    const Bytes fa = barcodeImage("serveraddress:127.0.0.1 serverport:" + std::to_string(server.port()) + "\r");
    const Bytes fb = barcodeImage("serveraddress:127.0.0.2 serverport:" + std::to_string(other.port()) + "\r");
    writeFile("/data/configs/cloud_barcode", fa);
    ASSERT_EQ(message_deal_4g::get_4G_property(), 0);
    // The churn keeps rewriting the settings between the two images while the passes run.
    SettingsChurn churn(fa, fb, 0);
    int connects = 0;
    for (int i = 0; i < 30; ++i) {
        // Forcing a reconnect makes each of the 30 passes read the endpoint anew.
        g_rconfig_device_zavodezav = 1;
        pass();
        connects += link->connected.load();
    }
    churn.stop();
    // All 30 passes must connect, and the two servers together must see exactly 30 connections, so
    // every attempt used an address and a port from the same image.
    EXPECT_EQ(connects, 30);
    EXPECT_TRUE(server.waitFor([&] { return server.connections() + other.connections() == 30; }, 3000))
        << server.connections() << " + " << other.connections();
}

} // namespace
