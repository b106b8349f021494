// The cloud link as the cloud service sees it: the program started with a
// fresh root whose cloud settings name a stand-in service on loopback.
#include "cloud_wire.h"
#include "fake_cloud_server.h"
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "request_report.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using cloudwire::Frame;

const std::string kCore = "LuatOS-Air_V0026_RDA8910_TTS_FLOAT";
// The device id as text; barcodeFor writes it into the barcode, and login() puts it into the
// expected body.
const std::string kId = "00A1B2C3D4E5F6A7B8C9D0E1";
// The same id as the twelve bytes of kId's hex pairs. Every frame the program sends must carry it
// in its header, and ask() stamps its requests with it.
const cloudwire::Id kIdBytes{0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xA7, 0xB8, 0xC9, 0xD0, 0xE1};

// Builds the cloud_barcode file image from one line of space-separated key:value settings ending
// in a carriage return. The address defaults to loopback. Other tests pass port 9, port 0, or an
// address outside loopback to see what the link does then.
std::string barcodeFor(int port, const std::string &address = "127.0.0.1")
{
    return cloudwire::barcodeImage("deviceid:" + kId + " serveraddress:" + address + " serverport:" + std::to_string(port) + "\r");
}

// Each test gets a fresh server and a fresh program. server is declared before k48, so its port
// exists before the program is configured, and k48 is destroyed before server.
class CloudE2E : public ::testing::Test {
protected:
    // An empty barcode writes no cloud_barcode file at all, which leaves the identity to other
    // settings files or to none. A failing ASSERT in this helper returns only from the helper, so
    // the calling test goes on to its own next check.
    void startWith(const std::string &barcode)
    {
        if (!barcode.empty()) {
            ASSERT_TRUE(k48.writeFile("/data/configs/cloud_barcode", barcode));
        }
        ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    }

