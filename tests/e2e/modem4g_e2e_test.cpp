// The 4G module on serial port 1 as the module sees the running program: a
// pseudo-terminal at <root>/dev/ttyS1 plays the module. Text commands on
// every link, the module's report, the cloud settings it sets, the CA file
// upload, the reconfiguration frame, the framing of the line, and the
// commands meeting those of other links.
#include "fake_cloud_server.h"
#include "k48_process.h"
#include "modem4g_e2e.h"

#include <QCryptographicHash>
#include <QDir>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace e2e;

namespace {

// The exact reply texts the program is expected to give. kOnline is 35 characters, so its 0xC4
// answer has 38 bytes: the status, the sub-command, the text and one trailing byte.
const std::string kOnline = "checkOnline 200 onlineType:4Gcat1\r\n";
// Refusals use the "word code extLength:N\r\nmessage" form that error() builds. Here N is 17, the
// length of "Invalid property." and of "Not find CA file.".
const std::string kInvalidSet = "setProperty 310 extLength:17\r\nInvalid property.";
const std::string kInvalidGet = "getProperty 310 extLength:17\r\nInvalid property.";
const std::string kVerified = "verifyCA 200 verifyCode:qplumvarkestoz\r\n";
const std::string kNotVerified = "verifyCA 360 extLength:17\r\nNot find CA file.";

// Builds a refusal text with the message's own length. For example, error("sendFile", 322, "Not
// enough space.") gives "sendFile 322 extLength:17\r\nNot enough space.". An empty message gives
// "extLength:0" followed by nothing after the line break.
std::string error(const std::string &word, int code, const std::string &message)
{
    return word + " " + std::to_string(code) + " extLength:" + std::to_string(message.size()) + "\r\n" + message;
}

// Concatenates n copies of s; n of zero or less gives an empty string.
std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The cloud set-up file (0xCC start of "F004", pieces 0xC5, end 0xC6).
std::vector<Bytes> setupUpload(const std::string &payload)
{
    // Each step is passed the same payload size, so that the start, the piece and the end agree on
    // it. A mismatch would test a refusal, not the upload.
    Bytes start{'F', '0', '0', '4'};
    le(start, payload.size(), 4);
    start.push_back(1);
    Bytes piece;
    le(piece, 102, 2);
    le(piece, 0, 4);
    le(piece, payload.size(), 2);
    piece.insert(piece.end(), payload.begin(), payload.end());
    Bytes end;
    le(end, 102, 2);
    le(end, payload.size(), 4);
    // The three requests must be sent in this order on one connection. The tests send them on a
    // single TcpClient and expect status 0 from each.
    return {request(0xCC, start), request(0xC5, piece), request(0xC6, end)};
}

// A module report (RAM write to 0xA1000000): present, version, ICCID, IMSI,
// IMEI, signal, online flag.
Bytes moduleReport(uint8_t online)
{
    // The 57 bytes are laid out as 1 present byte (0xAA) at 0, the version at 1–4, the 20-digit
    // ICCID at 5–24, the 15-digit IMSI at 25–39, the 15-digit IMEI at 40–54, the signal at 55 and
    // the online flag at 56. That is 1+4+20+15+15+1+1 = 57.
    Bytes r(57, 0);
    r[0] = 0xAA;
    const Bytes version{0x26, 0x03, 0x30, 0x01};
    std::copy(version.begin(), version.end(), r.begin() + 1);
    const std::string iccid = "89860012345678901234", imsi = "460001234567890", imei = "861234567890123";
    std::copy(iccid.begin(), iccid.end(), r.begin() + 5);
    std::copy(imsi.begin(), imsi.end(), r.begin() + 25);
    std::copy(imei.begin(), imei.end(), r.begin() + 40);
    r[55] = 17;
    r[56] = online;
    return r;
}

// All TEST_F tests share one pseudo-terminal, one running program and one ModemLine. State left by
// one test, such as stored settings or the CA file, is seen by the next.
class Modem4gE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The link at <root>/dev/ttyS1 is made before the program starts, since the program looks
        // for the port at start. If an ASSERT fails here, the statics stay set and SetUp then
        // fails every test with the program's output.
        pty = new PtyPair;
        k48 = new K48Process;
        line = new ModemLine(*pty);
        ASSERT_TRUE(pty->ok());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(k48->file("/dev"))));
        ASSERT_TRUE(pty->linkAs(k48->file("/dev/ttyS1")));
        ASSERT_TRUE(k48->startAndWaitRunning()) << k48->output();
    }
    static void TearDownTestSuite()
    {
        // The line is deleted first because it holds a reference to *pty.
        delete line;
        delete k48;
        delete pty;
        line = nullptr;
        k48 = nullptr;
        pty = nullptr;
    }
    // If the program died in an earlier test, each later test stops here and shows its output.
    void SetUp() override { ASSERT_TRUE(k48 && k48->running()) << (k48 ? k48->output() : std::string()); }

    // Each call opens a new TCP connection to port 5005, with a 10 s limit. udp() likewise uses a
    // new client on port 5008.
    static Bytes tcp(const Bytes &plain)
    {
        TcpClient c(k48->port(5005));
        return c.transact(plain, 10000);
    }
    static Bytes udp(const Bytes &plain)
    {
        UdpClient u;
        return u.transact(k48->port(5008), plain, 10000);
    }
    // Returns an empty string when the line gave no answer, since transact() then returns nothing
    // and replyText() needs at least 3 bytes.
    static std::string text4g(uint8_t sub, const std::string &t) { return line->text(sub, t); }

    static inline PtyPair *pty = nullptr;
    static inline K48Process *k48 = nullptr;
    static inline ModemLine *line = nullptr;
};

