// The V-by-One receivers of inputs 4 and 5 run by the source manager over
// simulated chips: bring-up to a stable picture and its publication, SCDT
// loss, absent receivers, the host's hot-plug and reset requests, lane
// choice, ECC recovery, deskew errors and the audio sampling code.
#include "core/bring_up.h"
#include "bounded_thread.h"
#include "input/ite6805_sys.h"
#include "sim/fpga/fpga_board.h"
#include "sim/input/vbo_receiver_sim.h"
#include "source_fixture.h"

#include "core/utils.h"

#include <QSignalSpy>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using sim::InputBoard;
using sim::VboReceiverSim;

class Ite6805Sys : public SourceFixture {
protected:
    void SetUp() override
    {
        SourceFixture::SetUp();
        // The board's receivers; receiver 1 has the second register layout.
        chip[0] = InputBoard::receiver(0);
        chip[1] = InputBoard::receiver(1);
        ASSERT_TRUE(chip[0] && chip[1]);
        chip[1]->setReg(0, 0x04, 0x10);
        skipStartUp();
        src->poll_mask = 0x30;  // inputs 4 and 5 only
        BringUp::g_source_online = 2;
    }
    // A source on chip rx: 5 V, HDMI, clock valid and stable, SCDT and a
    // stable output, RGB AVI, the given timing and a reference clock of
    // 20000 kHz with a pixel count giving `pclk` kHz.
    void plug(int rx, const VboReceiverSim::Timing &t, uint16_t count, uint8_t avi1 = 0x00)
    {
        VboReceiverSim &c = *chip[rx];
        c.setFactory(0x00, 0xB0, uint8_t(20000 & 0xFF), uint8_t(20000 >> 8));
        c.setFactory(0x00, 0xB1, 0x00, 0x00);
        c.setTiming(t);
        c.setPclkCount(count);
        c.setReg(2, 0x15, avi1);
        c.setReg(2, 0x18, 0x10);  // VIC 16
        c.setReg(0, 0xB1, 0x81);  // audio present, two channels
        c.setReg(0, 0x13, 0x1B);  // 5 V, HDMI, clock valid, clock stable
        c.setReg(0, 0x19, 0x82);  // SCDT, output stable
    }
    uint8_t summary(int input, int byte)
    {
        uint8_t s[6];
        model->input_summary(input, s);
        return s[byte];
    }
    bool wrote(int rx, int bank, uint8_t reg, uint8_t value)
    {
        for (const auto &w : chip[rx]->writes())
            if (w.bank == bank && w.reg == reg && w.value == value)
                return true;
        return false;
    }
    // Runs passes until input `input` has a summary (at most `max`).
    bool passUntilSummary(int input, int max = 60)
    {
        for (int i = 0; i < max; ++i) {
            pass();
            if (summary(input, 0) || summary(input, 1))
                return true;
        }
        return false;
    }

    std::shared_ptr<VboReceiverSim> chip[2];
};

const VboReceiverSim::Timing k1080p{1920, 2200, 88, 44, 1080, 1125, 4, 5, false};
const VboReceiverSim::Timing k2160p{3840, 4400, 176, 88, 2160, 2250, 8, 10, false};

