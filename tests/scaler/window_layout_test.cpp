// Window layouts applied through the change dispatcher: pieces over the
// output channels, borrowed channels and overlay, active areas, scaling
// ratios, memory read positions and the layer mixers.
#include "window_fixture.h"

#include <sstream>

namespace {

struct Win {
    int x, y, w, h, prio;
};
struct Och {
    int c, win, area;
    int hst, hw, vst, vw;  // active area inside the channel
    uint32_t hzoom, vzoom; // output zoom ratios
    uint32_t read0;        // first frame-buffer read address
};
struct Layout {
    const char *name;
    int ledW, ledH, out1w, out1h, splice;
    std::vector<Win> wins;
    std::vector<Och> ochs;
    std::vector<std::pair<int, uint32_t>> mixers; // position, 0E:09 value
    std::vector<std::pair<int, uint32_t>> hshrink, vshrink; // window, input-side ratio
};

class WindowLayoutTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        plug(2, 1920, 1080, 60);
        bringUp();
        settleInputs();
    }

    void applyLayout(const Layout &l)
    {
        apply([&](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &shadow) {
            setPanel(cur, l.ledW, l.ledH, l.out1w, l.out1h, l.splice);
            for (int w = 0; w < 6; ++w) {
                const bool on = w < static_cast<int>(l.wins.size());
                const Win v = on ? l.wins[static_cast<size_t>(w)] : Win{0, 0, 0, 0, 0};
                setWindow(cur, w, on ? 1 : 0, v.x, v.y, v.w, v.h, 2, on ? v.prio : 0);
                // The shadow differs in the on word: a full re-layout.
                shadow.setU16(RamPara::window(w) + RamPara::WIN_ON, on ? 0 : 1);
            }
        });
        settle();
        settleInputs();
    }
};

const uint32_t kZoom2x = 32760;     // 1920 shown in 3840
const uint32_t kZoom2xV = 32753;    // 1080 shown in 2160
const uint32_t kShrinkHalfH = 32751; // 1920 shown in 960
const uint32_t kShrinkHalfV = 32738; // 1080 shown in 540
// Reads of a zoomed piece start 4 pixels (lines) before its memory position:
// column 1 of a 2x horizontal zoom at (32760 x 1920) >> 16, rounded up, = 960;
// row 1 of a 2x vertical zoom at 540, in lines of 64 x 1024 memory units.