TEST_F(Modem4gE2E, CheckOnlineOnEveryLink)
{
    // The same requests run over all three links, so each link must give the same 0xC4 handling.
    const struct {
        const char *name;
        std::function<Bytes(const Bytes &)> transact;
    } links[] = {
        {"4G", [](const Bytes &p) { return line->transact(p); }},
        {"TCP", [](const Bytes &p) { return tcp(p); }},
        {"UDP 5008", [](const Bytes &p) { return udp(p); }},
    };
    for (const auto &l : links) {
        SCOPED_TRACE(l.name);
        const Bytes reply = l.transact(textRequest(11, "checkOnline\r\n"));
        ASSERT_GT(reply.size(), 10u);
        // The answer's first address (0xF010) must be the source of the request, as
        // answersRequest() also requires.
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), (Bytes{0x10, 0xF0, 0x00, 0xF1})) << "addresses swapped";
        const Bytes a = answer(reply);
        // 38 = 35 bytes of kOnline + status + sub-command + one trailing byte.
        ASSERT_EQ(a.size(), 38u);
        EXPECT_EQ(a[0], 0);
        EXPECT_EQ(a[1], 11);
        EXPECT_EQ(replyText(a), kOnline);
        // The text "x" gets no reply text: just the status, the sub-command 12 and the trailing
        // byte.
        const Bytes none = answer(l.transact(textRequest(12, "x\r\n")));
        ASSERT_EQ(none.size(), 3u);
        EXPECT_EQ(none[0], 0);
        EXPECT_EQ(none[1], 12);
        // Sub-command 14 with a valid text gets status 5 and the byte 'c', not a text reply.
        EXPECT_EQ(answer(l.transact(textRequest(14, "checkOnline\r\n"))), (Bytes{5, 'c'}));
    }
}

TEST_F(Modem4gE2E, TheModulesReportFillsItsRam)
{
    const Bytes report = moduleReport(0);
    // The report is written over 4G with RAM write 0x60 and read back over TCP with RAM read 0x61.
    // The read answer is status 0 followed by the 57 bytes, so the RAM is shared by both links.
    EXPECT_EQ(answer(line->transact(ram(0x60, 0xA1000000, uint16_t(report.size()), report))), (Bytes{0}));
    Bytes expected{0};
    expected.insert(expected.end(), report.begin(), report.end());
    EXPECT_EQ(answer(tcp(ram(0x61, 0xA1000000, uint16_t(report.size())))), expected);
}

