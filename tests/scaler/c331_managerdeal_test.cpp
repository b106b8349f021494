// The change dispatcher: each group of the block reaches the chip or the
// other threads as it should, the shadow is left alone and the change value
// is reported.
#include "window_fixture.h"

#include "core/fpga_requests.h"

#include <atomic>
#include <cstring>
#include <type_traits>

namespace {
using Edit = std::function<void(RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &shadow)>;
struct Reg {
    int bank, reg, count;
    uint32_t value;
};
struct Case {
    const char *name;
    Edit edit;
    std::vector<Reg> regs; // checked on every output channel when bank < 0x10
};

// A register of the output-channel banks, written on all eight channels.
bool perChannel(int bank) { return bank == 0x08 || bank == 0x0C; }

// The FPGA engine's side of the requests, as the start-up hooks it up: what
// the scaler asked for, and whether the LED hand-shake's FPGA side runs.
struct FpgaSide {
    static std::atomic<int> brightness, output, panels;
    static std::atomic<bool> handshakePending;
    static void install()
    {
        brightness = 0;
        output = 0;
        panels = 0;
        handshakePending = false;
        FpgaRequests::brightness = [] { ++brightness; };
        FpgaRequests::output = [] { ++output; };
        FpgaRequests::led_pending = [] { return handshakePending.load(); };
        FpgaRequests::led_panel_ready = [] { ++panels; };
    }
};
std::atomic<int> FpgaSide::brightness{0}, FpgaSide::output{0}, FpgaSide::panels{0};
std::atomic<bool> FpgaSide::handshakePending{false};
} // namespace

TEST_F(ScalerFixture, PictureGroupsReachTheChip)
{
    bringUp();
    const Case cases[] = {
        {"contrast 100", [](auto &c, auto &) { c.setU16(RamPara::CONTRAST, 100); }, {{0x0C, 0x28, 2, 1023}, {0x0C, 0x2A, 2, 1023}, {0x0C, 0x2C, 2, 1023}}},
        {"contrast 50", [](auto &c, auto &s) { c.setU16(RamPara::CONTRAST, 50); s.setU16(RamPara::CONTRAST, 100); }, {{0x0C, 0x28, 2, 511}, {0x0C, 0x2C, 2, 511}}},
        {"contrast 101 wraps to 0", [](auto &c, auto &) { c.setU16(RamPara::CONTRAST, 101); }, {{0x0C, 0x28, 2, 0}}},
        {"saturation 100", [](auto &c, auto &) { c.setU16(RamPara::SATURATION, 100); }, {{0x0C, 0x1B, 2, 1023}, {0x0C, 0x1F, 2, 1023}}},
        {"brightness stays neutral", [](auto &c, auto &) { c.setU16(RamPara::BRIGHTNESS, 30); }, {{0x0C, 0x3A, 2, 0}, {0x0C, 0x3E, 2, 0}}},
        {"colour user gains", [](auto &c, auto &) { c.setU16(RamPara::COLOR_TEMP, 0); c.setU16(RamPara::GAIN_R, 128); c.setU16(RamPara::GAIN_G, 64); c.setU16(RamPara::GAIN_B, 32); },
         {{0x0C, 0x5B, 2, 8192}, {0x0C, 0x63, 2, 4096}, {0x0C, 0x6B, 2, 2048}, {0x0C, 0x5D, 2, 0}, {0x0C, 0x69, 2, 0}}},
        {"colour type 1", [](auto &c, auto &) { c.setU16(RamPara::COLOR_TEMP, 1); }, {{0x0C, 0x5B, 2, 8845}, {0x0C, 0x63, 2, 8113}, {0x0C, 0x6B, 2, 7056}}},
        {"colour type 3", [](auto &c, auto &) { c.setU16(RamPara::COLOR_TEMP, 3); }, {{0x0C, 0x5B, 2, 6944}, {0x0C, 0x63, 2, 8282}, {0x0C, 0x6B, 2, 10978}}},
        {"colour type 6 acts as 2", [](auto &c, auto &) { c.setU16(RamPara::COLOR_TEMP, 6); }, {{0x0C, 0x5B, 2, 8192}, {0x0C, 0x63, 2, 8192}, {0x0C, 0x6B, 2, 8192}}},
        {"pattern 1 red", [](auto &c, auto &) { c.setU8(RamPara::TEST_PATTERN, 1); }, {{0x08, 0x57, 1, 4}, {0x08, 0x63, 1, 0xFF}, {0x08, 0x64, 1, 0}, {0x08, 0x65, 1, 0}, {0x08, 0x66, 1, 3}, {0x08, 0x5B, 2, 0}}},
        {"pattern 21 is red", [](auto &c, auto &) { c.setU8(RamPara::TEST_PATTERN, 21); }, {{0x08, 0x57, 1, 4}, {0x08, 0x63, 1, 0xFF}}},
        {"pattern 15", [](auto &c, auto &) { c.setU8(RamPara::TEST_PATTERN, 15); }, {{0x08, 0x57, 1, 3}, {0x08, 0x59, 1, 1}, {0x08, 0x5F, 2, 0x8FFF}, {0x08, 0x64, 1, 0x78}, {0x08, 0x66, 1, 0}}},
        {"pattern off", [](auto &c, auto &s) { c.setU8(RamPara::TEST_PATTERN, 0); s.setU8(RamPara::TEST_PATTERN, 3); }, {{0x08, 0x57, 1, 0}, {0x08, 0x63, 1, 0}, {0x08, 0x5F, 2, 0}}},
    };
    const RAM_PARA_BLOCK base = model->ram_para;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        model->ram_para = base;
        model->ram_para_shadow = base;
        const bool pattern = std::string(k.name).rfind("pattern", 0) == 0;
        apply(k.edit);
        const RAM_PARA_BLOCK shadow = model->ram_para_shadow;
        for (const Reg &r : k.regs) {
            // Colour and picture registers go to every output channel; the
            // generator only to window 0's channel (channel 0 here).
            const int channels = pattern ? 1 : (perChannel(r.bank) ? 8 : 1);
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ(written(r.bank + 0x10 * c, r.reg, r.count), r.value)
                    << std::hex << "bank " << r.bank + 0x10 * c << " reg " << r.reg;
        }
        if (pattern) {
            EXPECT_EQ(written(0x18, 0x57, 1), std::nullopt) << "generator outside window 0";
        }
        EXPECT_EQ(takeEvents(), std::vector<int>{1});
        EXPECT_EQ(ParaHandoff::changed().load(), 0);
        EXPECT_EQ(std::memcmp(shadow.bytes, model->ram_para_shadow.bytes, 4096), 0);
        // The register-update hold brackets the writes: it ends released.
        EXPECT_EQ(chip->reg(0x00, 0x22), 0x99);
        EXPECT_EQ(chip->reg(0x00, 0x29) & 1, 0);
    }
}

