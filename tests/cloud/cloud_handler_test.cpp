// The cloud command handler: the answers to each command, the requests that
// get none, what it prints, and the login frame.
#include "cloud_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The core version text expected, character for character, wherever an answer or the login body
// carries coreversion.
const std::string kCore = "LuatOS-Air_V0026_RDA8910_TTS_FLOAT";

// Every test here starts from CloudFixture's state plus a known device id and a 384 by 256 LED
// size, which the queryProperty answers read back as deviceid, width and height.
class CloudHandlerTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        // The 24 characters written at offset 0 of the property mirror come back unchanged as
        // deviceid.
        const std::string id = "00A1B2C3D4E5F6A7B8C9D0E1";
        g_4G_property.write(0, id.data(), id.size());
        setLedSize(384, 256);
    }

    // Answer body and everything printed while handling it.
    std::string answerPrinting(const std::string &body, std::string &printed)
    {
        // Capture starts before the handler runs, so the status lines and the printed answer both
        // land in it; GetCapturedStdout ends the capture, so these calls cannot nest.
        testing::internal::CaptureStdout();
        const std::string a = answerBody(body);
        printed = testing::internal::GetCapturedStdout();
        return a;
    }
};

TEST_F(CloudHandlerTest, RebootAnswersThenAsksTheTickForTheReboot)
{
    // A known tick value lets the test see that the request's tick, 4321, is stored in
    // G_reboot_tickTicks with the reset flag set, after the answer has been built.
    G_timeTicks = 4321;
    EXPECT_EQ(answerBody("{\"name\":\"reboot\"}"),
              "{\"name\":\"reboot\",\"output\":{\"minwaittime\":\"60\",\"maxwaittime\":\"120\"}}\n");
    EXPECT_EQ(g_app_reset_flag.load(), 1);
    EXPECT_EQ(G_reboot_tickTicks.load(), 4321u);
}

TEST_F(CloudHandlerTest, RestoreFactoryAnswersAndChangesNothing)
{
    // A copy of the parameter bytes taken before the request, so the memcmp can show
    // restoreFactory only answers: no reset flag and no byte of ram_para changed.
    const auto before = model->ram_para;
    EXPECT_EQ(answerBody("{\"name\":\"restoreFactory\"}"),
              "{\"name\":\"restoreFactory\",\"output\":{\"minwaittime\":\"60\",\"maxwaittime\":\"120\"}}\n");
    EXPECT_EQ(g_app_reset_flag.load(), 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, model->ram_para.bytes, sizeof before.bytes));
}

TEST_F(CloudHandlerTest, FirmwareVersionNamesWhatIsThere)
{
    const std::string ask = "{\"name\":\"queryFirmwareVersion\"}";
    // The prefix shared by all three answers below; the other fields are added only when their
    // source exists.
    const std::string head = "{\"name\":\"queryFirmwareVersion\",\"output\":{\"firmwareversion\":\"0x26033010\"";
    // No FPGA engine, no 4G module.
    EXPECT_EQ(answerBody(ask), head + "}}\n");
    // FPGA 0's version bytes: registers 31, 30, 29, 28 as hex, after "20".
    makeFpga({0x01, 0x15, 0x03, 0x25}, 3);
    // makeFpga's bytes come out in reverse list order after "20": 0x25, 0x03, 0x15, 0x01 gives
    // "2025031501".
    EXPECT_EQ(answerBody(ask), head + ",\"fpgaversion\":\"2025031501\"}}\n");
    // A 4G module that reported: its version and the core version.
    report4G({0x12, 0x34, 0x5A, 0x0B}, "", "", "", 0, 0);
    // The 4G bytes keep their reported order and follow "20" with a "0x": 12 34 5A 0B gives
    // "200x12345A0B".
    EXPECT_EQ(answerBody(ask),
              head + ",\"fpgaversion\":\"2025031501\",\"4gversion\":\"200x12345A0B\",\"coreversion\":\"" + kCore +
                  "\"}}\n");
}