TEST_F(Modem4gE2E, SetPropertyStoresTheTextAndARefusalChangesNothing)
{
    // A cloud_setinfo file is seeded so the test can check that a successful setProperty removes
    // it.
    ASSERT_TRUE(k48->writeFile("/data/configs/cloud_setinfo", std::string("\xAA\x04\x00zz", 5)));
    EXPECT_EQ(text4g(1, "setProperty serverport:9000\r\n"), "setProperty 200\r\n");
    // The stored form is 0xAA, a two-byte big-endian length and the text after "setProperty ".
    // "serverport:9000\r\n" is 17 = 0x11 bytes, so the file is 3 + 17 = 20 bytes.
    EXPECT_EQ(k48->readFile("/data/configs/cloud_barcode"), std::string("\xAA\x00\x11serverport:9000\r\n", 20));
    EXPECT_FALSE(k48->exists("/data/configs/cloud_setinfo"));
    // Keys are answered in camel case (serverPort), whatever case the request used.
    EXPECT_EQ(text4g(2, "getProperty serverport\r\n"), "getProperty 200 serverPort:9000\r\n");
    // The device id goes to the Barcode setting.
    EXPECT_EQ(text4g(1, "setProperty deviceid:00a1b2c3d4e5f6a7b8c9d0e1 serverport:9000\r\n"), "setProperty 200\r\n");
    // The device id is written in upper case to tcpip.ini.
    EXPECT_NE(k48->readFile("/data/configs/tcpip.ini").find("00A1B2C3D4E5F6A7B8C9D0E1"), std::string::npos)
        << k48->readFile("/data/configs/tcpip.ini");

    // The start-up's one EDID check marks its setting done once it ran, in
    // its own time: the settings are taken after that, so that only a
    // refusal could change them below.
    ASSERT_TRUE(k48->waitForFile("/data/configs/tcpip.ini", 20000, "EDIDCheck=Never"));
    // These snapshots are compared after each refusal below, so the refusals must leave the file,
    // the ini file and the state value untouched.
    const std::string stored = k48->readFile("/data/configs/cloud_barcode");
    const std::string settings = k48->readFile("/data/configs/tcpip.ini");
    const std::string memory = k48->stateValue("cloud.property_server");
    // Only the part from the first ':' on is checked, that is the port.
    EXPECT_EQ(memory.substr(memory.find(':')), ":9000");
    // The refusals are an unknown key (region), a missing "\r\n", an octet of 1234, five address
    // parts, an empty address and a 23-digit device id where 24 digits are expected. The first and
    // fifth also carry a valid serverport:7000, which must not be applied either.
    for (const std::string &refused : {std::string("setProperty serverport:7000 region:eu\r\n"),
                                       std::string("setProperty serverport:7000"),
                                       std::string("setProperty serveraddress:1234.1.1.1\r\n"),
                                       std::string("setProperty serveraddress:1.2.3.4.5\r\n"),
                                       std::string("setProperty serverport:7000 serveraddress:\r\n"),
                                       std::string("setProperty deviceid:00a1b2c3d4e5f6a7b8c9d0e\r\n")}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(text4g(1, refused), kInvalidSet);
        EXPECT_EQ(k48->readFile("/data/configs/cloud_barcode"), stored);
        EXPECT_EQ(k48->readFile("/data/configs/tcpip.ini"), settings);
        EXPECT_EQ(k48->stateValue("cloud.property_server"), memory);
        // The record in memory (as the reload from the kept file gives it).
        EXPECT_EQ(text4g(2, "getProperty serverport\r\n"), "getProperty 200 serverPort:9000\r\n");
    }
}

