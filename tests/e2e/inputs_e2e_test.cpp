// The input board as a host sees it through the running program: the EDID
// EEPROMs repaired once on the first start, the presence bits of register
// bytes 37-39, EDIDs written on request, the audio source select, the SDI
// receiver restart, and the input summaries following the scenario.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "wait_until.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <string>

using namespace e2e;

namespace {


Bytes fileBytes(const K48Process &k48, const std::string &path)
{
    const std::string s = k48.readFile(path);
    return Bytes(s.begin(), s.end());
}

bool goodBaseBlock(const Bytes &e)
{
    if (e.size() < 128)
        return false;
    const Bytes header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    unsigned sum = 0;
    for (int i = 0; i < 128; ++i)
        sum += e[size_t(i)];
    return Bytes(e.begin(), e.begin() + 8) == header && (sum & 0xFF) == 0;
}

std::string nameOf(const Bytes &e, int at, int n) { return std::string(e.begin() + at, e.begin() + at + n); }

class InputsE2E : public ::testing::Test {
protected:
    Bytes tcpAnswer(const Bytes &plain)
    {
        TcpClient c(k48->port(5005));
        EXPECT_TRUE(c.ok());
        return answer(c.transact(plain));
    }
    // Register bytes 37-39 (status byte first).
    Bytes presence() { return tcpAnswer(ram(0x61, 0x600880, 3)); }
    Bytes summary(int input) { return tcpAnswer(ram(0x61, 256 + 6 * input, 6)); }
    void start(const std::string &root = std::string())
    {
        k48 = std::make_unique<K48Process>(root);
    }
    bool edidsRepaired()
    {
        for (int i = 0; i < 6; ++i)
            if (!goodBaseBlock(fileBytes(*k48, "/sim/edid" + std::to_string(i) + ".bin")))
                return false;
        return true;
    }
    std::string setting(const char *key)
    {
        QSettings s(QString::fromStdString(k48->file("/data/configs/tcpip.ini")), QSettings::IniFormat);
        return s.value(QStringLiteral("config/") + key).toString().toStdString();
    }
    int dumpInt(const std::string &key)
    {
        const std::string v = k48->stateValue(key);
        return v.empty() || v == K48Process::kNoStateDump ? -1 : std::stoi(v, nullptr, 0);
    }

    std::unique_ptr<K48Process> k48;
};

TEST_F(InputsE2E, FirstStartRepairsTheBlankEepromsAndASecondStartReadsNone)
{
    start();
    ASSERT_TRUE(k48->startAndWaitRunning(K48Process::kLongStartMs)) << k48->output();
    ASSERT_TRUE(waitUntil([&] { return edidsRepaired() && setting("EDIDCheck") == "Never"; }, 20000));
    const char *const names[6] = {"ZUV-EXT", "ZUV-DVI", "ZUV-HD1", "ZUV-HD2", "ZUV_K48HD3", "ZUV_K48HD4"};
    const int nameAt[6] = {113, 113, 113, 113, 95, 95};
    for (int i = 0; i < 6; ++i) {
        const Bytes e = fileBytes(*k48, "/sim/edid" + std::to_string(i) + ".bin");
        EXPECT_EQ(nameOf(e, nameAt[i], int(std::string(names[i]).size())), names[i]) << i;
    }
    // "sync" follows the stored setting.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const std::string &c : k48->commandLog())
                if (c == "sync")
                    return true;
            return false;
        },
        5000));
    // Every EEPROM good, the multiplexers answered, clock generators set up,
    // the SDI transmitter found.
    ASSERT_TRUE(waitUntil(
        [&] {
            const Bytes p = presence();
            return p.size() == 4 && (p[1] & 0x82) == 0x82 && p[2] == 0xFF && (p[3] & 1);
        },
        20000));
    const Bytes p = presence();
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1] & 0x82, 0x82);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3] & 0x01, 0x01);
    // The second start on the same root reads no EEPROM: once it runs its
    // passes (clock generators set up again), no EEPROM has been read.
    k48->kill();
    K48Process second(k48->root());
    ASSERT_TRUE(second.startAndWaitRunning(K48Process::kLongStartMs)) << second.output();
    ASSERT_TRUE(waitUntil(
        [&] {
            TcpClient c(second.port(5005));
            const Bytes a = answer(c.transact(ram(0x61, 0x600880, 3)));
            return a.size() == 4 && (a[3] & 1) && (a[2] & 0x80);
        },
        20000));
    const auto dump = second.stateDump();
    for (int i = 0; i < 6; ++i) {
        const auto it = dump.find("input.edid" + std::to_string(i) + "_reads");
        ASSERT_NE(it, dump.end()) << i;
        EXPECT_EQ(it->second, "0") << i;
    }
}