TEST_F(ScalerFixture, PatternStateFollowsTheByte)
{
    bringUp();
    apply([](auto &c, auto &) { c.setU8(RamPara::TEST_PATTERN, 4); });
    EXPECT_TRUE(mgr->zuvApi_IsPatternGen());
    settle();
    apply([](auto &c, auto &) { c.setU8(RamPara::TEST_PATTERN, 0); });
    EXPECT_FALSE(mgr->zuvApi_IsPatternGen());
}

TEST_F(ScalerFixture, BrightnessAndBlackoutGoToTheFpgaThread)
{
    bringUp();
    FpgaSide::install();
    apply([](auto &c, auto &) { c.setU16(RamPara::BRIGHTNESS, 30); });
    EXPECT_EQ(FpgaSide::brightness, 1);
    EXPECT_EQ(FpgaSide::output, 0);
    settle();
    apply([](auto &c, auto &) { c.setU16(RamPara::BLACKOUT, 1); });
    EXPECT_EQ(FpgaSide::brightness, 1);
    EXPECT_EQ(FpgaSide::output, 1);
    EXPECT_EQ(FpgaSide::panels, 0);
}

TEST_F(ScalerFixture, ColourGainsTogetherMakeOneMatrixWrite)
{
    bringUp();
    apply([](auto &c, auto &) {
        c.setU16(RamPara::GAIN_R, 70);
        c.setU16(RamPara::GAIN_G, 71);
        c.setU16(RamPara::GAIN_B, 72);
    });
    int matrixWrites = 0;
    for (const auto &w : chip->writes())
        matrixWrites += (w.bank == 0x0C && w.reg == 0x5B);
    EXPECT_EQ(matrixWrites, 1); // the red coefficient of channel 0, written once
}