TEST_F(Modem4gE2E, GetPropertyCheckLinkAndVerifyCA)
{
    // The settings are seeded straight into the file before the queries, so the answers come from
    // this content.
    ASSERT_TRUE(k48->writeFile("/data/configs/cloud_barcode",
                               cloudwire::barcodeImage("deviceid:00A1B2C3D4E5F6A7B8C9D0E1 serveraddress:10.0.0.5 serverport:9000\r")));
    // The deviceID field is shared by the expected replies of several cases below.
    const std::string field = " deviceID:00A1B2C3D4E5F6A7B8C9D0E1";
    const struct {
        uint8_t sub;
        std::string request, reply;
    } cases[] = {
        {2, "getProperty deviceid serverport\r\n", "getProperty 200" + field + " serverPort:9000\r\n"},
        {2, "getProperty deviceid  serverport\r\n", kInvalidGet},
        {2, "getProperty fingermark\r\n", "getProperty 200\r\n"},
        {2, "getProperty serveraddress devicetype\r\n", "getProperty 200 serverAddress:10.0.0.5 deviceType:0x7652\r\n"},
        {2, "getProperty " + repeat("deviceid ", 599) + "deviceid\r\n", kInvalidGet},
        {0, "checkLink\r\n", "checkLink 200 deviceID:00A1B2C3D4E5F6A7B8C9D0E1 deviceType:0x7652\r\n"},
        {13, "verifyCA catype:singleauth\r\n", kVerified},
        {13, "verifyCA catype:x verifystr:y\r\n", kVerified},
        {13, "verifyCA verifystr:y catype:x\r\n", kNotVerified},
        {13, "verifyCA\r\n", kNotVerified},
    };
    // The request is cut to 60 characters in failure messages because one case is over 5000
    // characters long.
    for (const auto &c : cases)
        EXPECT_EQ(text4g(c.sub, c.request), c.reply) << c.request.substr(0, 60);
    // Settings that do not load: the short form.
    ASSERT_TRUE(k48->writeFile("/data/configs/cloud_barcode", cloudwire::barcodeImage("region:eu\r")));
    // With settings that do not load, checkLink still answers 200 but gives only deviceType.
    EXPECT_EQ(text4g(0, "checkLink\r\n"), "checkLink 200 deviceType:0x7652\r\n");
}

TEST_F(Modem4gE2E, CaFileUploadAndItsRefusals)
{
    // Every upload on the line gets fileID 101. The file lands in cloud_cafile only at
    // sendFileEnd, and crc32:0 is accepted.
    const std::string started = "sendFile 200 fileID:101\r\n";
    EXPECT_EQ(text4g(3, "sendFile filename:ca.pem filelen:4\r\n"), started);
    EXPECT_EQ(text4g(4, "sendFileData fileid:101 offset:0 extlength:4\r\nABCD"), "sendFileData 200 fileID:101\r\n");
    EXPECT_EQ(text4g(5, "sendFileEnd fileid:101 filelen:4 crc32:0\r\n"), "sendFileEnd 200 fileID:101\r\n");
    EXPECT_EQ(k48->readFile("/data/configs/cloud_cafile"), "ABCD");

    // "Invaild" is the program's exact wording and must be matched as it stands.
    const std::string badLength = error("sendFileData", 332, "Invaild file length.");
    // With start set, a case first opens a 4-byte upload, so that the refusal is tested inside an
    // open upload. The offset case ends at 32000 + 768 = 32768, one byte past 32767.
    const struct {
        const char *name;
        bool start;
        uint8_t sub;
        std::string request, reply;
    } cases[] = {
        {"filelen 40000", false, 3, "sendFile filelen:40000\r\n", error("sendFile", 322, "Not enough space.")},
        {"extlength 1500", true, 4, "sendFileData fileid:101 offset:0 extlength:1500\r\n" + std::string(1500, 'x'),
         badLength},
        {"data missing", true, 4, "sendFileData fileid:101 offset:0 extlength:4\r\nAB", badLength},
        {"past 32767", true, 4, "sendFileData fileid:101 offset:32000 extlength:768\r\n" + std::string(768, 'x'),
         badLength},
        {"fileid 102", true, 4, "sendFileData fileid:102 offset:0 extlength:4\r\nABCD",
         error("sendFileData", 330, "Invaild file ID.")},
        {"filelen 5 at the end", true, 5, "sendFileEnd fileid:101 filelen:5 crc32:0\r\n",
         error("sendFileEnd", 332, "File length mismatch.")},
        {"end without an upload", false, 5, "sendFileEnd fileid:101 filelen:0 crc32:0\r\n",
         error("sendFileEnd", 332, "File length mismatch.")},
        {"offset 600 of the download", false, 8, "recvFileData fileid:101 offset:600\r\n",
         error("recvFileData", 331, "Value of offset(600) exceeds the file length(500)")},
    };
    // After every case cloud_cafile must still read "ABCD", since a refusal stores nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.start) {
            ASSERT_EQ(text4g(3, "sendFile filelen:4\r\n"), started);
        }
        EXPECT_EQ(text4g(c.sub, c.request), c.reply);
        EXPECT_EQ(k48->readFile("/data/configs/cloud_cafile"), "ABCD");
        // Close what the case opened: an end with the count (0) stores an
        // empty file, so the old one is put back for the next case.
        if (c.start) {
            // These ASSERTs stop the test if the restore fails, so no later case runs on an upload
            // that was left open.
            EXPECT_EQ(text4g(5, "sendFileEnd fileid:101 filelen:0\r\n"), "sendFileEnd 200 fileID:101\r\n");
            EXPECT_EQ(k48->readFile("/data/configs/cloud_cafile"), "") << "the refused piece was not counted";
            ASSERT_EQ(text4g(3, "sendFile filelen:4\r\n"), started);
            ASSERT_EQ(text4g(4, "sendFileData fileid:101 offset:0 extlength:4\r\nABCD"), "sendFileData 200 fileID:101\r\n");
            ASSERT_EQ(text4g(5, "sendFileEnd fileid:101 filelen:4\r\n"), "sendFileEnd 200 fileID:101\r\n");
        }
    }
}