TEST_F(CloudHandlerTest, PropertyAnswerFollowsTheTableOrderNotTheRequest)
{
    makeFpga({0x01, 0x15, 0x03, 0x25}, 3);
    // The keys are asked for in reverse, and controllertype carries a value 0x9999 that the answer
    // ignores.
    const std::string all =
        "{\"name\":\"queryProperty\",\"input\":{\"coreversion\":\"\",\"lastsetfpgaparamtime\":\"\",\"fpgaversion\":\"\","
        "\"firmwareversion\":\"\",\"recvcardonlinenum\":\"\",\"recvcardtotalnum\":\"\",\"height\":\"\",\"width\":\"\","
        "\"controllername\":\"\",\"deviceid\":\"\",\"controllertype\":\"0x9999\"}}";
    std::string printed;
    // The answer lists keys in the handler's table order with its own values; here fpgaversion has
    // no "20" prefix.
    EXPECT_EQ(answerPrinting(all, printed),
              "{\"name\":\"queryProperty\",\"output\":{\"controllertype\":\"0x7652\",\"deviceid\":"
              "\"00A1B2C3D4E5F6A7B8C9D0E1\",\"controllername\":\"ZUV01\",\"width\":\"384\",\"height\":\"256\","
              "\"recvcardtotalnum\":\"0\",\"recvcardonlinenum\":\"0\",\"firmwareversion\":\"26033001\","
              "\"fpgaversion\":\"25031501\",\"lastsetfpgaparamtime\":\"2023-03-01 12:00:00\",\"coreversion\":\"" +
                  kCore + "\"}}\n");
    // Each input key is printed with the value sent in the request; "not found." never appears
    // because every key was asked for.
    EXPECT_NE(printed.find("Status: queryProperty\n"), std::string::npos);
    EXPECT_NE(printed.find("controllertype: 0x9999\n"), std::string::npos);
    EXPECT_EQ(printed.find("not found."), std::string::npos);
    // The answer text is printed too.
    EXPECT_NE(printed.find("\"controllername\":\"ZUV01\""), std::string::npos);

    // Only the requested keys come back, deviceid before width as in the table, and the sent
    // values 1 and 2 are ignored.
    EXPECT_EQ(answerBody("{\"name\":\"queryProperty\",\"input\":{\"width\":\"1\",\"deviceid\":\"2\"}}"),
              "{\"name\":\"queryProperty\",\"output\":{\"deviceid\":\"00A1B2C3D4E5F6A7B8C9D0E1\",\"width\":\"384\"}}\n");
}

TEST_F(CloudHandlerTest, PropertyWithoutInputAnswersAnEmptyOutputAndNamesWhatIsMissing)
{
    std::string printed;
    // Without input the output is an empty string, and each table key is printed as not found; the
    // online count is printed under the name rcv_cards_online.
    EXPECT_EQ(answerPrinting("{\"name\":\"queryProperty\"}", printed), "{\"name\":\"queryProperty\",\"output\":\"\"}\n");
    for (const char *line :
         {"controllertype not found.", "deviceid not found.", "controllername not found.", "width not found.",
          "height not found.", "recvcardtotalnum not found.", "rcv_cards_online not found.",
          "firmwareversion not found.", "lastsetfpgaparamtime not found.", "coreversion not found."})
        EXPECT_NE(printed.find(std::string(line) + "\n"), std::string::npos) << line;
    // Without the FPGA engine the FPGA version is neither offered nor missed.
    EXPECT_EQ(printed.find("fpgaversion"), std::string::npos);
    // Without the FPGA engine a requested fpgaversion is left out entirely, so only coreversion is
    // answered.
    EXPECT_EQ(answerBody("{\"name\":\"queryProperty\",\"input\":{\"fpgaversion\":\"\",\"coreversion\":\"\"}}"),
              "{\"name\":\"queryProperty\",\"output\":{\"coreversion\":\"" + kCore + "\"}}\n");
}

TEST_F(CloudHandlerTest, ModuleInfoTakesFixedRunsOfTheMirror)
{
    // The ICCID, IMSI and IMEI texts are 20, 15 and 15 characters long and come back whole; signal
    // 23 and onboard 1 come back as decimal text.
    report4G({0x01, 0x02, 0x03, 0x04}, "89860012345678901234", "460001234567890", "861234567890123", 23, 1);
    EXPECT_EQ(answerBody("{\"name\":\"get4GModuleInfo\"}"),
              "{\"name\":\"get4GModuleInfo\",\"output\":{\"onboard\":\"1\",\"iccid\":\"89860012345678901234\","
              "\"imsi\":\"460001234567890\",\"imei\":\"861234567890123\",\"signal\":\"23\"}}\n");
}

TEST_F(CloudHandlerTest, AnswerEchoesTheRequestHeader)
{
    // Id bytes 0xFF and 0x80 check that high bytes are copied into the answer unchanged.
    const cloudwire::Id id{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF, 0x80};
    const Bytes a = handle(cloudwire::frame(0x0003, "{\"name\":\"restoreFactory\"}\n", id, 0x1234));
    ASSERT_FALSE(a.empty());
    const cloudwire::Frame reply{a};
    // The request's command 0x0003 with bit 15 set gives 0x8003.
    EXPECT_EQ(reply.command(), 0x8003);
    EXPECT_EQ(reply.id(), id);
    EXPECT_EQ(reply.reserved(), 0x1234);
    EXPECT_TRUE(reply.headerOk());
    EXPECT_TRUE(reply.crcOk());
    EXPECT_EQ(reply.bodyLength(), reply.body().size());
}