TEST_F(Ite6805Sys, A1080pSourceOnInput5IsPublishedWithTwoLanes)
{
    plug(1, k1080p, 69);  // 10240 * 20000 / 1380 = 148405 kHz
    ASSERT_TRUE(passUntilSummary(5));
    const uint8_t expected[6] = {0x80, 0x07, 0x38, 0x04, 0x3C, 0x00};
    uint8_t s[6];
    model->input_summary(5, s);
    EXPECT_EQ(0, std::memcmp(s, expected, 6));
    EXPECT_EQ(block().bytes[286], 0x80);
    EXPECT_EQ(block().bytes[287], 0x07);
    const HDMI_INFO r = record(5);
    EXPECT_EQ(r.nosignal, 0u);
    EXPECT_EQ(r.stable, 1u);
    EXPECT_EQ(r.Hact, 1920u);
    EXPECT_EQ(r.Vact, 1080u);
    EXPECT_EQ(r.Htotal, 2200u);
    EXPECT_EQ(r.Hback, 148u);
    EXPECT_EQ(r.lane, 2u);
    EXPECT_EQ(r.type, 1u);
    EXPECT_EQ(r.datamode, 1u);
    EXPECT_EQ(chip[1]->reg(5, 0xC0) & 0xF0, 0x50);  // four-byte mode, two lanes
    EXPECT_EQ(chip[1]->reg(5, 0xC9) & 0x01, 0) << "V-by-One output left off";
    EXPECT_EQ(model->ram_reg[37] & 0x60, 0x60) << "both receivers found";
    EXPECT_EQ(record(4).nosignal, 1u) << "receiver 0 has no source";
    // Waits of the bring-up: 1 s after init, the 20 pixel-clock samples.
    EXPECT_NE(std::find(waits.begin(), waits.end(), 1000000u), waits.end());
    EXPECT_NE(std::find(waits.begin(), waits.end(), 200000u), waits.end());
}

TEST_F(Ite6805Sys, A2160pSourceOnInput4GetsEightLanesAndYuv420PublishesTheFullWidth)
{
    // 3840x2160@60: 594 MHz; count 34 gives 10240 * 20000 / 680 = 301176 kHz
    // which is not above 320000, so a count of 17 (602352 kHz) is used.
    plug(0, k2160p, 17);
    ASSERT_TRUE(passUntilSummary(4));
    EXPECT_EQ(summary(4, 0), 0x00);
    EXPECT_EQ(summary(4, 1), 0x0F);
    EXPECT_EQ(summary(4, 2), 0x70);
    EXPECT_EQ(summary(4, 3), 0x08);
    EXPECT_EQ(summary(4, 4), 0x3C);
    EXPECT_EQ(chip[0]->reg(5, 0xC0) >> 4, 7);
    EXPECT_EQ(record(4).lane, 8u);

    // The same wall fed 4:2:0: the chip measures half the width.
    src.reset(vardosource::createForTest());
    src->delay.set([this](uint32_t us) { waits.push_back(us); });
    src->openBus();
    skipStartUp();
    src->poll_mask = 0x20;
    model->set_input_summary(4, std::array<uint8_t, 6>{}.data());
    VboReceiverSim::Timing half{1920, 2200, 88, 44, 2160, 2250, 8, 10, false};
    plug(0, half, 34, 0x60);  // 301176 kHz, YUV 4:2:0
    chip[0]->setReg(0, 0x19, 0x00);
    chip[0]->setReg(0, 0x19, 0x82);
    ASSERT_TRUE(passUntilSummary(4));
    EXPECT_EQ(summary(4, 0) | summary(4, 1) << 8, 3840);
    EXPECT_EQ(record(4).Hact, 3840u);
    EXPECT_EQ(src->ite6805.timing[0].HActive, 1920);
    EXPECT_EQ(record(4).lane, 8u) << "4:2:0 above 160 MHz counts as 4K";
}

TEST_F(Ite6805Sys, LosingScdtDropsTheInputPulsesHotPlugAndReinitialises)
{
    plug(1, k1080p, 69);
    ASSERT_TRUE(passUntilSummary(5));
    chip[1]->clearWrites();
    QSignalSpy events(model.get(), &ZuvRamPara::sig_update_para);
    chip[1]->setReg(0, 0x19, 0x00);
    pass();
    EXPECT_EQ(summary(5, 0), 0);
    EXPECT_EQ(summary(5, 2), 0);
    const HDMI_INFO r = record(5);
    EXPECT_EQ(r.nosignal, 1u);
    EXPECT_EQ(r.stable, 0u);
    EXPECT_EQ(r.Hact, 0u);
    bool announced = false;
    for (const QList<QVariant> &e : events)
        announced = announced || e.at(0).toInt() == 12;
    EXPECT_TRUE(announced);
    EXPECT_TRUE(wrote(1, 3, 0xAB, 0x40 | (chip[1]->reg(3, 0xAB) & 0x3F))) << "hot-plug low";
    EXPECT_TRUE(wrote(1, 1, 0xC9, 0x99)) << "the init table ran again";
    // The source comes back.
    chip[1]->setReg(0, 0x19, 0x82);
    ASSERT_TRUE(passUntilSummary(5));
    EXPECT_EQ(summary(5, 0) | summary(5, 1) << 8, 1920);
}