TEST_F(Modem4gE2E, FramingOfTheLine)
{
    // one is the wire form of a single checkOnline request. bad flips the low bit of the byte
    // before the last, which the case names the check byte.
    const Bytes one = wire(textRequest(11, "checkOnline\r\n"));
    Bytes bad = one;
    bad[bad.size() - 2] ^= 0x01;
    Bytes two = one;
    two.insert(two.end(), one.begin(), one.end());
    // A request whose wire form is 65557 bytes (the text is not read).
    const Bytes overlong = [] {
        for (char last = 'a'; last <= 'z'; ++last) {
            std::string t = "checkOnline\r\n";
            const size_t bare = wire(textRequest(11, t)).size();
            // The text is padded by the missing count: 65557 minus the wire length of the bare
            // request.
            t.append(65557 - bare, 'x');
            t.back() = last;
            const Bytes w = wire(textRequest(11, t));
            if (w.size() == 65557)
                return w;
        }
        return Bytes{};
    }();
    ASSERT_FALSE(overlong.empty());
    const struct {
        const char *name;
        std::vector<Bytes> chunks;
        size_t answers;
    } cases[] = {
        {"over three writes",
         {Bytes(one.begin(), one.begin() + 4), Bytes(one.begin() + 4, one.begin() + 15), Bytes(one.begin() + 15, one.end())},
         1},
        {"two in one write", {two}, 2},
        {"bad check byte", {bad}, 0},
        {"stray end byte", {Bytes{0x5A, 0x33, 0x5A}}, 0},
        {"65557-byte frame", {overlong}, 0},
    };
    // A 1-byte RAM read sent after every case. Its answer {0, 0x09} shows that the line still
    // parses frames after the case's input.
    const Bytes marker = ram(0x61, 0x600002, 1), markerAnswer{0, 0x09};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A late answer to an earlier request is not one of this case's.
        pty->readAvailable();
        for (const Bytes &chunk : c.chunks) {
            ASSERT_TRUE(pty->write(chunk));
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // separate reads
        }
        ASSERT_TRUE(pty->write(wire(marker)));
        // Matches only the marker's answer, by its command byte 9 and its payload, so that 0xC4
        // answers from the case do not end the wait.
        const auto answered = [&](const Bytes &s) {
            for (const Bytes &f : frames(s))
                if (f.size() > 9 && f[9] == marker[9] && answer(f) == markerAnswer)
                    return true;
            return false;
        };
        const Bytes stream = pty->readUntil(answered, 10000);
        ASSERT_TRUE(answered(stream)) << "the next frame was not answered";
        std::vector<Bytes> got;
        // Counts the 0xC4 answers read before the marker's answer. For example, two requests in
        // one write must give 2, while a bad check byte, a stray end byte or the 65557-byte frame
        // give none.
        for (const Bytes &f : frames(stream))
            if (f.size() > 9 && f[9] == 0xC4)
                got.push_back(f);
        ASSERT_EQ(got.size(), c.answers);
        for (const Bytes &reply : got)
            EXPECT_EQ(replyText(answer(reply)), kOnline);
    }
}