TEST_F(InputsE2E, MissingChipsClearJustTheirBits)
{
    struct Case {
        const char *knob;
        int byte;     // 37..39
        uint8_t bit;
    } cases[] = {
        {"sdi_tx_absent", 37, 0x02},
        {"rx0_absent", 37, 0x01},
        {"rx3_absent", 37, 0x10},
        {"clockgen0_absent", 38, 0x80},
        {"clockgen1_absent", 39, 0x01},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.knob);
        start();
        k48->writeFile("/sim/board.json", std::string("{\"faults\": {\"") + c.knob + "\": 1}}");
        ASSERT_TRUE(k48->startAndWaitRunning(K48Process::kLongStartMs)) << k48->output();
        // Wait for the others to be set (the clock and SDI steps have run).
        const uint8_t want37 = 0x9F & uint8_t(c.byte == 37 ? ~c.bit : 0xFF);
        const uint8_t want38 = 0x80 & uint8_t(c.byte == 38 ? ~c.bit : 0xFF);
        const uint8_t want39 = 0x01 & uint8_t(c.byte == 39 ? ~c.bit : 0xFF);
        ASSERT_TRUE(waitUntil(
            [&] {
                const Bytes p = presence();
                return p.size() == 4 && (p[1] & want37) == want37 && (p[2] & want38) == want38 &&
                       (p[3] & want39) == want39;
            },
            20000));
        // A few passes later the missing chip's bit is still clear.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Bytes p = presence();
        EXPECT_EQ(p[size_t(c.byte - 36)] & c.bit, 0);
        k48.reset();
    }
}

TEST_F(InputsE2E, AStuckEepromClearsItsBitAndTheStartUpRunsOnceMore)
{
    start();
    k48->writeFile("/sim/board.json", "{\"faults\": {\"eeprom2_stuck\": 1}}");
    ASSERT_TRUE(k48->startAndWaitRunning(K48Process::kLongStartMs)) << k48->output();
    ASSERT_TRUE(waitUntil([&] { return setting("EDIDCheck") == "Never"; }, 20000));
    const Bytes p = presence();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[2] & 0x1F, 0x1D) << "input 2's EEPROM reported bad, the others good";
    // The start level, then two reset pulses of the receivers.
    EXPECT_EQ(dumpInt("input.rx_reset_0_3_writes"), 5);
    EXPECT_FALSE(goodBaseBlock(fileBytes(*k48, "/sim/edid2.bin")));
    EXPECT_TRUE(goodBaseBlock(fileBytes(*k48, "/sim/edid3.bin")));
}