TEST_F(Ite6805Sys, FiveVoltLossUnplugsTheInput)
{
    plug(1, k1080p, 69);
    ASSERT_TRUE(passUntilSummary(5));
    chip[1]->setReg(0, 0x19, 0x00);
    chip[1]->setReg(0, 0x13, 0x00);
    pass(3);
    EXPECT_EQ(src->ite6805.data[1].vstate, uint32_t(STATEV_Unplug));
    EXPECT_EQ(record(5).nosignal, 1u);
    EXPECT_EQ(summary(5, 0), 0);
    EXPECT_EQ(chip[1]->reg(3, 0xAB) & 0xC0, 0) << "hot-plug not low without 5 V";
}

TEST_F(Ite6805Sys, AnAbsentReceiverIsProbedEachPassWhileTheOtherRuns)
{
    plug(1, k1080p, 69);
    chip[0]->setAbsent(true);
    model->ram_reg[37] = 0xFF;
    pass(3);
    EXPECT_EQ(model->ram_reg[37] & 0x60, 0x40);
    EXPECT_EQ(src->ite6805.initState[0], 0);
    EXPECT_EQ(src->ite6805.identFail[0], 3);
    EXPECT_EQ(src->ite6805.initState[1], 1);
    chip[0]->setAbsent(false);
    pass();
    EXPECT_EQ(model->ram_reg[37] & 0x60, 0x60);
}

TEST_F(Ite6805Sys, HostHotPlugRequestsReachTheirReceiver)
{
    plug(0, k1080p, 69);
    plug(1, k1080p, 69);
    pass(3);
    struct Case {
        uint8_t request;
        int rx;
        uint8_t hpd;
    } cases[] = {{0x40, 0, 0x40}, {0x80, 0, 0xC0}, {0x10, 1, 0x40}, {0x20, 1, 0xC0}};
    for (const Case &c : cases) {
        // Each receiver's hot-plug starts at the other level.
        chip[c.rx]->setReg(3, 0xAB, c.hpd == 0xC0 ? 0x40 : 0xC0);
        const uint8_t other = chip[1 - c.rx]->reg(3, 0xAB);
        chip[c.rx]->clearWrites();
        src->poll_mask = 0;  // only the request step touches the chips
        model->ram_reg[32] = c.request;
        pass();
        EXPECT_EQ(chip[c.rx]->reg(3, 0xAB) & 0xC0, c.hpd) << int(c.request);
        EXPECT_EQ(chip[1 - c.rx]->reg(3, 0xAB), other) << int(c.request);
        EXPECT_EQ(model->ram_reg[32], 0);
        src->poll_mask = 0x30;
    }
}

TEST_F(Ite6805Sys, AResetPulseBringsBothReceiversUpAgain)
{
    plug(0, k1080p, 69);
    plug(1, k1080p, 69);
    pass(3);
    ASSERT_EQ(src->ite6805.initState[0], 1);
    ASSERT_EQ(src->ite6805.initState[1], 1);
    InputBoard::clearLineEvents();
    model->ram_reg[32] = 0x03;
    pass();
    EXPECT_EQ(lineValues(InputBoard::RX_RESET_4_5), (std::vector<uint16_t>{0, 16}));
    // Identified and initialised again in the same pass: waiting its second.
    EXPECT_EQ(src->ite6805.initState[0], 2);
    EXPECT_EQ(src->ite6805.initState[1], 2);
    EXPECT_EQ(model->ram_reg[37] & 0x60, 0x60);
}

// How many "new input video" announcements (event 12) the spy saw.
int inputEvents(const QSignalSpy &events)
{
    int n = 0;
    for (const QList<QVariant> &e : events)
        n += e.at(0).toInt() == 12 ? 1 : 0;
    return n;
}