TEST_F(ScalerFixture, ChangeValueIsReportedAndShadowLeftAlone)
{
    bringUp();
    const RAM_PARA_BLOCK shadow = model->ram_para_shadow;
    apply([](auto &c, auto &) { c.setU16(RamPara::CONTRAST, 70); }, 2);
    EXPECT_EQ(takeEvents(), std::vector<int>{2});
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(std::memcmp(shadow.bytes, model->ram_para_shadow.bytes, 4096), 0);
    // Until the refresh dispatcher copies the block, the next raise applies
    // the same difference again.
    apply([](auto &, auto &) {}, 1);
    EXPECT_EQ(written(0x0C, 0x28, 2), 70u * 1023 / 100);
    settle();
    apply([](auto &, auto &) {}, 1);
    EXPECT_EQ(written(0x0C, 0x28, 2), std::nullopt);
    EXPECT_EQ(takeEvents(), std::vector<int>{1});
}

TEST_F(ScalerFixture, NoPassWithoutRaisedFlag)
{
    bringUp();
    {
        ParaHandoff hand;
        model->ram_para.setU16(RamPara::CONTRAST, 90);
    }
    chip->clearLog();
    mgr->c331managerdeal(nullptr);
    EXPECT_EQ(written(0x0C, 0x28, 2), std::nullopt);
    EXPECT_TRUE(takeEvents().empty());
}

namespace {
struct PanelCase {
    const char *name;
    int splice, ledW, ledH, out1w, out1h;
    int numH, numV, ochW, ochH, ledX, ledY;
    uint32_t htotalReg, txMap;
};
} // namespace

TEST_F(ScalerFixture, PanelForEachSpliceAndOut1Split)
{
    bringUp();
    const PanelCase cases[] = {
        {"none", 0, 1920, 1080, 1920, 1080, 1, 1, 1920, 1080, 0, 0, 1938, 0x03020100},
        {"hv", 1, 1920, 1080, 1920, 1080, 1, 2, 1920, 1080, 0, 0, 1938, 0x00010000},
        {"v", 2, 1920, 1080, 1920, 1080, 1, 2, 1920, 1080, 0, 0, 1938, 0x00010000},
        {"h", 3, 1920, 1080, 1920, 1080, 2, 1, 1920, 5019, 0, 0, 1966, 0x00010000},
        {"cp12", 4, 1920, 1080, 1920, 1080, 1, 1, 1920, 1080, 0, 0, 1938, 0x00000000},
        {"cp21", 5, 1920, 1080, 1920, 1080, 1, 2, 0, 1080, 0, 0, 658, 0x00010000},
        {"h split out1 1000", 3, 3840, 1080, 1000, 1080, 2, 1, 2840, 3416, 1840, 0, 2886, 0x00010000},
        {"v split out1 600", 2, 1920, 1080, 1920, 600, 1, 2, 1920, 600, 0, 0, 1938, 0x00010000},
        {"splice 8 is v", 8, 1920, 1080, 1920, 600, 1, 2, 1920, 600, 0, 0, 1938, 0x00010000},
        {"two channels 7000x3000", 0, 7000, 3000, 7000, 3000, 2, 1, 3500, 3000, 0, 0, 3576 - 2, 0x03020100},
    };
    FpgaSide::install();
    for (const PanelCase &k : cases) {
        SCOPED_TRACE(k.name);
        const int panelsBefore = FpgaSide::panels;
        apply([&](auto &c, auto &) {
            c.setU16(RamPara::SPLICE_MODE, static_cast<uint16_t>(k.splice));
            c.setU16(RamPara::LED_WIDTH, static_cast<uint16_t>(k.ledW));
            c.setU16(RamPara::LED_HEIGHT, static_cast<uint16_t>(k.ledH));
            c.setU16(RamPara::OUT1_W, static_cast<uint16_t>(k.out1w));
            c.setU16(RamPara::OUT1_H, static_cast<uint16_t>(k.out1h));
        });
        const RAM_PARA_BLOCK &b = model->ram_para;
        EXPECT_EQ(b.u16(RamPara::OCH_NUM_H), k.numH);
        EXPECT_EQ(b.u16(RamPara::OCH_NUM_V), k.numV);
        EXPECT_EQ(b.u16(RamPara::OCH_W), k.ochW);
        EXPECT_EQ(b.u16(RamPara::OCH_H), k.ochH);
        EXPECT_EQ(b.u16(RamPara::LED_X), k.ledX);
        EXPECT_EQ(b.u16(RamPara::LED_Y), k.ledY);
        EXPECT_EQ(b.u16(RamPara::OUTPUT_BANDWIDTH), 0);
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(written(0x08 + 0x10 * c, 0x0A, 2), k.htotalReg);
            // The panel's active size, before the window apply places the windows.
            EXPECT_EQ(firstWritten(0x08 + 0x10 * c, 0x42, 2), static_cast<uint32_t>(k.ochW));
            EXPECT_EQ(firstWritten(0x08 + 0x10 * c, 0x46, 2), static_cast<uint32_t>(k.ochH + 1));
        }
        EXPECT_EQ(written(0x03, 0x55, 4), k.txMap);
        EXPECT_EQ(FpgaSide::panels, panelsBefore + 1) << "the FPGA side is told once";
        EXPECT_EQ(takeEvents(), std::vector<int>{1});
        // Published without raising another change.
        EXPECT_EQ(ParaHandoff::changed().load(), 0);
        settle();
    }
}