const Layout kLayouts[] = {
    {"one window over the whole canvas", 1920, 1080, 1920, 1080, 0,
     {{0, 0, 3840, 1080, 0}},
     {{0, 0, 0, 0, 1920, 0, 1080, kZoom2x, 0, 0}, {1, 0, 1, 0, 1920, 0, 1080, kZoom2x, 0, 956 * 4}},
     {{0, 0x8}, {1, 0x9}},
     {{0, 0}},
     {{0, 0}}},
    {"two side by side", 1920, 1080, 1920, 1080, 0,
     {{0, 0, 1920, 1080, 0}, {1920, 0, 1920, 1080, 1}},
     {{0, 0, 0, 0, 1920, 0, 1080, 0, 0, 0}, {1, 1, 0, 0, 1920, 0, 1080, 0, 0, 0x2000}},
     {{0, 0x8}, {1, 0x9}},
     {{0, 0}, {1, 0}},
     {{0, 0}, {1, 0}}},
    {"four quadrants", 1920, 1080, 1920, 1080, 0,
     {{0, 0, 1920, 540, 0}, {1920, 0, 1920, 540, 1}, {0, 540, 1920, 540, 2}, {1920, 540, 1920, 540, 3}},
     {{0, 0, 0, 0, 1920, 0, 540, 0, 0, 0},
      {1, 1, 0, 0, 1920, 0, 540, 0, 0, 0x2000},
      {2, 2, 0, 0, 1920, 540, 540, 0, 0, 0x4000},
      {3, 3, 0, 0, 1920, 540, 540, 0, 0, 0x6000}},
     // Lower layer first: the window of the higher priority number is listed first.
     {{0, 0x8A}, {1, 0x9B}},
     {{0, 0}, {3, 0}},
     {{0, kShrinkHalfV}, {3, kShrinkHalfV}}},
    {"overlapping windows with priorities", 1920, 1080, 1920, 1080, 0,
     {{0, 0, 1920, 1080, 1}, {480, 270, 960, 540, 3}},
     {{0, 0, 0, 0, 1920, 0, 1080, 0, 0, 0}, {1, 1, 0, 480, 960, 270, 540, 0, 0, 0x2000}},
     {{0, 0x89}, {1, 0x0}},
     {{1, kShrinkHalfH}},
     {{1, kShrinkHalfV}}},
    {"a window across the channel boundary", 1920, 1080, 1920, 1080, 0,
     {{1000, 100, 1500, 800, 0}},
     {{0, 0, 0, 1000, 920, 100, 800, 0, 0, 0}, {1, 0, 1, 0, 580, 100, 800, 0, 0, 920 * 4}},
     {{0, 0x8}, {1, 0x9}},
     {{0, 51193}},
     {{0, 48530}}},
    {"vertical splice, two channels down", 1920, 2160, 1920, 1080, 2,
     {{0, 0, 1920, 2160, 0}},
     {{0, 0, 0, 0, 1920, 0, 1080, 0, kZoom2xV, 0}, {1, 0, 1, 0, 1920, 0, 1080, 0, kZoom2xV, 536u * 64 * 1024}},
     {{0, 0x8}, {1, 0x9}},
     {{0, 0}},
     {{0, 0}}},
    {"horizontal splice, two channels across", 3840, 1080, 1920, 1080, 3,
     {{0, 0, 3840, 1080, 0}},
     {{0, 0, 0, 0, 1920, 0, 1080, kZoom2x, 0, 0}, {1, 0, 1, 0, 1920, 0, 1080, kZoom2x, 0, 956 * 4}},
     {{0, 0x8}, {1, 0x9}},
     {{0, 0}},
     {{0, 0}}},
};

TEST_F(WindowLayoutTest, LayoutsReachTheChannelsAsSpecified)
{
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        applyLayout(l);
        // Channels not listed show no window and are switched off.
        const auto enables = channelEnables();
        ASSERT_TRUE(enables.has_value());
        for (int c = 0; c < 8; ++c) {
            bool listed = false;
            for (const Och &o : l.ochs)
                listed = listed || o.c == c;
            EXPECT_EQ((*enables)[static_cast<size_t>(c)], listed) << "enable of channel " << c;
            EXPECT_EQ(channelOn(c), listed) << "channel " << c;
        }
        // Every window shows input 2 through an input channel of its own: the
        // channels of one window read the same input channel, those of two
        // windows different ones.
        for (const Och &o : l.ochs)
            for (const Och &q : l.ochs)
                EXPECT_EQ(ichOf(o.c) == ichOf(q.c), o.win == q.win) << "channels " << o.c << " and " << q.c;
        for (const Och &o : l.ochs) {
            SCOPED_TRACE("channel " + std::to_string(o.c));
            const int b = 0x10 * o.c;
            EXPECT_EQ(portOf(o.c), 1) << "input 2";
            // Piece `area` of its window: its part of the window's rectangle.
            EXPECT_EQ(shownArea(o.c), (Area{o.hst, o.hw, o.vst, o.vw})) << "piece " << o.area;
            EXPECT_EQ(reg(0x08 + b, 0x32, 2), static_cast<uint32_t>(o.hst + o.hw + actHst()));
            EXPECT_EQ(reg(0x0A + b, 0x49, 2), o.hzoom);
            EXPECT_EQ(reg(0x0A + b, 0x4E, 2), o.vzoom);
            EXPECT_EQ(reg(0x0A + b, 0x46, 1), o.hw ? 199u : 71u);
            EXPECT_EQ(reg(0x16 + b, 0x08, 4), o.read0);
            EXPECT_EQ(reg(0x08 + b, 0x48, 1), 0u) << "picture, no background";
        }
        for (const auto &m : l.mixers)
            EXPECT_EQ(reg(0x0E + 0x10 * m.first, 0x09, 4), m.second) << "mixer of position " << m.first;
        // The input channel of window w: the one its first piece reads.
        auto ichOfWindow = [&](int w) {
            for (const Och &o : l.ochs)
                if (o.win == w && o.area == 0)
                    return ichOf(o.c);
            return -1;
        };
        for (const auto &s : l.hshrink) {
            const int k = ichOfWindow(s.first);
            ASSERT_GE(k, 0);
            EXPECT_EQ(hshrink(k), s.second) << "window " << s.first;
            EXPECT_EQ(reg(0x11 + 0x10 * k, 0x44, 1), s.second ? 199u : 128u);
        }
        for (const auto &s : l.vshrink) {
            const int k = ichOfWindow(s.first);
            ASSERT_GE(k, 0);
            EXPECT_EQ(vshrink(k), s.second) << "window " << s.first;
        }
    }
}