TEST_F(Modem4gE2E, ASetupUploadedOnTcpSendsTheReconfigurationOnceAmidModuleFrames)
{
    // The module's thread alone uses the line; it counts what it saw.
    line->clearStray();
    // These atomics are shared between the module thread and the test thread. The line itself is
    // used only by the module thread until join().
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<size_t> reconfigurations{0};
    std::thread module([&] {
        while (!stop.load()) {
            // Each checkOnline has a 5 s limit, and a miss is reported by transact().
            if (replyText(answer(line->transact(textRequest(11, "checkOnline\r\n"), 5000))) == kOnline)
                ++answered;
            // The frame is recounted over all of stray() each time, so the value is the total seen
            // so far, not the count of one pass.
            reconfigurations = countIn(line->stray(), reconfigurationFrame());
        }
    });
    // Uploading the set-up file over TCP is what leads the program to write the reconfiguration
    // frame on the line.
    TcpClient c(k48->port(5005));
    for (const Bytes &step : setupUpload(std::string(30, 'S')))
        EXPECT_EQ(answer(c.transact(step, 10000)).at(0), 0);
    // Wait until the frame came, then for some more module frames.
    const auto until = testtime::deadline(10000);
    // Waits up to 10 s for the first reconfiguration frame.
    while (std::chrono::steady_clock::now() < until && reconfigurations.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int before = answered.load();
    const auto moreUntil = testtime::deadline(5000);
    // The wait for at least 20 further answers lasts until the later of the two deadlines, so the
    // module keeps talking well after the frame.
    while (answered.load() < before + 20 && std::chrono::steady_clock::now() < std::max(until, moreUntil))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    module.join();
    EXPECT_GE(answered.load(), before + 20);
    // stray() is read only after join(), once the module thread has stopped. Exactly one frame
    // must have appeared.
    EXPECT_EQ(countIn(line->stray(), reconfigurationFrame()), 1u);
    EXPECT_EQ(k48->stateValue("cloud.g_reconfig_4g"), "0");
}

TEST_F(Modem4gE2E, SetPropertyOnTcpAndTheModuleAtOnce)
{
    // Both texts are 60 characters after "setProperty ", so the length bytes are 0x00 0x3C
    // whichever request wins.
    const std::string a = "setProperty serverport:1111 serveraddress:10.1.1.1 cafilename:aaaaaaaa\r\n";
    const std::string b = "setProperty serveraddress:10.2.2.2 cafilename:bbbbbbbb serverport:2222\r\n";
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::string viaTcp;
        // The TCP request runs on another thread while the 4G request runs here, so the two arrive
        // at the program at about the same time.
        std::thread other([&] { viaTcp = replyText(answer(tcp(textRequest(1, a)))); });
        const std::string via4g = text4g(1, b);
        other.join();
        EXPECT_EQ(viaTcp, "setProperty 200\r\n");
        EXPECT_EQ(via4g, "setProperty 200\r\n");
        const std::string file = k48->readFile("/data/configs/cloud_barcode");
        ASSERT_GE(file.size(), 3u);
        const std::string text = file.substr(3);
        // substr(12) drops "setProperty ". The file must hold one whole text and never a mix of
        // the two.
        ASSERT_TRUE(text == a.substr(12) || text == b.substr(12)) << text;
        // The length is read as big-endian from bytes 1 and 2.
        EXPECT_EQ(size_t(uint8_t(file[1]) << 8 | uint8_t(file[2])), text.size());
        // The record in memory is the one of the stored text: first as it
        // stands, then as a reload from the file gives it.
        const bool isA = text == a.substr(12);
        // The state value takes the form "address:port" of the same text that the file holds.
        EXPECT_EQ(k48->stateValue("cloud.property_server"), isA ? "10.1.1.1:1111" : "10.2.2.2:2222");
        EXPECT_EQ(text4g(2, "getProperty serveraddress serverport cafilename\r\n"),
                  isA ? "getProperty 200 serverAddress:10.1.1.1 serverPort:1111 caFileName:aaaaaaaa\r\n"
                      : "getProperty 200 serverAddress:10.2.2.2 serverPort:2222 caFileName:bbbbbbbb\r\n");
    }
}