// Without a cable every bring-up lowers the hot-plug twice; an input that was
// dark and stays dark is not announced to the pages (each announcement puts
// the done notice over the communication page and takes the touches there).
TEST_F(Ite6805Sys, ReceiversStartingWithoutACableAnnounceNothing)
{
    // A first pass without the receivers: the stand-in of inputs 0-3 makes
    // its own first publication.
    src->poll_mask = 0;
    pass();
    src->poll_mask = 0x30;
    QSignalSpy events(model.get(), &ZuvRamPara::sig_update_para);
    pass(5);
    ASSERT_EQ(src->ite6805.initState[0], 1);
    ASSERT_EQ(src->ite6805.initState[1], 1);
    // A fresh bring-up (host reset pulse) without a cable: still silent.
    model->ram_reg[32] = 0x03;
    pass(3);
    EXPECT_EQ(inputEvents(events), 0);
    for (int input = 4; input < 6; ++input) {
        EXPECT_EQ(record(input).nosignal, 1u) << input;
        EXPECT_EQ(record(input).stable, 1u) << input;
        EXPECT_EQ(record(input).lane, 1u) << input;
    }
    EXPECT_EQ(chip[0]->reg(3, 0xAB) & 0xC0, 0) << "hot-plug low without 5 V";
}

// A picture that goes away is announced once, whichever of SCDT loss or the
// hot-plug steps of the 5 V loss clears it first.
TEST_F(Ite6805Sys, APictureThatGoesAwayIsAnnouncedOnce)
{
    struct Case {
        const char *name;
        uint8_t status13;  // 5 V and clock bits left after the loss
    } cases[] = {{"cable pulled", 0x00}, {"picture lost, cable in", 0x1B}};
    for (const Case &c : cases) {
        plug(1, k1080p, 69);
        ASSERT_TRUE(passUntilSummary(5)) << c.name;
        QSignalSpy events(model.get(), &ZuvRamPara::sig_update_para);
        chip[1]->setReg(0, 0x19, 0x00);
        chip[1]->setReg(0, 0x13, c.status13);
        pass(4);
        EXPECT_EQ(summary(5, 0) | summary(5, 1) | summary(5, 2), 0) << c.name;
        EXPECT_EQ(record(5).nosignal, 1u) << c.name;
        EXPECT_EQ(inputEvents(events), 1) << c.name;
    }
}

// The scenario's sources, knobs and CEC frames reach the receivers as the
// board applies them.
TEST_F(Ite6805Sys, ScenarioColourKnobsAndCecFramesReachTheReceivers)
{
    sim::Scenario::Data data = sim::Scenario::defaults();
    data.inputs[4] = sim::Scenario::InputTiming{true, 3840, 2160, 60, false};
    data.receiverInputs[4].colour = 3;  // 4:2:0
    data.receiverInputs[4].hdmi20 = true;
    InputBoard::apply(data);
    ASSERT_TRUE(passUntilSummary(4));
    EXPECT_EQ(summary(4, 0) | summary(4, 1) << 8, 3840) << "4:2:0 published at full width";
    EXPECT_EQ(src->ite6805.timing[0].HActive, 1920);
    EXPECT_EQ(record(4).lane, 8u);

    // A Give OSD Name from the scenario is answered on the next pass.
    data.receiverInputs[4].cec = {{0x40, 0x46}, {0x44, 0x46}};
    InputBoard::apply(data);
    pass();
    EXPECT_EQ(InputBoard::cec(0)->sent(), (std::vector<std::vector<uint8_t>>{{0x04, 0x47, 0x68, 0x05}}));
    InputBoard::apply(data);  // unchanged: not sent again
    pass();
    EXPECT_EQ(InputBoard::cec(0)->sent().size(), 1u);

    // The SCDT knob: dropped (summary zeroed), then back.
    data.faults["vbo0_scdt_drop"] = 1;
    InputBoard::apply(data);
    pass();
    EXPECT_EQ(summary(4, 0) | summary(4, 1), 0);
    ASSERT_TRUE(passUntilSummary(4));
    EXPECT_EQ(summary(4, 0) | summary(4, 1) << 8, 3840);

    // An ECC storm of twelve errors freezes the EQ until the next stable
    // picture.
    data.faults["vbo0_ecc_storm"] = 12;
    InputBoard::apply(data);
    pass(12);
    EXPECT_EQ(src->ite6805.cnt[0].eccTimeout, 1);
    EXPECT_EQ(src->ite6805.cnt[0].eccErr, 0);
}