// nested(32, "1") puts "1" inside 32 bracket pairs; inside the request object that makes 33
// levels, and nested(31, "1") makes 32.
std::string nested(int levels, const std::string &inner)
{
    std::string s = inner;
    for (int i = 0; i < levels; ++i)
        s = "[" + s + "]";
    return s;
}

TEST_F(CloudHandlerTest, RequestsThatGetNoAnswer)
{
    // A malformed, empty or blank body prints nothing; a name that is missing or not a string
    // prints "Status not found."; a string name with no handler, compared case by case so "Reboot"
    // and "REBOOT" miss, prints its status line.
    struct Case {
        std::string body;
        const char *printed; // the status line, or nullptr for none
    } cases[] = {
        {"{\"name\":\"reboot\"", nullptr},
        {"not json", nullptr},
        {"", nullptr},
        {"   \n", nullptr},
        {"{\"input\":{}}", "Status not found.\n"},
        {"{\"name\":{\"x\":\"reboot\"}}", "Status not found.\n"},
        {"{\"name\":\"Reboot\"}", "Status: Reboot\n"},
        {"{\"name\":\"REBOOT\"}", "Status: REBOOT\n"},
        {"{\"name\":\"login\"}", "Status: login\n"},
        {"{\"name\":\"setProperty\"}", "Status: setProperty\n"},
        {"{\"name\":\"updateFirmware\"}", "Status: updateFirmware\n"},
        {"{\"name\":\"getState\"}", "Status: getState\n"},
        {"{\"name\":\"erase\"}", "Status: erase\n"},
        // Nested deeper than 32 levels: dropped before it is parsed.
        {"{\"name\":\"reboot\",\"x\":" + nested(32, "1") + "}", nullptr},
    };
    // Every body must get an empty answer; a null printed means not even a status line may appear,
    // so the body was dropped before its name was looked at.
    for (const Case &c : cases) {
        std::string printed;
        EXPECT_EQ(answerPrinting(c.body, printed), "") << c.body;
        if (c.printed)
            EXPECT_NE(printed.find(c.printed), std::string::npos) << c.body << " printed " << printed;
        else
            EXPECT_EQ(printed.find("Status"), std::string::npos) << c.body;
    }
    // None of these bodies may set the reset flag, even the truncated or too-deep ones that name
    // reboot.
    EXPECT_EQ(g_app_reset_flag.load(), 0);
    // 32 levels are still read.
    EXPECT_EQ(answerBody("{\"name\":\"restoreFactory\",\"x\":" + nested(31, "1") + "}"),
              "{\"name\":\"restoreFactory\",\"output\":{\"minwaittime\":\"60\",\"maxwaittime\":\"120\"}}\n");
    // Brackets inside strings do not count.
    EXPECT_EQ(answerBody("{\"name\":\"restoreFactory\",\"x\":\"" + nested(40, "") + "\\\"[\"}"),
              "{\"name\":\"restoreFactory\",\"output\":{\"minwaittime\":\"60\",\"maxwaittime\":\"120\"}}\n");
}

TEST_F(CloudHandlerTest, LoginFrame)
{
    // The id written at offset 25 of the property mirror is both the frame's id field and, as hex
    // text, the login's deviceid.
    const cloudwire::Id id{0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xA7, 0xB8, 0xC9, 0xD0, 0xE1};
    g_4G_property.write(25, id.data(), id.size());
    auto login = [&](const std::string &fpgaVersion) {
        return "{\"name\":\"login\",\"input\":{\"deviceid\":\"00A1B2C3D4E5F6A7B8C9D0E1\",\"controllertype\":"
               "\"0x7652\",\"controllername\":\"ZUV01\",\"clouduserid\":\"TEST001\",\"width\":\"384\",\"height\":"
               "\"256\",\"volume\":\"100\",\"firmwareversion\":\"26033010\",\"fpgaversion\":\"" +
               fpgaVersion + "\",\"coreversion\":\"" + kCore + "\"}}\n";
    };
    struct Case {
        bool engine;
        uint8_t state80;
        std::string fpgaVersion;
    } cases[] = {{false, 0, ""}, {true, 2, ""}, {true, 3, "25031501"}};
    for (const Case &c : cases) {
        // The engine is cleared first so one case's FPGA does not carry into the next.
        fpga.reset();
        if (c.engine)
            makeFpga({0x01, 0x15, 0x03, 0x25}, c.state80);
        // Filling with 0xEE makes any byte within the first n that the builder left unwritten show
        // up in the comparison.
        Bytes out(message_deal_cloud_4g::FRAME_CAPACITY, 0xEE);
        const int n = handler.loginpack_event(out.data());
        // 27 is the header with its check byte, so more than 27 means a body was written.
        ASSERT_GT(n, 27);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), cloudwire::frame(0x8001, login(c.fpgaVersion), id))
            << "engine " << c.engine << " state " << int(c.state80);
    }
}

} // namespace