TEST_F(Modem4gE2E, ACaUploadDuringAFileUploadOnTcpKeepsBothWhole)
{
    // A caption-name file over 0xC0 in pieces on TCP while the module uploads
    // the CA file in pieces.
    std::string names = "{\"namelist\": {\"source\": [{\"id\": 2, \"valid\": \"on\", \"name\": \"Stage\"}]}}";
    // Padding with spaces to 20000 bytes gives exactly 20 pieces of 1000.
    names.resize(20000, ' ');
    std::string ca;
    // The CA content cycles through the letters A to Z, 6000 bytes in 6 pieces. A lost or
    // misplaced piece would therefore change the stored file.
    for (int i = 0; i < 6000; ++i)
        ca.push_back(char('A' + i % 26));
    std::thread tcpUpload([&] {
        TcpClient c(k48->port(5005));
        Bytes start{1, 0, 0, 'A', 'L', 'I', 'S', 0};
        le(start, names.size(), 4);
        // Each 0xC0 answer echoes the step byte (1, 2 or 3) after status 0.
        EXPECT_EQ(answer(c.transact(request(0xC0, start), 10000)), (Bytes{0, 1, 0}));
        for (size_t at = 0; at < names.size(); at += 1000) {
            // Each piece carries step 2, then `at` and 1000, then 1000 bytes of names. The offsets
            // run from 0 to 19000.
            Bytes p{2, 0, 0, 0, 0};
            le(p, at, 4);
            le(p, 1000, 4);
            p.insert(p.end(), names.begin() + long(at), names.begin() + long(at + 1000));
            EXPECT_EQ(answer(c.transact(request(0xC0, p), 10000)), (Bytes{0, 2}));
        }
        // The end step carries the MD5 digest of all 20000 bytes.
        const QByteArray digest = QCryptographicHash::hash(QByteArray(names.data(), int(names.size())),
                                                           QCryptographicHash::Md5);
        Bytes end{3, 0, 0, 0, 0};
        end.insert(end.end(), digest.begin(), digest.end());
        EXPECT_EQ(answer(c.transact(request(0xC0, end), 10000)), (Bytes{0, 3, 0}));
    });
    // The CA upload runs on the module's line while the TCP thread uploads. Neither may disturb
    // the other's pieces.
    EXPECT_EQ(text4g(3, "sendFile filelen:6000\r\n"), "sendFile 200 fileID:101\r\n");
    for (size_t at = 0; at < ca.size(); at += 1000)
        EXPECT_EQ(text4g(4, "sendFileData fileid:101 offset:" + std::to_string(at) + " extlength:1000\r\n" +
                                ca.substr(at, 1000)),
                  "sendFileData 200 fileID:101\r\n");
    EXPECT_EQ(text4g(5, "sendFileEnd fileid:101 filelen:6000\r\n"), "sendFileEnd 200 fileID:101\r\n");
    tcpUpload.join();
    // Both files must arrive whole, byte for byte.
    EXPECT_EQ(k48->readFile("/data/configs/cloud_cafile"), ca);
    EXPECT_EQ(k48->readFile("/data/configs/alias.json"), names);
}

// A frame for the receiving cards from the module goes to the cards, and
// their answer comes back on the module's line only.
TEST(Modem4gCardsE2E, CardFramesPassThroughAndTheAnswerReturnsToTheModule)
{
    // This test uses its own program and pseudo-terminal, with a board file that declares cards,
    // so the fixture's program is not involved.
    PtyPair pty;
    ModemLine module(pty);
    K48Process k48;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(k48.file("/dev"))));
    ASSERT_TRUE(pty.linkAs(k48.file("/dev/ttyS1")));
    ASSERT_TRUE(k48.writeFile("/sim/board.json", "{\"cards\": [[4, 0, 0, 2], [0, 3]]}\n"));
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    TcpClient bystander(k48.port(5005));
    // To the cards of FPGA 0 port 0 (port byte 1), tag 9: destination, source
    // 0xF010, protocol, type, mode, port byte, tag, operation. Asked until
    // the FPGAs run.
    const Bytes card{0x03, 0x00, 0x10, 0xF0, 0x10, 0x55, 3, 1, 9, 0x42};
    // Destination 0x0003 is below 0xF000. numbered() therefore keeps tag 9 in byte 8, and
    // answersRequest() matches only the command and tag.
    Bytes reply;
    const auto until = testtime::deadline(60000);
    while (reply.empty() && std::chrono::steady_clock::now() < until)
        reply = module.transact(card, testtime::window(2000));
    ASSERT_GE(reply.size(), 11u) << k48.output();
    // The answer goes to the module at 0xF010 and comes from 0x0003, with the port byte 1 and the
    // tag 9 returned.
    EXPECT_EQ(reply[0] | reply[1] << 8, 0xF010) << "to the module";
    EXPECT_EQ(reply[2] | reply[3] << 8, 0x0003);
    EXPECT_EQ(reply[7], 1);
    EXPECT_EQ(reply[8], 9);
    // The TCP client must receive nothing within 300 ms, so the answer returns on the module's
    // line only.
    EXPECT_TRUE(bystander.receiveFrames(1, testtime::window(300)).empty());
    // The line takes its own frames again.
    EXPECT_EQ(module.text(11, "checkOnline\r\n"), kOnline);
}