TEST_F(WindowLayoutTest, ReLayoutIsOneApplyPerPass)
{
    const uint32_t before = mgr->counters().outputs;
    const Layout &l = kLayouts[2];
    apply([&](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &shadow) {
        for (int w = 0; w < 4; ++w) {
            const Win v = l.wins[static_cast<size_t>(w)];
            setWindow(cur, w, 1, v.x, v.y, v.w, v.h, 2, v.prio);
            shadow.setU16(RamPara::window(w) + RamPara::WIN_ON, 0);
        }
    });
    // The re-layout and the inputs it takes up again: one apply.
    EXPECT_EQ(mgr->counters().outputs, before + 1);
    expectChannelsOn({0, 1, 2, 3});
    EXPECT_EQ(reg(0x0E, 0x09, 4), 0x8Au);
    // Nothing is left for the next pass.
    settle();
    intake();
    EXPECT_EQ(mgr->counters().outputs, before + 1);
}

TEST_F(WindowLayoutTest, AnInputUpdateOfTwoWindowsIsOneApply)
{
    applyLayout(kLayouts[1]); // both windows show input 2
    const uint32_t before = mgr->counters().outputs;
    plug(2, 1280, 720, 60);
    intake();
    EXPECT_EQ(mgr->counters().outputs, before + 1);
    EXPECT_EQ(reg(0x0A, 0x49, 2), 43680u) << "1280 zoomed to 1920";
    EXPECT_EQ(reg(0x1A, 0x49, 2), 43680u);
}

TEST_F(WindowLayoutTest, PriorityChangeReordersTheMixer)
{
    applyLayout(kLayouts[3]);
    ASSERT_EQ(reg(0x0E, 0x09, 4), 0x89u);
    // Window 0 now above window 1: its overlay layer 5 - 4 = 1 is below
    // window 1's 5 - 0 = 5, so window 1's channel (1) is listed last.
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) {
        cur.setU16(RamPara::priority(0), 4);
        cur.setU16(RamPara::priority(1), 0);
    });
    EXPECT_EQ(reg(0x0E, 0x09, 4), 0x98u);
    // Default coefficients: the top layer of each combination of group 0 is full.
    EXPECT_EQ(reg(0x0E, 0x11 + 5 * 3 + 2, 1), 128u);
    EXPECT_EQ(reg(0x0E, 0x11 + 5 * 3 + 1, 1), 0u);
}