TEST_F(InputsE2E, TheWallLightsOnlyOnceASourceIsPublished)
{
    // A source on an HDMI input (a stand-in of its receiver) and on a
    // V-by-One input.
    struct Case {
        int input;
        const char *timing;
        Bytes summary;
    } cases[] = {
        {2, "\"width\": 1920, \"height\": 1080, \"refresh\": 60", {0, 0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}},
        {4, "\"width\": 3840, \"height\": 2160, \"refresh\": 60", {0, 0x00, 0x0F, 0x70, 0x08, 0x3C, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        start();
        k48->writeFile("/sim/board.json", "{\"inputs\": []}");
        ASSERT_TRUE(k48->startAndWaitRunning(K48Process::kLongStartMs)) << k48->output();
        // Both FPGAs come up and wait for a source.
        ASSERT_TRUE(k48->waitForState({{"mcu_fpga0.lighton", "16"}, {"mcu_fpga1.lighton", "16"}}, 30000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(k48->stateValue("mcu_fpga0.lighton"), "16");
        EXPECT_EQ(summary(c.input), Bytes(7, 0));
        // Window 0 shows the input (input 2 by default).
        EXPECT_EQ(tcpAnswer(ram(0x60, 2272 + 8, 2, {uint8_t(c.input), 0})), Bytes{0});
        EXPECT_EQ(tcpAnswer(request(0xA0, {11, 0x02, 0, 0x02})), Bytes{0});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(k48->stateValue("mcu_fpga0.lighton"), "16");
        // The source plugged in: published, and the wall lights.
        k48->writeFile("/sim/board.json", std::string("{\"inputs\": [{\"input\": ") + std::to_string(c.input) +
                                               ", " + c.timing + "}]}");
        EXPECT_TRUE(k48->waitForState({{"mcu_fpga0.lighton", "18"}, {"mcu_fpga1.lighton", "18"}}, 30000));
        EXPECT_EQ(summary(c.input), c.summary);
        k48.reset();
    }
}

class RunningInputsE2E : public InputsE2E {
protected:
    void SetUp() override
    {
        start();
        ASSERT_TRUE(k48->startAndWaitRunning(K48Process::kLongStartMs)) << k48->output();
        ASSERT_TRUE(waitUntil([&] { return setting("EDIDCheck") == "Never"; }, 20000));
    }
    void applyBlock() { EXPECT_EQ(tcpAnswer(request(0xA0, {11, 0x02, 0, 0x02})), Bytes{0}); }
    void writeBlock(uint32_t address, const Bytes &data)
    {
        EXPECT_EQ(tcpAnswer(ram(0x60, address, uint16_t(data.size()), data)), Bytes{0});
    }
};

TEST_F(RunningInputsE2E, AnEdidSettingWritesThePreparedOrTheBuiltImage)
{
    // Input 0: 3840x2160 at 30 is a prepared timing; input 1: 1920x1080 at
    // 59 is built.
    writeBlock(896, {0x00, 0x0F, 0x70, 0x08, 30, 0, 0x80, 0x07, 0x38, 0x04, 59, 0});
    applyBlock();
    ASSERT_TRUE(waitUntil(
        [&] {
            const Bytes e0 = fileBytes(*k48, "/sim/edid0.bin");
            const Bytes e1 = fileBytes(*k48, "/sim/edid1.bin");
            // Whole images: the pieces land one after the other.
            return e0.size() == 256 && e1.size() == 256 && e0[10] == 0x38 && e1[54] == 0xBE && e1[72] == 0xBE &&
                   goodBaseBlock(e0) && goodBaseBlock(e1);
        },
        10000));
    const Bytes e0 = fileBytes(*k48, "/sim/edid0.bin");
    EXPECT_EQ(Bytes(e0.begin() + 54, e0.begin() + 56), (Bytes{0x04, 0x74})) << "297 MHz";
    EXPECT_EQ(nameOf(e0, 113, 9), "ZUV-EXT\n ");
    EXPECT_TRUE(goodBaseBlock(e0));
    const Bytes e1 = fileBytes(*k48, "/sim/edid1.bin");
    const Bytes built{0xBE, 0x36, 0x80, 0xA0, 0x70, 0x38, 0x3E, 0x40, 0x30, 0x20, 0x3A, 0x00};
    EXPECT_EQ(Bytes(e1.begin() + 54, e1.begin() + 66), built);
    EXPECT_EQ(Bytes(e1.begin() + 72, e1.begin() + 84), built);
    EXPECT_TRUE(goodBaseBlock(e1));
    EXPECT_EQ(nameOf(e1, 113, 7), "ZUV-DVI");
    // An unencodable setting writes nothing.
    const int writes = dumpInt("input.edid2_writes");
    writeBlock(896 + 12, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    applyBlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(dumpInt("input.edid2_writes"), writes);
    EXPECT_TRUE(goodBaseBlock(fileBytes(*k48, "/sim/edid2.bin")));
}

TEST_F(RunningInputsE2E, ANewEdidOnTheCabledInputCyclesItsHotPlug)
{
    ASSERT_TRUE(k48->waitForState({{"input.rx2_hotplug", "0x03"}}, 20000)) << "the default source on input 2";
    const int drops = dumpInt("input.rx2_hotplug_drops");
    writeBlock(896 + 12, {0x00, 0x05, 0xD0, 0x02, 60, 0});
    applyBlock();
    EXPECT_TRUE(waitUntil([&] { return dumpInt("input.rx2_hotplug_drops") > drops; }, 10000));
    EXPECT_TRUE(k48->waitForState({{"input.rx2_hotplug", "0x03"}}, 10000)) << "raised again";
    EXPECT_TRUE(waitUntil([&] { return summary(2) == Bytes{0, 0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}; }, 10000));
}

TEST_F(RunningInputsE2E, FramePackingOnACabledInputSetsUpThe3DTiming)
{
    k48->writeFile("/sim/board.json", "{\"inputs\": [{\"input\": 1, \"width\": 1920, \"height\": 1080, "
                                       "\"refresh\": 24, \"vic\": 32, \"3d\": 0}]}");
    EXPECT_TRUE(k48->waitForState({{"input.rx1_3d", "0x10"}}, 10000));
    EXPECT_TRUE(waitUntil([&] { return summary(1)[1] == 0x80 && summary(1)[3] == 0x38; }, 10000));
    // A DVI source on input 3 is published like any other.
    k48->writeFile("/sim/board.json", "{\"inputs\": [{\"input\": 3, \"width\": 1920, \"height\": 1080, "
                                       "\"refresh\": 60, \"dvi\": true}]}");
    EXPECT_TRUE(waitUntil([&] { return summary(3) == Bytes{0, 0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return summary(1) == Bytes(7, 0); }, 10000));
}

TEST_F(RunningInputsE2E, AYCbCrSourceIsConvertedToRgbAndLinkErrorsPulseItsHotPlug)
{
    k48->writeFile("/sim/board.json", "{\"inputs\": [{\"input\": 2, \"width\": 1920, \"height\": 1080, "
                                       "\"refresh\": 60, \"colour\": 2, \"vic\": 16}]}");
    // YCbCr 4:4:4 in, converted to RGB 4:4:4 (0x65 bits 4-5 0, bits 0-1 3).
    EXPECT_TRUE(k48->waitForState({{"input.rx2_csc", "0x03"}}, 10000));
    EXPECT_TRUE(waitUntil([&] { return summary(2) == Bytes{0, 0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}; }, 10000));
    const int drops = dumpInt("input.rx2_hotplug_drops");
    // ECC errors at every poll: after more than 22 the link's hot-plug is
    // pulsed, and again after the next 23.
    k48->writeFile("/sim/board.json", "{\"inputs\": [{\"input\": 2, \"width\": 1920, \"height\": 1080, "
                                       "\"refresh\": 60, \"colour\": 2, \"vic\": 16}], "
                                       "\"faults\": {\"rx2_ecc_errors\": 1}}");
    EXPECT_TRUE(waitUntil([&] { return dumpInt("input.rx2_hotplug_drops") >= drops + 2; }, 15000));
    EXPECT_TRUE(k48->waitForState({{"input.rx2_hotplug", "0x03"}}, 10000)) << "raised again";
}

TEST_F(RunningInputsE2E, TheAudioWindowSetsTheExpanderAndRegister17PulsesTheSdiReceiver)
{
    // Window 0 shows input 2 (the default); its audio bit on, then input 4,
    // then audio off.
    struct Step {
        uint16_t source;
        uint8_t audio;
        const char *expander;
    } steps[] = {{2, 0x80, "0x21"}, {4, 0x80, "0x05"}, {4, 0x00, "0x01"}};
    writeBlock(2112, {0, 0});
    for (const Step &s : steps) {
        SCOPED_TRACE(s.expander);
        writeBlock(2272 + 8, {uint8_t(s.source), uint8_t(s.source >> 8)});
        writeBlock(2272 + 21, {s.audio});
        applyBlock();
        EXPECT_TRUE(k48->waitForState({{"input.expander", s.expander}}, 10000));
    }
    // The start-up drives the SDI receiver's reset line four times: released
    // with the other start levels of the pad lines, released again when the
    // SDI side is enabled, then the reset pulse (low, 50 ms, high) that ends
    // the transmitter's set-up. The host's pulse is counted after those.
    ASSERT_TRUE(waitUntil([&] { return dumpInt("input.sdi_rx_reset_writes") >= 4; }, 10000));
    const int before = dumpInt("input.sdi_rx_reset_writes");
    ASSERT_EQ(k48->stateValue("input.sdi_rx_reset"), "0x0001");
    const int ticksBefore = dumpInt("core.G_timeTicks");
    ASSERT_GE(ticksBefore, 0);
    EXPECT_EQ(tcpAnswer(request(0xA0, {17, 0x01, 0, 0x01})), Bytes{0});
    ASSERT_TRUE(waitUntil([&] { return dumpInt("input.sdi_rx_reset_writes") >= before + 2; }, 10000));
    // Held low until more than 15 ticks had passed since it went low.
    EXPECT_GE(dumpInt("core.G_timeTicks") - ticksBefore, 16) << "held over 15 ticks";
    EXPECT_EQ(dumpInt("input.sdi_rx_reset_writes"), before + 2);
    EXPECT_EQ(k48->stateValue("input.sdi_rx_reset"), "0x0001");
}

TEST_F(RunningInputsE2E, SummariesFollowTheCabling)
{
    ASSERT_TRUE(waitUntil([&] { return summary(2) == Bytes{0, 0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}; }, 20000))
        << "the default 1080p60 on input 2";
    k48->writeFile("/sim/board.json", "{\"inputs\": [{\"input\": 3, \"width\": 1280, \"height\": 720, "
                                       "\"refresh\": 60}]}");
    EXPECT_TRUE(waitUntil([&] { return summary(2) == Bytes(7, 0); }, 10000)) << "unplugged";
    EXPECT_TRUE(waitUntil([&] { return summary(3) == Bytes{0, 0x00, 0x05, 0xD0, 0x02, 0x3C, 0x00}; }, 10000));
}

} // namespace

namespace {

// The V-by-One receivers of inputs 4 and 5 read by their driver: a 4K
// source on input 4 runs eight lanes, 1080p on input 5 two; register 160
// drives their hot-plug and pulses their reset.
TEST_F(RunningInputsE2E, TheVbyOneReceiversPublishTheirSourcesAndServeRegister160)
{
    k48->writeFile("/sim/board.json", "{\"inputs\": [{\"input\": 4, \"width\": 3840, \"height\": 2160, \"refresh\": 60},"
                                       "{\"input\": 5, \"width\": 1920, \"height\": 1080, \"refresh\": 60}]}");
    ASSERT_TRUE(waitUntil([&] { return summary(4) == Bytes{0, 0x00, 0x0F, 0x70, 0x08, 0x3C, 0x00}; }, 30000))
        << "3840x2160@60 on input 4";
    ASSERT_TRUE(waitUntil([&] { return summary(5) == Bytes{0, 0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}; }, 30000))
        << "1080p60 on input 5";
    EXPECT_TRUE(k48->waitForState({{"input.vbo0_lanes", "8"}, {"input.vbo0_output", "on"},
                                   {"input.vbo1_lanes", "2"}, {"input.vbo1_output", "on"}},
                                  10000));
    const Bytes p = presence();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[1] & 0x60, 0x60) << "both receivers found";

    // CEC from the source on input 4: Give OSD Name to address 0 is
    // answered; to address 4, a broadcast Give Physical Address and one
    // from address 0 get nothing; Abort gets Feature Abort.
    k48->writeFile("/sim/board.json", "{\"inputs\": [{\"input\": 4, \"width\": 3840, \"height\": 2160, \"refresh\": 60, "
                                       "\"cec\": [[64, 70]]},"
                                       "{\"input\": 5, \"width\": 1920, \"height\": 1080, \"refresh\": 60}]}");
    EXPECT_TRUE(k48->waitForState({{"input.vbo0_cec_sent", "1"}, {"input.vbo0_cec_last", "04 47 68 05"}}, 10000));
    k48->writeFile("/sim/board.json", "{\"inputs\": [{\"input\": 4, \"width\": 3840, \"height\": 2160, \"refresh\": 60, "
                                       "\"cec\": [[68, 70], [79, 131], [0, 70], [64, 255]]},"
                                       "{\"input\": 5, \"width\": 1920, \"height\": 1080, \"refresh\": 60}]}");
    EXPECT_TRUE(k48->waitForState({{"input.vbo0_cec_sent", "2"}, {"input.vbo0_cec_last", "04 00 FF 04"}}, 10000));

    // Register 160 bit 6: receiver 0's hot-plug low (0x40 on the chip).
    EXPECT_EQ(tcpAnswer(request(0xA0, {160, 0x40, 0, 0xFF})), Bytes{0});
    EXPECT_TRUE(k48->waitForState({{"input.vbo0_hpd", "0x40"}}, 10000));
    EXPECT_EQ(tcpAnswer(request(0xA0, {160, 0x80, 0, 0xFF})), Bytes{0});
    EXPECT_TRUE(k48->waitForState({{"input.vbo0_hpd", "0xC0"}}, 10000));

    // A reset pulse (bits 0 and 1: the line low, then high) loses the
    // receivers' set-up (the simulated chips drop their registers: one
    // lane, no hot-plug): both are identified and set up again, and run
    // their sources as before.
    const int identified0 = dumpInt("input.vbo0_identified");
    const int identified1 = dumpInt("input.vbo1_identified");
    const int lineWrites = dumpInt("input.rx_reset_4_5_writes");
    const int resets0 = dumpInt("input.vbo0_resets");
    const int resets1 = dumpInt("input.vbo1_resets");
    ASSERT_GT(identified0, 0);
    ASSERT_GT(identified1, 0);
    ASSERT_GE(lineWrites, 0);
    ASSERT_GE(resets0, 0);
    EXPECT_EQ(tcpAnswer(request(0xA0, {160, 0x03, 0, 0xFF})), Bytes{0});
    EXPECT_TRUE(waitUntil([&] { return dumpInt("input.rx_reset_4_5_writes") == lineWrites + 2; }, 10000))
        << "the reset line pulsed";
    EXPECT_EQ(k48->stateValue("input.rx_reset_4_5"), "0x0010") << "and released";
    EXPECT_EQ(dumpInt("input.vbo0_resets"), resets0 + 1) << "receiver 0 lost its set-up";
    EXPECT_EQ(dumpInt("input.vbo1_resets"), resets1 + 1) << "receiver 1 lost its set-up";
    EXPECT_TRUE(waitUntil(
        [&] {
            return dumpInt("input.vbo0_identified") > identified0 && dumpInt("input.vbo1_identified") > identified1;
        },
        30000))
        << "both receivers set up again";
    EXPECT_TRUE(k48->waitForState({{"input.vbo0_lanes", "8"}, {"input.vbo0_output", "on"},
                                   {"input.vbo1_lanes", "2"}, {"input.vbo1_output", "on"}},
                                  30000));
    EXPECT_TRUE(waitUntil([&] { return summary(4) == Bytes{0, 0x00, 0x0F, 0x70, 0x08, 0x3C, 0x00}; }, 30000));

    // Unplugged: the summary reads zeros.
    k48->writeFile("/sim/board.json", "{\"inputs\": [{\"input\": 5, \"width\": 1920, \"height\": 1080, \"refresh\": 60}]}");
    EXPECT_TRUE(waitUntil([&] { return summary(4) == Bytes(7, 0); }, 30000));
}

} // namespace