TEST_F(ScalerFixture, PanelWaitsForTheLedHandShakeWithoutHoldingTheLock)
{
    bringUp();
    FpgaSide::install();
    FpgaSide::handshakePending = true;
    const uint32_t panels = mgr->counters().panelInits;
    apply([](auto &c, auto &) {
        c.setU16(RamPara::LED_HEIGHT, 720);
        c.setU16(RamPara::CONTRAST, 20);
    });
    EXPECT_EQ(mgr->counters().panelInits, panels);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(chip->writes().empty());
    // The lock is free for writers meanwhile.
    ASSERT_TRUE(ParaHandoff(std::try_to_lock).owns());
    EXPECT_EQ(FpgaSide::panels, 0);
    FpgaSide::handshakePending = false;
    chip->clearLog();
    mgr->c331managerdeal(nullptr);
    EXPECT_EQ(mgr->counters().panelInits, panels + 1);
    EXPECT_EQ(FpgaSide::panels, 1);
    EXPECT_EQ(model->ram_para.u16(RamPara::OCH_H), 720);
    EXPECT_EQ(written(0x0C, 0x28, 2), 20u * 1023 / 100);
    EXPECT_EQ(takeEvents(), std::vector<int>{1});
}

TEST_F(ScalerFixture, OnlyPanelOffsetsTriggerThePanel)
{
    bringUp();
    const uint32_t panels = mgr->counters().panelInits;
    apply([](auto &c, auto &) { c.setU16(RamPara::OUT1_X, 50); c.setU16(RamPara::OUT2_W, 700); });
    EXPECT_EQ(mgr->counters().panelInits, panels);
    apply([](auto &c, auto &) { c.setU16(RamPara::LED_HEIGHT, 1000); });
    EXPECT_EQ(mgr->counters().panelInits, panels + 1);
}

TEST_F(ScalerFixture, EveryChangedInputGetsItsEdidRequestInOnePass)
{
    bringUp();
    // A hot-plug still due from an earlier write is dropped: the new EDID
    // is written first.
    requests.edid_done[1] = 1;
    requests.edid_done[4] = 1;
    requests.edid_done[2] = 1;
    apply([](auto &c, auto &) {
        c.setU16(RamPara::edidRequest(1) + 2, 720);
        c.setU16(RamPara::edidRequest(4) + 4, 30);
    });
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(requests.edid_req[i], (i == 1 || i == 4) ? 1 : 0) << i;
    }
    EXPECT_EQ(requests.edid_done[1], 0);
    EXPECT_EQ(requests.edid_done[4], 0);
    EXPECT_EQ(requests.edid_done[2], 1) << "an input whose setting did not change keeps its state";
    // Without the source manager the change is applied all the same.
    g_source_requests = nullptr;
    apply([](auto &c, auto &) { c.setU16(RamPara::edidRequest(0), 1280); });
    EXPECT_EQ(requests.edid_req[0], 0);
}