TEST_F(WindowLayoutTest, SixWindowsStackedOnOnePositionAllReachItsMixer)
{
    // Six nested windows inside panel position 0, priorities out of window
    // order. Window 0 keeps channel 0; windows 1-5 borrow the lowest free
    // channels in turn, so window w is shown by channel w, overlaid onto
    // position 0.
    const int prio[6] = {2, 5, 0, 4, 1, 3};
    Layout l{"six stacked", 1920, 1080, 1920, 1080, 0, {}, {}, {}, {}, {}};
    for (int w = 0; w < 6; ++w)
        l.wins.push_back(Win{60 * w, 40 * w, 1920 - 120 * w, 1080 - 80 * w, prio[w]});
    applyLayout(l);
    expectChannelsOn({0, 1, 2, 3, 4, 5});
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        // Channel c shows window c whole, from its own input channel.
        EXPECT_EQ(shownArea(c), (Area{60 * c, 1920 - 120 * c, 40 * c, 1080 - 80 * c}));
        for (int d = 0; d < c; ++d)
            EXPECT_NE(ichOf(c), ichOf(d)) << "channels " << d << " and " << c;
    }
    // All six are overlaid onto position 0: the positions of channels 1-5
    // are left empty.
    for (int g = 1; g < 6; ++g)
        EXPECT_EQ(mixer(g), 0u) << "position " << g;
    // Layers from the bottom (5 - priority ascending): windows 1, 3, 5, 0, 4,
    // 2; nibble k = 8 + the channel of layer k.
    const uint32_t mixer = 0x9 | 0xB << 4 | 0xD << 8 | 0x8 << 12 | 0xC << 16 | 0xA << 20;
    EXPECT_EQ(reg(0x0E, 0x09, 4), mixer);
    std::ostringstream dump;
    chip->dump(dump);
    for (const char *line : {"scaler 0E:09 = B9\n", "scaler 0E:0A = 8D\n", "scaler 0E:0B = AC\n"})
        EXPECT_NE(dump.str().find(line), std::string::npos) << line;
    EXPECT_EQ(dump.str().find("scaler 0E:0C ="), std::string::npos) << "no seventh or eighth layer";
}

TEST_F(WindowLayoutTest, MirrorAttributeReachesTheWindowsChannels)
{
    applyLayout(kLayouts[4]); // 1500 wide over two channels: 920 + 580
    const uint32_t before = mgr->counters().outputs;
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(0) + RamPara::WIN_MIRROR, 1); });
    EXPECT_EQ(mgr->counters().outputs, before + 1);
    EXPECT_EQ(reg(0x08, 0x22, 1), 1u);
    EXPECT_EQ(reg(0x18, 0x22, 1), 1u);
    // Mirrored, each column reads from the input width minus its end:
    // column 0 from 1920 - 920, column 1 from 1920 - 1500 (4 units a pixel).
    EXPECT_EQ(reg(0x16, 0x08, 4), 1000u * 4);
    EXPECT_EQ(reg(0x26, 0x08, 4), 420u * 4);
    settle();
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(0) + RamPara::WIN_MIRROR, 0); });
    EXPECT_EQ(reg(0x08, 0x22, 1), 0u);
    EXPECT_EQ(reg(0x16, 0x08, 4), 0u);
}