// Readers of the summaries and records see whole values while the source
// thread brings the inputs up and drops them again.
TEST_F(Ite6805Sys, SummariesAndRecordsReadWhileInputsChangeAreWhole)
{
    struct Expect {
        uint8_t summary[6];
        uint32_t hact, vact, htotal, vtotal;
    } expect[2] = {{{0x00, 0x0F, 0x70, 0x08, 0x3C, 0x00}, 3840, 2160, 4120, 2205},
                   {{0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}, 1920, 1080, 2200, 1125}};
    auto plugAll = [&](bool on) {
        chip[0]->setSource(on, 3840, 2160, 60, false);
        chip[1]->setSource(on, 1920, 1080, 60, false);
    };
    std::atomic<bool> done{false};
    // Reads the loop below has made; each round's state is held until two
    // more were made, so a reader that the scheduler keeps waiting (a loaded
    // machine, an emulator) still sees every state it is there to see.
    std::atomic<int> reads{0};
    const auto roundEnd = testtime::Limit(10000).deadline();
    BoundedThread source([&] {
        for (int round = 0; round < 6; ++round) {
            plugAll(round % 2 == 0);
            for (int i = 0; i < 40; ++i)
                pass();
            const int seen = reads.load();
            while (reads.load() < seen + 2 && std::chrono::steady_clock::now() < roundEnd)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    int whole[2] = {0, 0}, empty[2] = {0, 0};
    const auto end = testtime::Limit(10000).deadline();
    while (!done.load() && std::chrono::steady_clock::now() < end) {
        for (int rx = 0; rx < 2; ++rx) {
            uint8_t s[6];
            model->input_summary(4 + rx, s);
            const uint8_t zero[6] = {};
            const bool isZero = std::memcmp(s, zero, 6) == 0;
            const bool isWhole = std::memcmp(s, expect[rx].summary, 6) == 0;
            ASSERT_TRUE(isZero || isWhole) << "input " << 4 + rx << ": " << int(s[0]) << " " << int(s[1]) << " "
                                          << int(s[2]) << " " << int(s[3]) << " " << int(s[4]);
            const HDMI_INFO r = record(4 + rx);
            const bool none = r.Hact == 0 && r.Vact == 0 && r.Htotal == 0 && r.Vtotal == 0;
            const bool full = r.Hact == expect[rx].hact && r.Vact == expect[rx].vact &&
                              r.Htotal == expect[rx].htotal && r.Vtotal == expect[rx].vtotal;
            ASSERT_TRUE(r.nosignal ? none : full) << "input " << 4 + rx << ": " << r.Hact << "x" << r.Vact << " "
                                                 << r.Htotal << "x" << r.Vtotal << " nosignal " << r.nosignal;
            whole[rx] += isWhole ? 1 : 0;
            empty[rx] += isZero ? 1 : 0;
        }
        ++reads;
    }
    ASSERT_TRUE(source.endsWithin(2000)) << "the source thread never finished its rounds";
    for (int rx = 0; rx < 2; ++rx) {
        EXPECT_GT(whole[rx], 0) << "a published picture was seen on input " << 4 + rx;
        EXPECT_GT(empty[rx], 0) << "a dropped input was seen on input " << 4 + rx;
    }
}

TEST_F(Ite6805Sys, NoSourceAnywherePublishesNothing)
{
    pass(20);
    for (int input = 4; input < 6; ++input) {
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(summary(input, b), 0);
        EXPECT_EQ(record(input).nosignal, 1u);
    }
}

// Lanes from the pixel clock and the horizontal timing. A count of 512
// makes the measured clock equal the reference clock (10240 * R / 10240).
TEST_F(Ite6805Sys, LaneCountFollowsPixelClockAndHorizontalTiming)
{
    struct Case {
        uint32_t pclk;
        uint16_t hActive, hTotal, hFront, hSync;
        uint8_t yuv420;
        uint8_t lanes;
    } cases[] = {
        {80000, 1920, 2200, 88, 44, 0, 0},  {80001, 1920, 2200, 88, 44, 0, 1},
        {148500, 1920, 2200, 88, 44, 0, 1}, {160000, 2560, 2720, 48, 32, 0, 2},
        {297000, 3840, 4400, 176, 88, 0, 2}, {297000, 3840, 4400, 178, 88, 0, 1},
        {594000, 3840, 4400, 176, 88, 0, 3}, {297000, 1920, 2200, 88, 44, 1, 3},
    };
    ASSERT_EQ(src->i2c.i2c_write(src->i2c_fd, 0xEE, 0x20, nullptr, 0), 1);
    ite6805_sys &s = src->ite6805;
    for (const Case &c : cases) {
        s.drv.RCLK[0] = c.pclk;
        chip[0]->setPclkCount(512);
        iTE6805_VTiming &t = s.timing[0];
        t.PCLK = c.pclk;
        t.HActive = c.hActive;
        t.HTotal = c.hTotal;
        t.HFrontPorch = c.hFront;
        t.HSyncWidth = c.hSync;
        t.HBackPorch = uint16_t(c.hTotal - c.hActive - c.hFront - c.hSync);
        s.data[0].yuv420 = c.yuv420;
        s.iTE6807_Video_Output_Setting(0);
        EXPECT_EQ(s.data[0].VBO_LaneCount, c.lanes) << c.pclk << " " << c.hActive << " " << c.hFront;
        EXPECT_EQ(chip[0]->reg(5, 0xC0) & 0xF0, 0x40 + 16 * c.lanes);
    }
}

TEST_F(Ite6805Sys, OnlyLeavingOrEnteringOneLaneResetsTheVideoLogic)
{
    ASSERT_EQ(src->i2c.i2c_write(src->i2c_fd, 0xEE, 0x20, nullptr, 0), 1);
    ite6805_sys &s = src->ite6805;
    chip[0]->setPclkCount(512);
    struct Step {
        uint32_t pclk;
        bool reset;
    } steps[] = {{70000, true}, {148500, true}, {600000, false}, {148500, false}, {70000, true}};
    s.data[0].prevLaneCount = 7;
    for (const Step &st : steps) {
        s.drv.RCLK[0] = st.pclk;
        s.timing[0].PCLK = st.pclk;
        s.timing[0].HActive = 1920;
        s.timing[0].HTotal = 2200;
        s.timing[0].HFrontPorch = 88;
        s.timing[0].HSyncWidth = 44;
        s.timing[0].HBackPorch = 148;
        chip[0]->clearWrites();
        s.iTE6807_Video_Output_Setting(0);
        bool reset = false;
        for (const auto &w : chip[0]->writes())
            reset = reset || (w.bank == 0 && w.reg == 0x22 && (w.value & 0x01));
        EXPECT_EQ(reset, st.reset) << st.pclk;
    }
}

TEST_F(Ite6805Sys, EccStormSetsTheRetryBitThenRecoversAndEveryThirdRecoveryResetsThePort)
{
    ASSERT_EQ(src->i2c.i2c_write(src->i2c_fd, 0xEE, 0x20, nullptr, 0), 1);
    chip[0]->setReg(0, 0x13, 0x01);
    ite6805_sys &s = src->ite6805;
    for (int recovery = 1; recovery <= 3; ++recovery) {
        for (int n = 1; n <= 12; ++n) {
            chip[0]->setReg(0, 0xD9, 0x00);
            chip[0]->clearWrites();
            s.data[0].eqstate = STATEEQ_Off;
            s.iTE6805_INT_ECC_ERROR(0);
            const bool retry = chip[0]->reg(0, 0xD9) & 0x04;
            EXPECT_EQ(retry, n == 7 || n == 10) << "interrupt " << n;
            if (n < 12)
                continue;
            const bool portReset = wrote(0, 0, 0x22, 0x12);
            EXPECT_EQ(portReset, recovery == 3) << "recovery " << recovery;
            EXPECT_EQ(s.data[0].eqstate, uint32_t(recovery == 3 ? STATEEQ_Off : STATEEQ_KeepEQStateUntil5VOff));
            EXPECT_TRUE(wrote(0, 3, 0xAB, uint8_t(0x40 | (chip[0]->reg(3, 0xAB) & 0x3F))) ||
                        recovery == 3);
        }
    }
}

// Deskew errors from the scenario's knob, one per pass. On an HDMI 1.x link
// the seventh since the count was last cleared restarts the EQ (its
// automatic run is triggered in the same pass) and every third restart also
// resets the port's logic; losing the picture clears the count.
class Ite6805Deskew : public Ite6805Sys {
protected:
    void SetUp() override
    {
        Ite6805Sys::SetUp();
        src->poll_mask = 0x20;
        data = sim::Scenario::defaults();
        data.inputs[4] = sim::Scenario::InputTiming{true, 1920, 1080, 60, false};
    }
    // `n` deskew errors on the next passes of receiver 0.
    void deskew(int n)
    {
        data.faults["vbo0_deskew"] = 0;
        InputBoard::apply(data);
        data.faults["vbo0_deskew"] = n;
        InputBoard::apply(data);
    }
    struct Pass {
        bool eqRestarted, logicReset;
    };
    // One pass per error; what each of them did.
    std::vector<Pass> errorPasses(int n)
    {
        deskew(n);
        std::vector<Pass> out;
        for (int i = 0; i < n; ++i) {
            chip[0]->clearWrites();
            pass();
            out.push_back({wrote(0, 3, 0x22, 0x38), wrote(0, 0, 0x22, 0x12)});
        }
        return out;
    }
    static std::vector<int> where(const std::vector<Pass> &passes, bool Pass::*what)
    {
        std::vector<int> at;
        for (size_t i = 0; i < passes.size(); ++i)
            if (passes[i].*what)
                at.push_back(int(i) + 1);
        return at;
    }

    sim::Scenario::Data data;
};

TEST_F(Ite6805Deskew, TheSeventhErrorRestartsTheEqAndEveryThirdRestartResetsThePort)
{
    InputBoard::apply(data);
    ASSERT_TRUE(passUntilSummary(4));
    const ite6805_sys::Counters &c = src->ite6805.cnt[0];

    // Four errors, the picture drops and comes back, three more: no restart.
    std::vector<Pass> passes = errorPasses(4);
    data.faults["vbo0_scdt_drop"] = 1;
    InputBoard::apply(data);
    pass();
    ASSERT_EQ(summary(4, 0) | summary(4, 1), 0) << "the picture dropped";
    ASSERT_TRUE(passUntilSummary(4));
    EXPECT_EQ(c.deskewErr, 0);
    const std::vector<Pass> more = errorPasses(3);
    passes.insert(passes.end(), more.begin(), more.end());
    EXPECT_EQ(where(passes, &Pass::eqRestarted), std::vector<int>{});
    EXPECT_EQ(c.deskewErr, 3);

    // Four more make seven in a row.
    passes = errorPasses(4);
    EXPECT_EQ(where(passes, &Pass::eqRestarted), std::vector<int>{4});
    EXPECT_EQ(where(passes, &Pass::logicReset), std::vector<int>{});
    EXPECT_EQ(src->ite6805.data[0].eqstate, uint32_t(STATEEQ_WaitResult));
    EXPECT_EQ(c.deskewErr, 0);
    EXPECT_EQ(c.deskewRestart, 1);

    // Fourteen more: the third restart also resets the port.
    passes = errorPasses(14);
    EXPECT_EQ(where(passes, &Pass::eqRestarted), (std::vector<int>{7, 14}));
    EXPECT_EQ(where(passes, &Pass::logicReset), std::vector<int>{14});
    EXPECT_EQ(c.deskewRestart, 0);
    EXPECT_EQ(c.deskewErr, 0);
    // The port's reset: hot-plug low, the logic resets, then the 5 V handler
    // takes the video back to waiting for sync and the picture returns.
    EXPECT_TRUE(wrote(0, 0, 0x08, 0x04));
    EXPECT_TRUE(wrote(0, 0, 0x22, 0x10));
    EXPECT_TRUE(wrote(0, 3, 0xAB, uint8_t(0x40 | (chip[0]->reg(3, 0xAB) & 0x3F))));
    EXPECT_NE(src->ite6805.data[0].vstate, uint32_t(STATEV_VidStable));
    pass(10);
    EXPECT_EQ(src->ite6805.data[0].vstate, uint32_t(STATEV_VidStable));
    EXPECT_EQ(summary(4, 0) | summary(4, 1) << 8, 1920);
}

TEST_F(Ite6805Deskew, AnHdmi20LinkCountsDeskewErrorsWithoutRestartingTheEq)
{
    data.receiverInputs[4].hdmi20 = true;
    InputBoard::apply(data);
    ASSERT_TRUE(passUntilSummary(4));
    const uint32_t eqBefore = src->ite6805.data[0].eqstate;
    const std::vector<Pass> passes = errorPasses(10);
    EXPECT_EQ(where(passes, &Pass::eqRestarted), std::vector<int>{});
    EXPECT_EQ(where(passes, &Pass::logicReset), std::vector<int>{});
    EXPECT_EQ(src->ite6805.cnt[0].deskewErr, 10);
    EXPECT_EQ(src->ite6805.cnt[0].deskewRestart, 0);
    EXPECT_EQ(src->ite6805.data[0].eqstate, eqBefore);
}

TEST_F(Ite6805Sys, AudioSamplingCodeIsForcedAfterSixteenMismatches)
{
    EXPECT_EQ(ite6805_sys::samplingCode(48), 0x02);
    EXPECT_EQ(ite6805_sys::samplingCode(44), 0x00);
    EXPECT_EQ(ite6805_sys::samplingCode(96), 0x0A);
    EXPECT_EQ(ite6805_sys::samplingCode(210), -1);
    EXPECT_EQ(ite6805_sys::samplingCode(1324), 0x35);
    EXPECT_EQ(ite6805_sys::samplingCode(1325), -1);

    ASSERT_EQ(src->i2c.i2c_write(src->i2c_fd, 0xEE, 0x20, nullptr, 0), 1);
    ite6805_sys &s = src->ite6805;
    s.drv.RCLK[0] = 20000;
    // TMDS 148148 kHz (count 34 at x256: 20000*10*256/(10*35)), N 6144,
    // CTS 148148: fs = 148148 * 6144 / (148148 * 128) = 48 kHz -> 0x02.
    chip[0]->setReg(0, 0x43, 0x20);
    chip[0]->setReg(0, 0x48, 34);
    const uint32_t tmds = uint32_t(20000ull * 10 * 256 / (10 * 35));
    const uint32_t n = 6144, cts = tmds;
    chip[0]->setReg(2, 0xBE, uint8_t(n >> 12));
    chip[0]->setReg(2, 0xBF, uint8_t(n >> 4));
    chip[0]->setReg(2, 0xC0, uint8_t((n & 0x0F) | ((cts & 0x0F) << 4)));
    chip[0]->setReg(2, 0xC1, uint8_t(cts >> 12));
    chip[0]->setReg(2, 0xC2, uint8_t(cts >> 4));
    chip[0]->setReg(0, 0xB5, 0x00);  // channel status says 44.1 kHz
    for (int i = 1; i <= 15; ++i) {
        s.iTE6805_Enable_Audio_Output(0);
        EXPECT_EQ(chip[0]->reg(0, 0x81) & 0x40, 0) << i;
    }
    EXPECT_EQ(s.data[0].Force_Sampling_Frequency, 0x02);
    s.iTE6805_Enable_Audio_Output(0);
    EXPECT_EQ(chip[0]->reg(0, 0x81) & 0x40, 0x40);
    EXPECT_EQ(chip[0]->reg(0, 0x8A) & 0x3F, 0x02);
    EXPECT_EQ(s.data[0].Audio_CH_Status, 0x02);
    EXPECT_EQ(s.cnt[0].Current_AudioSamplingFreq_ErrorCount, 0);
}

} // namespace