TEST_F(ScalerFixture, WindowGroupRoutesByField)
{
    bringUp();
    // Geometry of window 0 and the attribute of window 4 in one pass: one
    // re-layout, which takes in every record.
    const uint32_t relayouts = mgr->counters().relayouts;
    apply([](auto &c, auto &) {
        c.setU16(RamPara::window(0) + RamPara::WIN_X, 100);
        c.setU16(RamPara::window(0) + RamPara::WIN_W, 800);
        c.setU16(RamPara::window(4) + RamPara::WIN_MIRROR, 3);
    });
    EXPECT_EQ(mgr->counters().relayouts, relayouts + 1);
    EXPECT_EQ(shownArea(0), (Area{100, 800, 0, 1080}));
    settle();
    // Mirror alone: no re-layout, the window's mirror flags follow: not
    // mirrored across (08:22), mirrored top to bottom (the line pitch 64 read
    // backwards: 256 - 64).
    apply([](auto &c, auto &) { c.setU16(RamPara::window(0) + RamPara::WIN_MIRROR, 2); });
    EXPECT_EQ(mgr->counters().relayouts, relayouts + 1);
    EXPECT_EQ(chip->reg(0x08, 0x22), 0);
    EXPECT_EQ(chip->reg(0x16, 0x30), 256 - 64);
    settle();
    // Source: plain input 4 -> chip port 5; the audio window asks for a re-select.
    apply([](auto &c, auto &) { c.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 4); });
    EXPECT_EQ(portOf(0), 5);
    EXPECT_EQ(requests.audio_req, 1);
    settle();
    // Fade times go to the tables only ...
    apply([](auto &c, auto &) { c.setU16(RamPara::fade(0), 25); });
    EXPECT_TRUE(chip->writes().empty());
    settle();
    // ... where the next faded source change takes them: out over the block's
    // fade-out time 0 (one frame), in over 25 + 1 frames.
    apply([](auto &c, auto &) { c.setU16(RamPara::window(0) + RamPara::WIN_FLAGS, RamPara::FLAG_FADE); });
    settle();
    apply([](auto &c, auto &) { c.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 2); });
    int steps = 0;
    for (const auto &w : chip->writes())
        steps += (w.bank == 0x00 && w.reg == 0x23 && w.value == 203) ? 1 : 0;
    EXPECT_EQ(steps, 1 + 26);
}

namespace {
// The dispatcher with inputs.
class DispatcherInputTest : public Input2WindowFixture {};
} // namespace

TEST_F(DispatcherInputTest, CropIndexPastTheTableReachesNothing)
{
    plug(2, 1920, 1080, 60);
    plug(4, 1920, 1080, 60);
    settleInputs();
    ASSERT_EQ(portOf(0), 1);
    const uint32_t outputs = mgr->counters().outputs;
    apply([](auto &c, auto &) { c.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 0x8000 | 45); });
    EXPECT_EQ(mgr->counters().outputs, outputs) << "nothing applied";
    EXPECT_EQ(takeEvents(), std::vector<int>{1});
    // Nothing is kept for later either: applied again, the window shows all
    // of input 2, uncropped.
    settle();
    plug(2, 1920, 1080, 50);
    settleInputs();
    ASSERT_GT(mgr->counters().outputs, outputs) << "applied again";
    EXPECT_EQ(portOf(0), 1);
    EXPECT_EQ(hzoom(0), 0u);
    EXPECT_EQ(readStart(0), 0x2000u * static_cast<uint32_t>(ichOf(0)));
    // A valid crop of input 4 (its right half) is taken: chip port 5, read
    // from pixel 960 and zoomed from 960 to 1920.
    settle();
    apply([](auto &c, auto &) {
        setCrop(c, 3, 4, 960, 0, 960, 1080);
        c.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 0x8000 | 3);
    });
    EXPECT_EQ(portOf(0), 5);
    EXPECT_EQ(hzoom(0), ratio(960, 1920));
    EXPECT_EQ(readStart(0), 0x2000u * static_cast<uint32_t>(ichOf(0)) + 960u * 4);
}