TEST_F(WindowLayoutTest, DefaultSetTakesWindowZerosChanges)
{
    // No window on: the default window shows window 0's source (input 0,
    // chip port 3, nothing plugged) ...
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &shadow) {
        for (int w = 0; w < 6; ++w) {
            setWindow(cur, w, 0, 0, 0, 1920, 1080, 0);
            shadow.setU16(RamPara::window(w) + RamPara::WIN_ON, 1);
        }
    });
    settle();
    settleInputs();
    // The default window covers the LED screen on channel 0.
    ASSERT_EQ(shownArea(0), (Area{0, 1920, 0, 1080}));
    for (int c = 1; c < 8; ++c)
        ASSERT_FALSE(channelOn(c)) << c;
    ASSERT_EQ(mgr->winPlace(0), 0);
    EXPECT_EQ(portOf(0), 3);
    EXPECT_EQ(reg(0x08, 0x48, 1), 1u) << "no signal: background";
    // ... takes a new source of window 0 (input 2, chip port 1, 1080p) ...
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 2); });
    settle();
    settleInputs();
    EXPECT_EQ(portOf(0), 1);
    const int k = ichOf(0);
    EXPECT_EQ(reg(0x10 + 0x10 * k, 0x19, 2), 1920u) << "input 2 captured";
    EXPECT_EQ(reg(0x08, 0x48, 1), 0u) << "picture";
    // ... its mirror attribute ...
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(0) + RamPara::WIN_MIRROR, 1); });
    settle();
    EXPECT_EQ(reg(0x08, 0x22, 1), 1u);
    // ... and its flags (black).
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(0) + RamPara::WIN_FLAGS, 1); });
    settle();
    EXPECT_EQ(reg(0x08, 0x48, 1), 1u) << "black";
    // Window 1 is not shown: its changes reach nothing.
    const uint32_t before = mgr->counters().outputs;
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(1) + RamPara::WIN_SOURCE, 3); });
    EXPECT_EQ(mgr->counters().outputs, before);
    EXPECT_EQ(portOf(0), 1);
}

TEST_F(WindowLayoutTest, CropSourceThroughTheDispatcher)
{
    applyLayout(kLayouts[1]);
    {
        ParaHandoff hand;
        setCrop(hand.block(), 5, 2, 960, 0, 960, 1080);
    }
    settle();
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(1) + RamPara::WIN_SOURCE, 0x8000 | 5); });
    // Window 1 (channel 1) reads the input from pixel 960 (4 memory units a
    // pixel), and 960 input pixels over 1920 are a zoom.
    auto expectCrop = [&](const char *what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(readStart(1), 0x2000u * static_cast<uint32_t>(ichOf(1)) + 960u * 4);
        EXPECT_EQ(hzoom(1), ratio(960, 1920));
        EXPECT_EQ(vzoom(1), 0u);
    };
    expectCrop("crop taken");
    // A crop index past the table changes nothing ...
    settle();
    const uint32_t before = mgr->counters().outputs;
    apply([](RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &) { cur.setU16(RamPara::window(1) + RamPara::WIN_SOURCE, 0x8000 | 45); });
    EXPECT_EQ(mgr->counters().outputs, before);
    // ... also later: when input 2 is applied again the crop is still shown.
    settle();
    plug(2, 1920, 1080, 50);
    settleInputs();
    ASSERT_GT(mgr->counters().outputs, before) << "the windows were applied again";
    expectCrop("kept after the bad index");
}

TEST_F(WindowLayoutTest, SourceOfEachPieceFollowsTheFirstChannel)
{
    applyLayout(kLayouts[0]);
    // The first output channel reads the window's input channel (the one that
    // captures input 2), the others follow the first output channel.
    const uint32_t first = reg(0x08, 0x08, 2);
    EXPECT_EQ(first & 0xF0FF, 1u);
    const int k = static_cast<int>(first >> 8);
    EXPECT_EQ(portOfIch(k), 1);
    EXPECT_EQ(capture(k).hw, 1920);
    EXPECT_EQ(reg(0x18, 0x08, 2), 0x1000u + 0x11);
}

TEST_F(WindowLayoutTest, SwitchedOffWindowFreesItsChannels)
{
    applyLayout(kLayouts[2]);
    int capturing = 0;
    for (int k = 0; k < 8; ++k)
        capturing += capture(k).hw != 0;
    ASSERT_EQ(capturing, 4) << "one input channel per window";
    applyLayout(kLayouts[0]);
    const int kept = ichOf(0);
    ASSERT_EQ(ichOf(1), kept) << "one window left";
    for (int k = 0; k < 8; ++k) {
        if (k == kept)
            EXPECT_EQ(capture(k).hw, 1920) << "the window's input channel";
        else
            EXPECT_EQ(capture(k).hw, 0) << "unused input channel " << k << " captures nothing";
    }
}

} // namespace