    // Polls the state dump every 100 ms until every wanted key has its wanted value, and returns
    // false at the deadline. The do-while makes at least one poll even when the limit has already
    // run out. last keeps the newest dump, so after a success a caller can read further keys from
    // it.
    bool waitState(const std::map<std::string, std::string> &want, testtime::Limit limit)
    {
        const auto end = limit.deadline();
        do {
            // A failed dump counts as not done. A key missing from the dump reads as the empty
            // string through operator[].
            bool all = k48.tryStateDump(last);
            for (const auto &kv : want)
                all = all && last[kv.first] == kv.second;
            if (all)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // The LED size as the control protocol reads it from the block.
    std::pair<int, int> ledSize()
    {
        e2e::TcpClient c(k48.port(5005));
        // Reads four bytes at 1378 with command 0x61: a status byte, then width and height, each
        // low byte first. Any answer that is not exactly five bytes gives (-1, -1), which no login
        // body would match.
        const e2e::Bytes a = e2e::answer(c.transact(e2e::ram(0x61, 1378, 4)));
        return a.size() == 5 ? std::make_pair(a[1] | a[2] << 8, a[3] | a[4] << 8) : std::make_pair(-1, -1);
    }

    std::string login(int width, int height, const std::string &fpgaVersion, const std::string &id = kId)
    {
        // The exact body a login must carry. It is compared as a string, so field order, the
        // quoting of numbers and the trailing newline all matter. An empty fpgaVersion is what a
        // login carries while FPGA 0 is down.
        return "{\"name\":\"login\",\"input\":{\"deviceid\":\"" + id +
               "\",\"controllertype\":\"0x7652\",\"controllername\":\"ZUV01\",\"clouduserid\":\"TEST001\","
               "\"width\":\"" + std::to_string(width) + "\",\"height\":\"" + std::to_string(height) +
               "\",\"volume\":\"100\",\"firmwareversion\":\"26033010\",\"fpgaversion\":\"" + fpgaVersion +
               "\",\"coreversion\":\"" + kCore + "\"}}\n";
    }

    // The answer body to one request (empty when none came in `ms`).
    std::string ask(const std::string &body, uint16_t command = 0x0021, testtime::Limit limit = 5000)
    {
        // Answers are counted before sending, so the first one to arrive after this point is taken
        // as this request's answer. Nothing else may be answered in between.
        const size_t before = server.answers().size();
        // The reserved value 0xBEEF lets a test check that the answer copies it back.
        const e2e::Bytes request = cloudwire::frame(command, body, kIdBytes, 0xBEEF);
        // With no connection, or with no answer within the limit, the failure is reported and an
        // empty body is returned, so the caller's comparison fails with the report beside it.
        if (!server.send(request)) {
            RequestReport::unanswered("cloud link (the service's end)", 0, true, RequestReport::Outcome::Closed,
                                      request, limit, "the program holds no connection to the service");
            return std::string();
        }
        if (!server.waitAnswers(before + 1, limit)) {
            RequestReport::unanswered("cloud link (the service's end)", 0, true, RequestReport::Outcome::Silent,
                                      request, limit);
            return std::string();
        }
        return server.answers()[before].body();
    }

    // Expects the single status byte 0 as the whole answer.
    void sendTcpControl(const e2e::Bytes &plain) { sendTcpControlAnswered(plain, e2e::Bytes{0}); }

    void sendTcpControlAnswered(const e2e::Bytes &plain, const e2e::Bytes &expected)
    {
        // Opens a new connection for each control write; none is kept open across calls.
        e2e::TcpClient c(k48.port(5005));
        ASSERT_EQ(e2e::answer(c.transact(plain)), expected);
    }

    FakeCloudServer server;
    K48Process k48;
    // The last state dump that waitState read.
    std::map<std::string, std::string> last;
};

TEST_F(CloudE2E, LogsInAfterEveryConnectWithItsIdentityAndSize)
{
    // The server must be listening before the start, since the barcode names its port.
    ASSERT_TRUE(server.listening());
    startWith(barcodeFor(server.port()));
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();
    // Only the framing of the first login is checked, because it may go out before FPGA 0 runs,
    // when its fpgaversion is not yet known. A login goes out as command 0x8001 with reserved 0.
    const Frame first = server.framesNamed("login")[0];
    EXPECT_EQ(first.command(), 0x8001);
    EXPECT_EQ(first.id(), kIdBytes);
    EXPECT_EQ(first.reserved(), 0);
    EXPECT_TRUE(first.headerOk());
    EXPECT_TRUE(first.crcOk());
    // The header's length field must match the body the frame actually carries.
    EXPECT_EQ(first.bodyLength(), first.body().size());

    // Once FPGA 0 runs, a new connection's login carries its version
    // (registers 31, 30, 29, 28 of the chip).
    ASSERT_TRUE(waitState({{"mcu_fpga0.reg80", "3"}, {"mcu_fpga0.bringup", "7"}, {"cloud.connected", "1"}}, 30000))
        << k48.output();
    EXPECT_EQ(last["cloud.endpoint"], "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(last["cloud.link_state"], "80");
    // Four register values, each parsed as hex (std::stoi in base 16 accepts a 0x prefix) and
    // printed as two upper-case digits. Registers 0x12, 0x34, 0x56 and 0x78 give "12345678": eight
    // characters plus the terminator fill the nine-byte buffer.
    char version[9];
    std::snprintf(version, sizeof version, "%02X%02X%02X%02X", std::stoi(last["fpga0.reg31"], nullptr, 16),
                  std::stoi(last["fpga0.reg30"], nullptr, 16), std::stoi(last["fpga0.reg29"], nullptr, 16),
                  std::stoi(last["fpga0.reg28"], nullptr, 16));
    // Read before the reconnect, so the second login can be checked against the size the program
    // held.
    const auto size = ledSize();
    // Closing the server's side makes the program connect again and log in anew, so the connection
    // count becomes two.
    server.closeClient();
    ASSERT_TRUE(server.waitLogins(2, 10000)) << k48.output();
    EXPECT_EQ(server.connections(), 2);
    const Frame second = server.framesNamed("login")[1];
    EXPECT_EQ(second.body(), login(size.first, size.second, version));
    // Beyond the body, the whole second frame must equal what cloudwire::frame builds from it,
    // with the id and the default reserved value.
    EXPECT_EQ(second.bytes, cloudwire::frame(0x8001, login(size.first, size.second, version), kIdBytes));

    // The device page tells a host that the cloud settings loaded and FPGA 0 runs.
    e2e::TcpClient c(k48.port(5005));
    // Status 0, then the page byte. With no settings file, the same read gives 0 in the
    // no-settings test.
    EXPECT_EQ(e2e::answer(c.transact(e2e::ram(0x61, 0xA0000000, 1))), (e2e::Bytes{0, 0xAA}));
}

TEST_F(CloudE2E, AnswersTheServiceCommands)
{
    startWith(barcodeFor(server.port()));
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();
    // The size read below is taken once FPGA 0 runs.
    ASSERT_TRUE(waitState({{"mcu_fpga0.reg80", "3"}}, 30000));
    const auto size = ledSize();

    // The answer keeps the request's identity and reserved bytes and flips bit 15.
    EXPECT_EQ(ask("{\"name\":\"restoreFactory\"}", 0x0003),
              "{\"name\":\"restoreFactory\",\"output\":{\"minwaittime\":\"60\",\"maxwaittime\":\"120\"}}\n");
    // The newest answer is the one to restoreFactory, which was sent as command 0x0003 with
    // reserved 0xBEEF.
    const Frame answer = server.answers().back();
    EXPECT_EQ(answer.command(), 0x8003);
    EXPECT_EQ(answer.id(), kIdBytes);
    EXPECT_EQ(answer.reserved(), 0xBEEF);
    EXPECT_TRUE(answer.headerOk());
    EXPECT_TRUE(answer.crcOk());

    // The input names height, width and deviceid in that order, but the output lists deviceid,
    // width, height. Only the named properties come back.
    EXPECT_EQ(ask("{\"name\":\"queryProperty\",\"input\":{\"height\":\"\",\"width\":\"\",\"deviceid\":\"\"}}"),
              "{\"name\":\"queryProperty\",\"output\":{\"deviceid\":\"" + kId + "\",\"width\":\"" +
                  std::to_string(size.first) + "\",\"height\":\"" + std::to_string(size.second) + "\"}}\n");
    // With no input object, the output is an empty string rather than an object.
    EXPECT_EQ(ask("{\"name\":\"queryProperty\"}"), "{\"name\":\"queryProperty\",\"output\":\"\"}\n");

    // Without a 4G module: no module version.
    const std::string noModule = ask("{\"name\":\"queryFirmwareVersion\"}");
    EXPECT_EQ(noModule.find("4gversion"), std::string::npos) << noModule;
    EXPECT_EQ(noModule.find("coreversion"), std::string::npos) << noModule;
    // Only the start of fpgaversion is fixed, since the rest follows FPGA 0's registers. The
    // firmware version here carries a 0x prefix that the login body's version does not.
    EXPECT_NE(noModule.find("{\"firmwareversion\":\"0x26033010\",\"fpgaversion\":\"20"), std::string::npos) << noModule;
    // A module report written to the 4G mirror over the control protocol.
    e2e::Bytes report(56, 0);
    report[0] = 0xAA;
    const e2e::Bytes version{0x26, 0x03, 0x30, 0x01};
    std::copy(version.begin(), version.end(), report.begin() + 1);
    const std::string iccid = "89860012345678901234", imsi = "460001234567890", imei = "861234567890123";
    std::copy(iccid.begin(), iccid.end(), report.begin() + 5);
    std::copy(imsi.begin(), imsi.end(), report.begin() + 25);
    std::copy(imei.begin(), imei.end(), report.begin() + 40);
    report[55] = 17;
    // Written with command 0x60 at 0xA1000000, the whole report in one write; the answer must be
    // status 0 alone.
    sendTcpControl(e2e::ram(0x60, 0xA1000000, uint16_t(report.size()), report));
    const std::string withModule = ask("{\"name\":\"queryFirmwareVersion\"}");
    // The version bytes 26 03 30 01 come back as the digits 26033001 inside 4gversion, and
    // coreversion now closes the output.
    EXPECT_NE(withModule.find("\"4gversion\":\"200x26033001\",\"coreversion\":\"" + kCore + "\"}}\n"),
              std::string::npos)
        << withModule;
    // The text fields come back as written, and the signal byte 17 comes back as the decimal
    // string "17".
    EXPECT_EQ(ask("{\"name\":\"get4GModuleInfo\"}"),
              "{\"name\":\"get4GModuleInfo\",\"output\":{\"onboard\":\"1\",\"iccid\":\"" + iccid + "\",\"imsi\":\"" +
                  imsi + "\",\"imei\":\"" + imei + "\",\"signal\":\"17\"}}\n");
    // Byte 0 of the mirror reads 170, the decimal form of 0xAA. Byte 56, just past the report,
    // stays zero.
    EXPECT_TRUE(waitState({{"cloud.g_4G_RAM_0", "170"}, {"cloud.g_4G_RAM_56", "0"}}, 3000));

    // Reboot: answered, then the tick runs "reboot" once, 300 ticks later.
    auto reboots = [&] {
        // Counts the lines of the command log that are exactly "reboot".
        const auto lines = k48.commandLog();
        return std::count(lines.begin(), lines.end(), std::string("reboot"));
    };
    EXPECT_EQ(ask("{\"name\":\"reboot\"}"),
              "{\"name\":\"reboot\",\"output\":{\"minwaittime\":\"60\",\"maxwaittime\":\"120\"}}\n");
    // The reboot must not have run yet at this point.
    const long stamp = std::stol(k48.stateValue("core.G_timeTicks"));
    EXPECT_EQ(reboots(), 0);
    // Waits for the command log to name reboot. The tick check that follows uses stamp + 200
    // rather than 300, which allows up to 100 ticks between the answer and the reading of the
    // stamp.
    ASSERT_TRUE(k48.waitForFile("/var/log/commands.log", 15000, "reboot"));
    // (The stamp was read a little after the answer; the reboot comes 300
    // ticks after the answer.)
    EXPECT_GE(std::stol(k48.stateValue("core.G_timeTicks")), stamp + 200);
    // A further second with no second reboot line shows it ran only once.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(reboots(), 1);

    const std::string out = k48.output();
    // Each handled command leaves a status line in the output, and every listed line must appear
    // somewhere in it.
    for (const char *line : {"Status: restoreFactory\n", "Status: queryProperty\n", "Status: queryFirmwareVersion\n",
                             "Status: get4GModuleInfo\n", "Status: reboot\n", "controllertype not found.\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // Every byte the program sent was parsed as a frame on the server's side.
    EXPECT_EQ(server.garbage(), 0u);
}

TEST_F(CloudE2E, BadInputGetsNoAnswerAndTheLinkStaysUp)
{
    startWith(barcodeFor(server.port()));
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();
    const std::string good = "{\"name\":\"restoreFactory\"}";
    const std::string goodAnswer =
        "{\"name\":\"restoreFactory\",\"output\":{\"minwaittime\":\"60\",\"maxwaittime\":\"120\"}}\n";

    // The bad frames use commands 1 to 7, all different from the 0x0009 asked next, so any stray
    // answer would show. Byte 26 is the header check, the XOR of bytes 0 to 25, so flipping it
    // spoils the header alone.
    e2e::Bytes badCheck = cloudwire::frame(1, good);
    badCheck[26] ^= 0x55;
    e2e::Bytes badCrc = cloudwire::frame(2, good);
    // Flips the lowest bit of the final byte, the frame's trailing check, and leaves the header
    // intact.
    badCrc.back() ^= 0x01;
    e2e::Bytes wrongLength = cloudwire::frame(3, good);
    // Lowers byte 20 by 4 and then recomputes the header check, so the header is consistent with
    // itself but its length disagrees with the body sent.
    wrongLength[20] = uint8_t(wrongLength[20] - 4);
    wrongLength[26] = cloudwire::xorOf(wrongLength.data(), 26);
    // Forty nested arrays around 1; with the outer object around them, the value sits 41 levels
    // deep.
    std::string deep = "1";
    for (int i = 0; i < 40; ++i)
        deep = "[" + deep + "]";
    // 64 KiB of bytes i*37+11 cut to eight bits, which repeat every 256 bytes: 11, 48, 85, and so
    // on.
    e2e::Bytes garbage(65536);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 37 + 11);
    // "Reboot" differs from the handled name only in case. The next two frames lack a complete
    // name. The seventh names reboot but carries the deep value.
    const std::vector<e2e::Bytes> bad = {
        badCheck,
        badCrc,
        wrongLength,
        cloudwire::frame(4, "{\"name\":\"Reboot\"}"),
        cloudwire::frame(5, "{\"name\":"),
        cloudwire::frame(6, "{\"input\":{}}"),
        cloudwire::frame(7, "{\"name\":\"reboot\",\"x\":" + deep + "}"),
        garbage,
    };
    // Sent one by one on the single connection, 50 ms apart.
    for (const e2e::Bytes &b : bad) {
        ASSERT_TRUE(server.send(b));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The next good frame is the first thing answered.
    EXPECT_EQ(ask(good, 0x0009), goodAnswer);
    // Exactly one answer in total means none of the bad frames was answered. A single connection
    // means the link was never dropped and opened again.
    EXPECT_EQ(server.answers().size(), 1u);
    EXPECT_EQ(server.answers()[0].command(), 0x8009);
    EXPECT_EQ(server.connections(), 1);

    // Split at every byte: answered once.
    ASSERT_TRUE(server.sendPieces(cloudwire::frame(0x000A, good), 1, 2));
    ASSERT_TRUE(server.waitAnswers(2, 5000));
    // Two frames in one write: each answered.
    e2e::Bytes two = cloudwire::frame(0x000B, good);
    const e2e::Bytes second = cloudwire::frame(0x000C, "{\"name\":\"queryProperty\"}");
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(server.send(two));
    // Both frames of the one write must be answered, which brings the total to four.
    ASSERT_TRUE(server.waitAnswers(4, 5000));
    // A further 300 ms lets any extra answer arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto answers = server.answers();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[1].command(), 0x800A);
    EXPECT_EQ(answers[2].command(), 0x800B);
    EXPECT_EQ(answers[3].command(), 0x800C);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(k48.stateValue("cloud.connected"), "1");
    // Nothing that reached the handler asked for a reboot.
    const auto lines = k48.commandLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("reboot")), 0);
}

TEST_F(CloudE2E, IdentityFromTheSetupFileAndTheBarcodeSettingAndNoFpgaVersionWhileFpga0IsDown)
{
    // cloud_setinfo as the control protocol stores it: 0xAA, the payload
    // length + 2, a payload of 27 bytes; byte 21 marks the endpoint at
    // 22..25, the port at 26..27.
    std::string setinfo(30, '\0');
    setinfo[0] = char(0xAA);
    setinfo[1] = char(27 + 2);
    setinfo[21] = 1;
    setinfo[22] = 127;
    setinfo[25] = 1;
    // Bytes 22 to 25 hold 127, 0, 0, 1, and the port goes low byte first. For example, port 40000
    // (0x9C40) gives 0x40 at byte 26 and 0x9C at byte 27.
    setinfo[26] = char(server.port() & 0xFF);
    setinfo[27] = char(server.port() >> 8);
    ASSERT_TRUE(k48.writeFile("/data/configs/cloud_setinfo", setinfo));
    // The Barcode setting supplies the device id. The login must carry its bytes in the header and
    // its text in the body.
    ASSERT_TRUE(k48.writeFile("/data/configs/tcpip.ini", "[config]\nBarcode=0A0B0C0D0E0F101112131415\n"));
    // Keeps FPGA 0 down while FPGA 1 runs, so the login's fpgaversion is empty.
    ASSERT_TRUE(k48.writeFile("/sim/board.json", "{\"faults\": {\"clockgen0_absent\": 1}}"));
    // No cloud_barcode file is written, so the endpoint comes from cloud_setinfo only.
    startWith(std::string());
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();
    ASSERT_TRUE(waitState({{"mcu_fpga1.reg80", "3"}}, 30000)) << k48.output();
    EXPECT_NE(last["mcu_fpga0.reg80"], "3");
    const auto size = ledSize();
    server.closeClient();
    // The login checked is the second one, made after FPGA 1 runs, against the size the program
    // reports.
    ASSERT_TRUE(server.waitLogins(2, 10000));
    const Frame f = server.framesNamed("login")[1];
    const cloudwire::Id id{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    EXPECT_EQ(f.id(), id);
    EXPECT_EQ(f.body(), login(size.first, size.second, "", "0A0B0C0D0E0F101112131415"));
}

TEST_F(CloudE2E, TheServiceReadsTheReceivingCardCount)
{
    // Cards on FPGA 0 ports 0 (4) and 3 (2) and on FPGA 1 port 1 (3): nine.
    ASSERT_TRUE(k48.writeFile("/sim/board.json", "{\"cards\": [[4, 0, 0, 2], [0, 3]]}\n"));
    startWith(barcodeFor(server.port()));
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();
    // The output lists the total before the online count, although the input asks in the other
    // order.
    const std::string nine = "{\"name\":\"queryProperty\",\"output\":{\"recvcardtotalnum\":\"9\","
                             "\"recvcardonlinenum\":\"9\"}}\n";
    // The search finds the cards a few sweeps after both FPGAs run.
    std::string got;
    // Asks until the count shows, for up to 60 s. Each ask may itself wait 5 s, and an empty body
    // (no answer) just means another round.
    const auto end = testtime::deadline(60000);
    do {
        got = ask("{\"name\":\"queryProperty\",\"input\":{\"recvcardonlinenum\":\"\",\"recvcardtotalnum\":\"\"}}");
        if (got == nine)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    EXPECT_EQ(got, nine);
}

TEST_F(CloudE2E, ASetupLongerThanTheLoaderReadsIsRefusedWholeAndTheLinkComesBackAfterARestart)
{
    const std::string barcode = barcodeFor(server.port());
    startWith(barcode);
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();
    // Set-ups longer than the 1024 bytes the cloud settings loader reads,
    // from a host: the start is refused (66), and so is every piece and the end.
    e2e::TcpClient c(k48.port(5005));
    ASSERT_TRUE(c.ok());
    // Every length is over 1024, so each of these set-ups must be refused.
    for (uint32_t length : {1025u, 2000u, 5000u}) {
        SCOPED_TRACE(length);
        // The start request: the text F004, the length in four bytes low first, then 1.
        e2e::Bytes start{'F', '0', '0', '4'};
        e2e::le(start, length, 4);
        start.push_back(1);
        // Status 1 and code 66 mark a refused start. 102 is the same value the pieces and the end
        // carry first.
        EXPECT_EQ(e2e::answer(c.transact(e2e::request(0xCC, start))), (e2e::Bytes{1, 66, 1, 102, 0}));
        // Pieces of at most 1000 bytes: 1025 goes as 1000 and 25, 2000 as two of 1000, and 5000 as
        // five.
        for (uint32_t at = 0; at < length; at += 1000) {
            const uint32_t n = std::min(1000u, length - at);
            // Each piece is 102 in two bytes, its offset in four, its length in two, then that
            // many 0x5A bytes.
            e2e::Bytes piece;
            e2e::le(piece, 102, 2);
            e2e::le(piece, at, 4);
            e2e::le(piece, n, 2);
            piece.resize(piece.size() + n, 0x5A);
            const e2e::Bytes a = e2e::answer(c.transact(e2e::request(0xC5, piece)));
            ASSERT_EQ(a.size(), 5u) << at;
            EXPECT_EQ(a[0], 1) << "piece at " << at << " taken";
        }
        // The end carries 102 and the total length.
        e2e::Bytes end;
        e2e::le(end, 102, 2);
        e2e::le(end, length, 4);
        const e2e::Bytes ended = e2e::answer(c.transact(e2e::request(0xC6, end)));
        ASSERT_EQ(ended.size(), 5u);
        EXPECT_EQ(ended[0], 1);
        // After the refused end nothing has been written: there is no set-up file, the barcode
        // file is as it was, and the 4G link is not to be set up again.
        EXPECT_FALSE(k48.exists("/data/configs/cloud_setinfo"));
        EXPECT_EQ(k48.readFile("/data/configs/cloud_barcode"), barcode);
        EXPECT_EQ(k48.stateValue("cloud.g_reconfig_4g"), "0");
    }

    // The next start finds its cloud settings and logs in again.
    const size_t logins = server.framesNamed("login").size();
    // The same process object starts again, and the test expects the settings files written before
    // to still be there.
    k48.kill();
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(server.waitLogins(logins + 1, 20000)) << k48.output();
    EXPECT_EQ(server.framesNamed("login")[logins].id(), kIdBytes);
    EXPECT_EQ(k48.stateValue("cloud.property_server"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(CloudE2E, ASetupAsLongAsTheLoaderReadsIsUsedAfterARestart)
{
    // The barcode file names a port where nothing listens; the set-up names
    // the service (payload bytes 18-24 are file bytes 21-27: endpoint flag,
    // IPv4, port) and fills the 1024 bytes the loader reads.
    startWith(barcodeFor(9));
    e2e::Bytes setup(1024, 0x33);
    setup[18] = 1;
    setup[19] = 127;
    setup[20] = 0;
    setup[21] = 0;
    setup[22] = 1;
    setup[23] = uint8_t(server.port());
    setup[24] = uint8_t(server.port() >> 8);
    e2e::TcpClient c(k48.port(5005));
    ASSERT_TRUE(c.ok());
    e2e::Bytes start{'F', '0', '0', '4'};
    e2e::le(start, setup.size(), 4);
    start.push_back(1);
    // A start of exactly 1024 bytes is taken: status 0 and code 200.
    ASSERT_EQ(e2e::answer(c.transact(e2e::request(0xCC, start))), (e2e::Bytes{0, 200, 0, 102, 0}));
    // Two pieces of 512 bytes, at offsets 0 and 512, each taken with the same answer.
    for (uint32_t at = 0; at < setup.size(); at += 512) {
        e2e::Bytes piece;
        e2e::le(piece, 102, 2);
        e2e::le(piece, at, 4);
        e2e::le(piece, 512, 2);
        piece.insert(piece.end(), setup.begin() + long(at), setup.begin() + long(at + 512));
        ASSERT_EQ(e2e::answer(c.transact(e2e::request(0xC5, piece))), (e2e::Bytes{0, 200, 0, 102, 0})) << at;
    }
    e2e::Bytes end;
    e2e::le(end, 102, 2);
    e2e::le(end, setup.size(), 4);
    ASSERT_EQ(e2e::answer(c.transact(e2e::request(0xC6, end))), (e2e::Bytes{0, 200, 0, 102, 0}));
    // The stored file is three bytes longer than the payload, 1024 + 3 = 1027, which matches the
    // shift of three between payload and file offsets.
    EXPECT_EQ(k48.readFile("/data/configs/cloud_setinfo").size(), 1027u);
    // Storing the set-up removed the barcode file.
    EXPECT_FALSE(k48.exists("/data/configs/cloud_barcode"));
    // Taken at once: the link moves to the set-up's server.
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();

    // A fresh start has only the set-up to go by, and logs in to its server.
    const size_t logins = server.framesNamed("login").size();
    k48.kill();
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(server.waitLogins(logins + 1, 20000)) << k48.output();
    EXPECT_EQ(k48.stateValue("cloud.property_server"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(CloudE2E, ANewDeviceIdFromThe4gTextCommandsLogsInAgainUnderIt)
{
    startWith(barcodeFor(server.port()));
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();
    const std::string id = "0A0B0C0D0E0F101112131415";
    const cloudwire::Id bytes{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    const std::string request = "setProperty deviceid:0a0b0c0d0e0f101112131415\r\n";
    // The payload is byte 1, then the text command line with its CR LF.
    e2e::Bytes payload{1};
    payload.insert(payload.end(), request.begin(), request.end());
    e2e::TcpClient c(k48.port(5005));
    const e2e::Bytes a = e2e::answer(c.transact(e2e::request(0xC4, payload)));
    ASSERT_GE(a.size(), 3u);
    // Drops the first two answer bytes and the last one to get the reply text.
    EXPECT_EQ(std::string(a.begin() + 2, a.end() - 1), "setProperty 200\r\n");
    // The link logs in again at once on a new connection, and the header and
    // the body of that login name the new id.
    ASSERT_TRUE(server.waitLogins(2, 10000)) << k48.output();
    EXPECT_EQ(server.connections(), 2);
    const Frame second = server.framesNamed("login")[1];
    EXPECT_EQ(second.id(), bytes);
    // The request gave the id in lower case; the login names it in upper case.
    EXPECT_NE(second.body().find("\"deviceid\":\"" + id + "\""), std::string::npos) << second.body();
}

TEST_F(CloudE2E, ABarcodeSetOverTheControlProtocolLogsInAgainUnderIt)
{
    startWith(barcodeFor(server.port()));
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();
    ASSERT_EQ(server.framesNamed("login")[0].id(), kIdBytes);
    const std::string id = "0A0B0C0D0E0F101112131415";
    const cloudwire::Id bytes{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    // The payload is 30, then 2 + 24 = 26 in two bytes low first, then the 24 id characters. The
    // answer is status 0 followed by 30 again.
    e2e::Bytes payload{30};
    e2e::le(payload, 2 + id.size(), 2);
    payload.insert(payload.end(), id.begin(), id.end());
    sendTcpControlAnswered(e2e::request(0xA2, payload), e2e::Bytes{0, 30});
    // The link logs in again on a new connection, and the header and the
    // body of that login name the new id.
    ASSERT_TRUE(server.waitLogins(2, 10000)) << k48.output();
    EXPECT_EQ(server.connections(), 2);
    const Frame second = server.framesNamed("login")[1];
    EXPECT_EQ(second.id(), bytes);
    EXPECT_NE(second.body().find("\"deviceid\":\"" + id + "\""), std::string::npos) << second.body();
}

TEST_F(CloudE2E, NoSettingsFileOrPortZeroMeansNoConnection)
{
    // Two cases: no cloud_barcode file at all, and a barcode whose serverport is 0.
    for (const std::string &barcode :
         {std::string(), cloudwire::barcodeImage("deviceid:" + kId + " serveraddress:127.0.0.1 serverport:0\r")}) {
        // Each case runs its own program, and the fixture's k48 is never started.
        K48Process k;
        if (!barcode.empty()) {
            ASSERT_TRUE(k.writeFile("/data/configs/cloud_barcode", barcode));
        }
        ASSERT_TRUE(k.startAndWaitRunning()) << k.output();
        // Two seconds give the link time to try a connection, if it were going to.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto dump = k.stateDump();
        EXPECT_EQ(dump.at("cloud.connected"), "0");
        EXPECT_EQ(dump.at("cloud.endpoint"), "") << "no attempt was made";
        EXPECT_EQ(k.output().find("cloud: connect"), std::string::npos);
        // Only with no settings file does the device page byte read 0.
        if (barcode.empty()) {
            // The device page reports the settings as not loaded.
            e2e::TcpClient c(k.port(5005));
            EXPECT_EQ(e2e::answer(c.transact(e2e::ram(0x61, 0xA0000000, 1))), (e2e::Bytes{0, 0}));
        }
    }
}

TEST_F(CloudE2E, AddressOutsideLoopbackIsRefusedAndRetried100TicksApart)
{
    // The barcode names an address outside loopback with the server's port. The program refuses
    // it, and the server never sees a connection.
    startWith(barcodeFor(server.port(), "10.0.0.5"));
    const std::string refused = "10.0.0.5:" + std::to_string(server.port()) + " refused";
    ASSERT_TRUE(k48.waitForOutput(refused, 20000)) << k48.output();
    // Wait for a few attempts and read the ticks they were made at.
    const std::regex attempt("cloud: connect to 10\\.0\\.0\\.5:[0-9]+ failed at tick ([0-9]+)");
    std::vector<long> ticks;
    const auto end = testtime::deadline(15000);
    // The whole output is scanned again on each pass, so ticks holds every attempt so far, in
    // order.
    while (ticks.size() < 4 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ticks.clear();
        const std::string out = k48.output();
        for (auto it = std::sregex_iterator(out.begin(), out.end(), attempt); it != std::sregex_iterator(); ++it)
            ticks.push_back(std::stol((*it)[1]));
    }
    ASSERT_GE(ticks.size(), 4u) << k48.output();
    // Four attempts give three gaps, and each must be at least 100 ticks. For example, ticks 500,
    // 600, 702 and 803 pass.
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] - ticks[i - 1], 100) << "attempt " << i;
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(k48.stateValue("cloud.connected"), "0");
}

} // namespace