// The module's online flag keeps the program's own cloud link closed.
TEST(Modem4gCloudE2E, TheModuleOnlineClosesTheCloudLink)
{
    FakeCloudServer server;
    ASSERT_TRUE(server.listening());
    PtyPair pty;
    ModemLine module(pty);
    K48Process k48;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(k48.file("/dev"))));
    ASSERT_TRUE(pty.linkAs(k48.file("/dev/ttyS1")));
    ASSERT_TRUE(k48.writeFile("/data/configs/cloud_barcode",
                              cloudwire::barcodeImage("deviceid:00A1B2C3D4E5F6A7B8C9D0E1 serveraddress:127.0.0.1 serverport:" +
                                           std::to_string(server.port()) + "\r")));
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    // The program must first log in to the fake server using the seeded settings.
    ASSERT_TRUE(server.waitLogins(1, 20000)) << k48.output();
    const Bytes report = moduleReport(1);
    // The report has online flag 1.
    EXPECT_EQ(answer(module.transact(ram(0x60, 0xA1000000, uint16_t(report.size()), report))), (Bytes{0}));
    // The link is looked at every 2001 ticks of 10 ms.
    EXPECT_TRUE(server.waitClosedByPeer(1, 40000)) << k48.output();
    // A count of one shows that the program did not connect again after closing.
    EXPECT_EQ(server.connections(), 1);
}

// Without a port at /dev/ttyS1 the other links serve as ever.
TEST(Modem4gAbsentE2E, OtherLinksServeWithoutTheModule)
{
    K48Process k48;
    // No link at /dev/ttyS1 is made here before the start.
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    TcpClient c(k48.port(5005));
    EXPECT_EQ(replyText(answer(c.transact(textRequest(11, "checkOnline\r\n"), 10000))), kOnline);
    // The 4G link reports that it is not running, while TCP still answers checkOnline.
    EXPECT_EQ(k48.stateValue("link4g.running"), "0");
    EXPECT_TRUE(k48.running());
}

// The simulated board's module: its report at start and again after each
// reconfiguration.
TEST(SimulatedModem4gE2E, ReportsAtStartAndAfterEachReconfiguration)
{
    K48Process k48;
    ASSERT_TRUE(k48.writeFile("/sim/board.json",
                              "{\"modem4g\": {\"version\": \"26033001\", \"iccid\": \"89860012345678901234\", "
                              "\"imsi\": \"460001234567890\", \"imei\": \"861234567890123\", \"signal\": 21, "
                              "\"online\": 0}}"));
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    // 170 is 0xAA, the present byte at the start of the report.
    ASSERT_TRUE(k48.waitForState({{"cloud.g_4G_RAM_0", "170"}, {"modem4g.acknowledged", "1"}}, 20000)) << k48.output();
    TcpClient c(k48.port(5005));
    // 58 bytes = status + the 57-byte report. Each report offset is shifted by one, so the ICCID
    // sits at 6–25 and the signal at 56.
    const Bytes a = answer(c.transact(ram(0x61, 0xA1000000, 57), 10000));
    ASSERT_EQ(a.size(), 58u);
    EXPECT_EQ(std::string(a.begin() + 6, a.begin() + 26), "89860012345678901234");
    EXPECT_EQ(a[56], 21);
    // The same set-up upload as above must raise the reconfiguration count to 1 and bring a second
    // acknowledged report.
    for (const Bytes &step : setupUpload(std::string(30, 'S')))
        EXPECT_EQ(answer(c.transact(step, 10000)).at(0), 0);
    EXPECT_TRUE(k48.waitForState({{"modem4g.reconfigurations", "1"}, {"modem4g.acknowledged", "2"}}, 20000))
        << k48.output();
}

} // namespace