TEST_F(ScalerFixture, OutOfRangeSizesReachNoRegisterWrapped)
{
    bringUp();
    // OUT1 wider than the LED screen: the second area does not wrap to
    // ~65000; the first is the whole screen, so the picture needs no offset.
    apply([](auto &c, auto &) {
        c.setU16(RamPara::SPLICE_MODE, 3);
        c.setU16(RamPara::OUT1_W, 4000);
    });
    EXPECT_EQ(model->ram_para.u16(RamPara::OCH_W), 1920);
    EXPECT_EQ(model->ram_para.u16(RamPara::LED_X), 0);
    EXPECT_LT(*written(0x08, 0x0A, 2), 4000u);
    settle();
    // OUT1 taller than the screen in a V split.
    apply([](auto &c, auto &) {
        c.setU16(RamPara::SPLICE_MODE, 2);
        c.setU16(RamPara::OUT1_H, 5000);
    });
    EXPECT_EQ(model->ram_para.u16(RamPara::OCH_H), 1080);
    EXPECT_EQ(model->ram_para.u16(RamPara::LED_Y), 0);
    EXPECT_EQ(*firstWritten(0x08, 0x46, 2), 1081u);
    settle();
    // A width that would round past 16 bits.
    apply([](auto &c, auto &) {
        c.setU16(RamPara::SPLICE_MODE, 0);
        c.setU16(RamPara::LED_WIDTH, 65535);
    });
    const uint32_t act = *firstWritten(0x08, 0x42, 2);
    const uint32_t htt = *written(0x08, 0x0A, 2) + 2;
    EXPECT_GT(act, 8000u);
    EXPECT_GT(htt, act);
    EXPECT_EQ(act, model->ram_para.u16(RamPara::OCH_W));
}

TEST_F(DispatcherInputTest, SharpnessLevels)
{
    // Two windows on input 2: window 0 over channel 0 and window 1 over
    // channel 1, each 1920 x 1080. The ratio of window 0 divides its output
    // window by the input window kept at its port's entry (entry 1: window
    // 1's, the whole input): 1, the r <= 1.25 set.
    apply([](auto &c, auto &) { setWindow(c, 1, 1, 1920, 0, 1920, 1080, 2); });
    settle();
    plug(2, 1920, 1080, 60);
    settleInputs();
    ASSERT_EQ(mgr->portIntake(1).state, 4);
    apply([](auto &c, auto &) { c.setU16(RamPara::SHARPNESS, 20); });
    EXPECT_EQ(written(0x0B, 0x09, 1), 128u);
    EXPECT_EQ(written(0x0B, 0x12, 1), 128u);
    EXPECT_EQ(written(0x0B, 0x08, 1), 6u);
    EXPECT_EQ(written(0x0B, 0x11, 1), 6u);
    EXPECT_EQ(written(0x0B, 0x5E, 1), 1u);
    EXPECT_EQ(written(0x0B, 0x0C, 1), 44u);
    EXPECT_EQ(written(0x0B, 0x15, 1), 44u);
    settle();
    apply([](auto &c, auto &) { c.setU16(RamPara::SHARPNESS, 10); });
    EXPECT_EQ(written(0x0B, 0x09, 1), 0u);
    EXPECT_EQ(written(0x0B, 0x08, 1), 0u);
    EXPECT_EQ(written(0x0B, 0x0C, 1), 0u);
    EXPECT_EQ(written(0x0B, 0x12, 1), 0u);
    EXPECT_EQ(written(0x0B, 0x15, 1), 0u);
    // Sharpness far past its range: the one-byte gain stays at its top.
    settle();
    apply([](auto &c, auto &) { c.setU16(RamPara::SHARPNESS, 300); });
    ASSERT_TRUE(written(0x0B, 0x09, 1).has_value());
    EXPECT_EQ(*written(0x0B, 0x09, 1), 255u);
    // A port without a signal gets no peaking.
    settle();
    unplug(2);
    settleInputs();
    ASSERT_EQ(mgr->portIntake(1).state, 0);
    apply([](auto &c, auto &) { c.setU16(RamPara::SHARPNESS, 20); });
    EXPECT_EQ(written(0x0B, 0x09, 1), std::nullopt);
}

TEST_F(DispatcherInputTest, SharpnessRatioBandsUseTheInputPortsWindow)
{
    // Window 0 (input 2, chip port 1) over channel 0, 1920 x 1080; window 1
    // (input 3, chip port 0) over channel 1. The ratio of window 0 is its
    // output window over the input window at its port's entry, entry 1:
    // window 1's, the whole of input 3, whose size each case sets; field
    // lines of an interlaced port 1 count twice. Window 0's own input window
    // is made to give another band: all of input 2 (ratio 1) when the
    // expected band is r > 2.5, else a 100 x 100 crop of it (ratio 19.2).
    {
        ParaHandoff hand;
        setCrop(hand.block(), 4, 2, 0, 0, 100, 100);
    }
    struct Case {
        int portHW, portVW, ip;
        std::vector<uint32_t> h, v; // registers 0C-10 and 15-19
    } cases[] = {
        {640, 360, 0, {36, 43, 58, 4, 5}, {42, 48, 59, 0, 0}},    // r = 3
        {768, 432, 0, {30, 42, 0, 7, 0}, {34, 47, 0, 0, 0}},      // r = 2.5
        {960, 540, 0, {28, 46, 5, 3, 60}, {28, 45, 5, 0, 0}},     // r = 2
        {1535, 863, 0, {28, 46, 5, 3, 60}, {28, 45, 5, 0, 0}},    // just above 1.25
        {1536, 864, 0, {44, 49, 56, 63, 2}, {44, 50, 56, 0, 0}},  // r = 1.25
        {1920, 432, 1, {44, 49, 56, 63, 2}, {44, 50, 56, 0, 0}},  // interlaced: 432 lines count as 864
        {1920, 216, 1, {44, 49, 56, 63, 2}, {34, 47, 0, 0, 0}},   // interlaced: 1080 / (2 x 216) = 2.5
    };
    int level = 11;
    for (const Case &c : cases) {
        SCOPED_TRACE("port window " + std::to_string(c.portHW) + " x " + std::to_string(c.portVW));
        const bool wideBand = c.h[0] == 36;
        const uint16_t source0 = wideBand ? 2 : (0x8000 | 4);
        apply([&](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &shadow) {
            setWindow(cur, 0, 1, 0, 0, 1920, 1080, source0);
            setWindow(cur, 1, 1, 1920, 0, 1920, 1080, 3);
            shadow.setU16(RamPara::window(0) + RamPara::WIN_ON, 0);
        });
        settle();
        plug(2, 1920, 1080, 60, c.ip != 0);
        plug(3, c.portHW, c.portVW, 60);
        settleInputs();
        ASSERT_EQ(mgr->portIntake(1).measure.IP, c.ip);
        ASSERT_NE(mgr->portIntake(0).state, 0);
        ASSERT_EQ(portOf(1), 0) << "window 1 shows input 3";
        ASSERT_EQ(capture(ichOf(1)).hw, c.portHW);
        const int v = ++level; // a change in every round
        apply([v](auto &blk, auto &) { blk.setU16(RamPara::SHARPNESS, static_cast<uint16_t>(v)); });
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(written(0x0B, 0x0C + j, 1), c.h[static_cast<size_t>(j)]) << "horizontal " << j;
            EXPECT_EQ(written(0x0B, 0x15 + j, 1), c.v[static_cast<size_t>(j)]) << "vertical " << j;
        }
        EXPECT_EQ(written(0x0B, 0x09, 1), static_cast<uint32_t>((v - 10) * 128 / 10));
        settle();
    }
}

TEST_F(ScalerFixture, DebugRestartRequestReturnsToTheIdReads)
{
    bringUp();
    model->ram_reg[34] = 0x40;
    apply([](auto &, auto &) {});
    EXPECT_EQ(mgr->setupState(), 0);
    EXPECT_EQ(model->ram_reg[34], 0);
    model->ram_reg[33] = 0x10;
    apply([](auto &, auto &) {});
    EXPECT_EQ(model->ram_reg[33], 0x10); // none of the test bits: stays
}

TEST_F(ScalerFixture, DebugRequestBytesAreTakenByTheChangePass)
{
    // The link threads write these bytes while the scaler thread takes them.
    static_assert(std::is_same<std::remove_reference_t<decltype(model->ram_reg[33])>, std::atomic<uint8_t>>::value,
                  "request bytes shared between threads are atomic");
    bringUp();
    model->ram_reg[33] = 0x32; // bit 1: a sync test
    model->ram_reg[34] = 0x01;
    model->ram_reg[35] = 3;
    model->ram_reg[36] = 0x01;
    apply([](auto &, auto &) {});
    for (int b = 33; b <= 36; ++b)
        EXPECT_EQ(model->ram_reg[b], 0) << b;
    EXPECT_EQ(mgr->setupState(), 8); // bit 0 of byte 34 is not the restart
    // Without a change pass nothing is taken.
    model->ram_reg[35] = 7;
    mgr->c331managerdeal(nullptr);
    EXPECT_EQ(model->ram_reg[35], 7);
}
