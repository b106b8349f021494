// The caption engine: settings by type, the text store, line layout, the
// drawing engine's command streams, what lands in the OSD memory, and the
// window and scroll registers of the output channels.
#include "caption_fixture.h"

#include <cstring>
#include <limits>

using namespace caption_test;

namespace {

class OsdTest : public CaptionFixture {
protected:
    // One text line of `codes` into the store.
    void text(std::initializer_list<std::vector<unsigned>> lines)
    {
        unsigned int rows[c331_osd::kLines][c331_osd::kLineChars] = {};
        int lengths[c331_osd::kLines] = {};
        int n = 0;
        for (const auto &l : lines) {
            for (size_t k = 0; k < l.size() && k < 128; ++k)
                rows[n][k] = l[k];
            lengths[n] = static_cast<int>(l.size());
            ++n;
        }
        osd->zuvApi_OsdSetUnicode(n, lengths, rows);
    }
    static std::vector<unsigned> ascii(const char *s)
    {
        std::vector<unsigned> out;
        for (; *s; ++s)
            out.push_back(static_cast<unsigned char>(*s));
        return out;
    }
    const c331_osd::Params &p() const { return osd->params(); }
    // Output margins: x, w across, y, h down (types 5-8).
    void window(int x, int w, int y, int h)
    {
        osd->zuvApi_OsdSet(5, x);
        osd->zuvApi_OsdSet(6, w);
        osd->zuvApi_OsdSet(7, y);
        osd->zuvApi_OsdSet(8, h);
    }
};

TEST_F(OsdTest, SettingsByType)
{
    struct Case {
        int type, value;
        std::function<int32_t(const c331_osd::Params &)> field;
        int32_t want;
    } cases[] = {
        {4, 11, [](const c331_osd::Params &q) { return q.PM_OSD_SCROLL_MODE; }, 2},
        {4, -11, [](const c331_osd::Params &q) { return q.PM_OSD_SCROLL_MODE; }, -2},
        {13, 300, [](const c331_osd::Params &q) { return q.PM_OSD_SCROLL_SPEED; }, 44},
        {13, -300, [](const c331_osd::Params &q) { return q.PM_OSD_SCROLL_SPEED; }, -44},
        {0, 7, [](const c331_osd::Params &q) { return q.PM_OSD_EN; }, 1},
        {16, 0x12345678, [](const c331_osd::Params &q) { return q.PS_BG_COLOR; }, 0x345678},
        {17, -1, [](const c331_osd::Params &q) { return q.PS_CHAR_COLOR; }, 0xFFFFFF},
        {14, 2, [](const c331_osd::Params &q) { return q.PM_OSD_CHAR_64DOT; }, 1},
        {9, 77, [](const c331_osd::Params &q) { return q.PM_OSD_INPUT_OFFSET[0]; }, 0},
        {11, 77, [](const c331_osd::Params &q) { return q.PM_OSD_INPUT_OFFSET[2]; }, 0},
        {20, 500, [](const c331_osd::Params &q) { return q.PS_BG_VACT; }, 500},
        {12, 100, [](const c331_osd::Params &q) { return q.PM_OSD_INPUT_OFFSET[3]; }, 400},
        {48, 1, [](const c331_osd::Params &q) { return q.osd_char_double; }, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(osd->zuvApi_OsdSet(c.type, c.value), 1) << c.type;
        EXPECT_EQ(c.field(p()), c.want) << "type " << c.type << " value " << c.value;
    }
    // Unknown types change nothing.
    const c331_osd::Params before = p();
    for (int type : {23, 31, 36, 47, 49, -1})
        EXPECT_EQ(osd->zuvApi_OsdSet(type, 5), 0) << type;
    EXPECT_EQ(std::memcmp(&before, &p(), sizeof before), 0);
}

TEST_F(OsdTest, ValuesAtTheEndsOfIntAreHeldBeforeAnySum)
{
    // Positions and sizes are held to +-2^20 dots; the scroll speed keeps the
    // low 8 bits of the value with its sign.
    constexpr int32_t kHeld = 1 << 20;
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    osd->zuvApi_OsdSet(5, kMax);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[0], kHeld);
    osd->zuvApi_OsdSet(6, kMin);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[1], 3840 + kHeld - kHeld);
    osd->zuvApi_OsdSet(7, kMin);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[2], -kHeld);
    osd->zuvApi_OsdSet(8, kMax);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[3], 1080 - kHeld + kHeld);
    osd->zuvApi_OsdSet(20, kMax);
    osd->zuvApi_OsdSet(12, kMin);
    EXPECT_EQ(p().PM_OSD_INPUT_OFFSET[3], kHeld + kHeld + kHeld);
    osd->zuvApi_OsdSet(13, kMin);
    EXPECT_EQ(p().PM_OSD_SCROLL_SPEED, 0);
    osd->zuvApi_OsdSet(13, kMin + 1);
    EXPECT_EQ(p().PM_OSD_SCROLL_SPEED, -255);
    // The window and scroll registers are worked out from them.
    osd->set_osd(0, 1);
    osd->set_scroll(0);
    EXPECT_GE(p().OSD_WIN.HW, 0);
    EXPECT_GE(p().OSD_WIN.VW, 0);
}

TEST_F(OsdTest, RequestsRaisedBySettings)
{
    struct Case {
        int type;
        bool window, redraw;
    } cases[] = {{0, true, false}, {1, true, false}, {2, true, false}, {4, true, false}, {13, true, false},
                 {3, false, true}, {14, false, true}, {15, false, true}, {16, false, false}, {21, false, false}};
    for (const Case &c : cases) {
        osd->takeRedraw();
        osd->takeWindow();
        osd->zuvApi_OsdSet(c.type, 1);
        EXPECT_EQ(osd->takeWindow(), c.window) << c.type;
        EXPECT_EQ(osd->takeRedraw(), c.redraw) << c.type;
    }
    osd->zuvApi_OsdSet(32, 0xC0);
    EXPECT_TRUE(osd->takeWindow());
    EXPECT_TRUE(osd->takeRedraw());
    osd->zuvApi_OsdSet(0, 1);
    osd->zuvApi_OsdSet(32, 0x40); // window request cleared, redraw set
    EXPECT_FALSE(osd->takeWindow());
    EXPECT_TRUE(osd->takeRedraw());
}

TEST_F(OsdTest, OutputMarginsFollowTheCanvasAndItsOrigin)
{
    c331_osd::Panel pn = panel();
    pn.originX = 30;
    osd->setPanel(pn);
    window(100, 400, 50, 200);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[0], 130);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[1], 3840 - 400 - 130);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[2], 50);
    EXPECT_EQ(p().PM_OSD_OUTPUT_OFFSET[3], 1080 - 200 - 50);
}

TEST_F(OsdTest, TextStoreKeepsAtMost64LinesOf128Characters)
{
    std::vector<unsigned> longLine(200, 'x');
    longLine[127] = 'y';
    longLine[128] = 'z';
    text({longLine, {0x4E2D, 0x1F600}});
    EXPECT_EQ(p().g_unicode_line, 2);
    EXPECT_EQ(p().osd_unicode_text[0][2 * 127 + 1], 'y');
    EXPECT_EQ(p().osd_unicode_text[0][2 * 127], 0);
    // Nothing past the 128th character: the line after it starts clean.
    EXPECT_EQ(p().osd_unicode_text[1][0], 0x4E);
    EXPECT_EQ(p().osd_unicode_text[1][1], 0x2D);
    // Reduced to 16 bits, high byte first.
    EXPECT_EQ(p().osd_unicode_text[1][2], 0xF6);
    EXPECT_EQ(p().osd_unicode_text[1][3], 0x00);

    struct Case {
        int lines, kept;
    } cases[] = {{64, 64}, {65, 64}, {100, 64}, {0, 0}, {-3, 0}};
    unsigned int rows[c331_osd::kLines + 40][c331_osd::kLineChars] = {};
    int lengths[c331_osd::kLines + 40];
    for (int i = 0; i < c331_osd::kLines + 40; ++i) {
        lengths[i] = 1;
        rows[i][0] = 'a' + i % 26;
    }
    for (const Case &c : cases) {
        text({ascii("stale")});
        osd->zuvApi_OsdSetUnicode(c.lines, lengths, rows);
        EXPECT_EQ(p().g_unicode_line, c.kept) << c.lines;
        EXPECT_EQ(p().osd_unicode_text[0][1], c.kept ? 'a' : 0) << c.lines;
        EXPECT_EQ(p().osd_unicode_text[0][3], 0) << c.lines; // the old line's rest is gone
    }
    // A negative length is an empty line.
    lengths[0] = -5;
    osd->zuvApi_OsdSetUnicode(1, lengths, rows);
    EXPECT_EQ(p().osd_unicode_text[0][1], 0);
}

TEST_F(OsdTest, HorizontalAlignmentPerLine)
{
    // Window across: 3840 - 100 - 740 = 3000 dots.
    window(100, 3000, 0, 1080);
    struct Case {
        bool zoom;            // 64-dot cells with horizontal zoom (z = 2)
        int chars, wide, narrow;
        int align;
        int32_t offset, gap, rest;
    } cases[] = {
        // 32-dot: narrow 16, wide 32, z 1.
        {false, 10, 0, 10, 1, (3000 - 160) / 2, 0, 0},
        {false, 10, 0, 10, 2, 3000 - 160, 0, 0},
        {false, 10, 0, 10, 3, 0, 2840 / 9, 2840 % 9},
        {false, 1, 1, 0, 3, 0, 3000 - 32, 0},      // one character: the whole free width
        {false, 100, 100, 0, 2, 0, 0, 0},          // wider than the window: at the left
        {false, 100, 100, 0, 1, 0, 0, 0},
        {false, 100, 100, 0, 3, 0, 0, 0},
        {false, 10, 0, 10, 0, 0, 0, 0},
        // 64-dot zoomed: narrow 64, wide 128, z 2.
        {true, 4, 4, 0, 1, (3000 - 512) / 4, 0, 0},
        {true, 4, 4, 0, 2, (3000 - 512) / 2, 0, 0},
        {true, 4, 4, 0, 3, 0, 2488 / 6, 2488 % 6},
    };
    for (const Case &c : cases) {
        osd->zuvApi_OsdSet(14, c.zoom);
        osd->zuvApi_OsdSet(1, c.zoom);
        osd->setLineCounts(0, c.chars, c.wide, c.narrow, 999);
        osd->zuvApi_OsdSet(34, c.align);
        EXPECT_EQ(p().g_osd_max_line_x_vardo[0], c.offset) << c.chars << " align " << c.align << " zoom " << c.zoom;
        EXPECT_EQ(p().g_osd_hmargin_vardo[0], c.gap) << c.chars << " align " << c.align << " zoom " << c.zoom;
        EXPECT_EQ(p().osd_line_remainder[0], c.rest) << c.chars << " align " << c.align << " zoom " << c.zoom;
    }
}

TEST_F(OsdTest, VerticalAlignment)
{
    window(0, 3840, 40, 1000); // 1000 lines high
    struct Case {
        bool zoom;
        int lines, align;
        int32_t offset;
    } cases[] = {
        {false, 3, 1, (1000 - 96) / 2}, {false, 3, 2, 1000 - 96}, {true, 3, 1, (1000 - 384) / 4},
        {true, 3, 2, (1000 - 384) / 2}, {true, 8, 1, 0},          {false, 3, 0, 0},
    };
    std::vector<std::vector<unsigned>> rows;
    for (const Case &c : cases) {
        osd->zuvApi_OsdSet(14, c.zoom);
        osd->zuvApi_OsdSet(1, c.zoom);
        unsigned int t[c331_osd::kLines][c331_osd::kLineChars] = {};
        int lengths[c331_osd::kLines] = {};
        osd->zuvApi_OsdSetUnicode(c.lines, lengths, t);
        osd->zuvApi_OsdSet(35, c.align);
        EXPECT_EQ(p().g_osd_v_alignment_value_vardo, c.offset) << c.lines << " " << c.align;
    }
    osd->zuvApi_OsdSet(35, 2);
    const int32_t kept = p().g_osd_v_alignment_value_vardo;
    osd->zuvApi_OsdSet(35, 7); // no such alignment: the offset stays
    EXPECT_EQ(p().g_osd_v_alignment_value_vardo, kept);
}

TEST_F(OsdTest, PlaneWidthFitOnlyFor64DotCells)
{
    osd->load_char();
    window(0, 1000, 0, 1080);
    osd->setLineCounts(0, 3, 0, 3, 0);
    osd->setLineCounts(1, 40, 40, 0, 0);
    text({ascii("abc"), std::vector<unsigned>(40, 0x4E00)});
    const c331_osd::Params before = p();
    osd->zuvApi_OsdSet(10, 1000); // 32-dot cells: nothing changes
    EXPECT_EQ(std::memcmp(&before, &p(), sizeof before), 0);
    osd->zuvApi_OsdSet(14, 1);
    osd->zuvApi_OsdSet(10, 1000); // the plane (3840) holds the widest line (40 x 64)
    EXPECT_EQ(p().PS_BG_HACT, 3840);
    EXPECT_EQ(p().PM_OSD_INPUT_OFFSET[1], 3840 - 1000);
    osd->zuvApi_OsdSet(19, 100);
    osd->zuvApi_OsdSet(10, 1000); // too narrow: the plane becomes the widest line
    EXPECT_EQ(p().PS_BG_HACT, 40 * 64);
    EXPECT_EQ(p().PM_OSD_INPUT_OFFSET[1], 0);
}

TEST_F(OsdTest, CharacterRunStream)
{
    ASSERT_EQ(sflash->font_reload(regs->fd()), 0);
    struct Case {
        std::vector<unsigned> line;
        bool is64, dbl;
        std::vector<uint8_t> stream; // bytes to 04:29: the cell height, then five per cell
        uint32_t font;
    } cases[] = {
        {ascii("Hi"), false, false, {0x1F, 0x28, 0, 2, 1, 0x0F, 0x49, 0, 2, 1, 0x0F}, kFontBase},
        // Full width: after the 96 half-width glyphs; no glyph: a blank cell of two halves.
        {{0x4E2D, 0x3042, 0xE9}, false, false,
         {0x1F, 0x8D, 0, 2, 1, 0x1F, 0, 0, 2, 1, 0x0F, 0, 0, 2, 1, 0x0F, 0, 0, 2, 1, 0x0F}, kFontBase},
        {{0x9FFF, 'A'}, true, true, {0xBF, 0x5F, 0x52, 2, 1, 0xBF, 0x21, 0, 2, 1, 0x9F}, kFontBase + 0x293000},
    };
    for (const Case &c : cases) {
        osd->zuvApi_OsdSet(14, c.is64);
        osd->zuvApi_OsdSet(48, c.dbl);
        text({c.line});
        chip->clearLog();
        const int cell = c.is64 ? 64 : 32;
        osd->osd_put_unicode_string(regs->fd(), p().osd_unicode_text[0], 40, 3, 2, 1, cell, cell, kMemOsd, c.is64);
        EXPECT_EQ(writesTo(0x04, 0x29), c.stream);
        EXPECT_EQ(writesTo(0x04, 0x2A), std::vector<uint8_t>{static_cast<uint8_t>(c.is64 ? 72 : 8)});
        EXPECT_EQ(writesTo(0x04, 0x24), std::vector<uint8_t>{static_cast<uint8_t>((c.stream.size() - 1) / 5 - 1)});
        EXPECT_EQ(valuesOf(0x04, 0x0D, 4), std::vector<uint32_t>{c.font});
        EXPECT_EQ(writesTo(0x04, 0x08), (std::vector<uint8_t>{3, 0}));
    }
    // An empty line sends the header only.
    osd->zuvApi_OsdSet(48, 0);
    text({{}});
    chip->clearLog();
    osd->osd_put_unicode_string(regs->fd(), p().osd_unicode_text[0], 0, 0, 2, 1, 32, 32, kMemOsd, 0);
    EXPECT_EQ(writesTo(0x04, 0x29), std::vector<uint8_t>{0x1F});
    EXPECT_TRUE(writesTo(0x04, 0x08).empty());
}

TEST_F(OsdTest, GenCharDrawsTheLinesIntoTheDrawingPlane)
{
    writeFont(0, true, 96);
    ASSERT_EQ(sflash->font_reload(regs->fd()), 0);
    osd->load_char();
    osd->setMemoryWidth(3840);
    const uint32_t pitch = static_cast<uint32_t>(p().g_osd_mwi) * (p().g_osd_mwi_shift ? 512u : 128u);
    ASSERT_EQ(pitch, 2u * 3840u); // 2 x ceil(3840 / 128) = 60 -> 60 / 4 = 15 units of 512
    osd->osd_paint(regs->fd(), 0, 3840, 0, 200, 1, kMemOsd);
    osd->zuvApi_OsdSet(21, 5);  // text start across
    osd->zuvApi_OsdSet(22, 10); // and down
    text({ascii("AB"), ascii("C")});
    osd->gen_char(regs->fd());
    // Line 0 at (5, 10): 'A' (glyph 33) then 'B' (glyph 34), 16 dots each;
    // line 1 at (5, 42): 'C' (glyph 35).
    struct Dot {
        int x, y;
        uint8_t want;
    } dots[] = {
        {5, 10, 2},                 // top-left frame dot of 'A'
        {5 + 2 + 33 % 8, 20, 2},    // 'A's bar
        {5 + 2 + 34 % 8, 20, 1},    // 'B's bar column, inside 'A': background
        {5 + 16 + 2 + 34 % 8, 20, 2}, // 'B's bar
        {5 + 16 + 15, 20, 1},       // the cut-off right half of 'B's cell
        {5 + 2 + 35 % 8, 42 + 5, 2},  // 'C's bar on line 1
        {4, 10, 1},                 // left of the text: the painted background
    };
    for (const Dot &d : dots)
        EXPECT_EQ(osdByte(kMemOsd + static_cast<uint32_t>(d.y) * pitch + static_cast<uint32_t>(d.x)), d.want)
            << d.x << "," << d.y;
}

TEST_F(OsdTest, JustifiedLinesDrawEachCharacterAlone)
{
    osd->load_char();
    osd->setMemoryWidth(3840);
    window(0, 1005, 0, 1080);
    text({ascii("abcd")});
    osd->setLineCounts(0, 4, 0, 4, 0);
    osd->zuvApi_OsdSet(34, 3); // (1005 - 64) / 3 = 313, rest 2
    ASSERT_EQ(p().g_osd_hmargin_vardo[0], 313);
    ASSERT_EQ(p().osd_line_remainder[0], 2);
    chip->clearLog();
    osd->gen_char(regs->fd());
    // Each character its own run; after each one the cell (16), the gap, and
    // one dot more while 2, 4, ... stays within the rest (here after the first).
    const std::vector<uint32_t> dst = valuesOf(0x04, 0x11, 4);
    const uint32_t want[4] = {0, 16 + 313 + 1, 2 * (16 + 313) + 1, 3 * (16 + 313) + 1};
    ASSERT_EQ(dst.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(dst[static_cast<size_t>(k)], kMemOsd + want[k]) << k;
    EXPECT_EQ(writesTo(0x04, 0x24), std::vector<uint8_t>(4, 0));
}

TEST_F(OsdTest, ScrollRegistersPerChannel)
{
    osd->load_char();
    osd->zuvApi_OsdSet(3, 1);
    window(0, 3840, 0, 1080);
    struct Case {
        int mode;
        uint8_t run;
    } cases[] = {{0, 0x80}, {3, 0xA1}, {1, 0x81}, {8, 0xF1}};
    for (const Case &c : cases) {
        osd->zuvApi_OsdSet(4, c.mode);
        osd->zuvApi_OsdSet(13, 25);
        osd->set_osd(regs->fd(), 1);
        chip->clearLog();
        osd->set_scroll(regs->fd());
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(writesTo(0x09 + 0x10 * n, 0x3C), (std::vector<uint8_t>{0, c.run})) << c.mode << " ch " << n;
            EXPECT_EQ(writesTo(0x09 + 0x10 * n, 0x3D), (std::vector<uint8_t>{25, 25}));
            EXPECT_EQ(valuesOf(0x09 + 0x10 * n, 0x40, 2), (std::vector<uint32_t>{3840, 3840}));
            EXPECT_EQ(valuesOf(0x09 + 0x10 * n, 0x42, 2), (std::vector<uint32_t>{1080, 1080}));
        }
        EXPECT_TRUE(writesTo(0x29, 0x3C).empty()); // no third channel
    }
}

TEST_F(OsdTest, WindowRegistersOfAWindowAcrossTwoChannels)
{
    osd->load_char();
    osd->zuvApi_OsdSet(3, 1);
    osd->zuvApi_OsdSet(0, 1);
    window(1800, 400, 100, 200);
    chip->clearLog();
    osd->set_osd(regs->fd(), 1);
    // Channel 0 holds dots 1800-1919 of the window, channel 1 dots 1920-2199.
    EXPECT_EQ(valuesOf(0x09, 0x12, 2), std::vector<uint32_t>{192 + 1800 - 4});
    EXPECT_EQ(valuesOf(0x09, 0x14, 2), std::vector<uint32_t>{120});
    EXPECT_EQ(valuesOf(0x19, 0x12, 2), std::vector<uint32_t>{192 + 0 - 4});
    EXPECT_EQ(valuesOf(0x19, 0x14, 2), std::vector<uint32_t>{280});
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(valuesOf(0x09 + 0x10 * n, 0x16, 2), std::vector<uint32_t>{41 + 100 + 1});
        EXPECT_EQ(valuesOf(0x09 + 0x10 * n, 0x18, 2), std::vector<uint32_t>{200});
        EXPECT_EQ(valuesOf(0x09 + 0x10 * n, 0x08, 2), std::vector<uint32_t>{0x4003});
    }
    EXPECT_EQ(valuesOf(0x09, 0x1A, 4), std::vector<uint32_t>{kMemOsd1});
    EXPECT_EQ(valuesOf(0x19, 0x1A, 4), std::vector<uint32_t>{kMemOsd1 + 120});

    // Zoomed across, below the windows, off: the control word says so and the
    // second channel starts half as far into the plane.
    osd->zuvApi_OsdSet(1, 1);
    osd->zuvApi_OsdSet(33, 1);
    osd->zuvApi_OsdSet(0, 0);
    chip->clearLog();
    osd->set_osd(regs->fd(), 1);
    EXPECT_EQ(valuesOf(0x09, 0x08, 2), std::vector<uint32_t>{0x4000 | 0x1000 | 0x8000});
    EXPECT_EQ(valuesOf(0x19, 0x1A, 4), std::vector<uint32_t>{kMemOsd1 + 60});

    // A panel without channel rows gets nothing.
    c331_osd::Panel none = panel();
    none.vshape = 0;
    osd->setPanel(none);
    chip->clearLog();
    osd->set_osd(regs->fd(), 1);
    osd->set_scroll(regs->fd());
    EXPECT_TRUE(chip->writes().empty());
}

// Four channels of 200 x 100, two across and two down. A window that starts
// in the first column (row) and ends on a later one's last dot, one before
// it, or takes it whole: the later channel gets the dots up to the window's
// end and no more.
TEST_F(OsdTest, AWindowEndingOnAChannelsLastDotStopsThere)
{
    c331_osd::Panel grid = panel();
    grid.hw = 400;
    grid.vw = 200;
    grid.hshape = 2;
    grid.vshape = 2;
    grid.acthw = 200;
    grid.actvw = 100;
    osd->setPanel(grid);
    osd->load_char();
    osd->zuvApi_OsdSet(3, 1);
    osd->zuvApi_OsdSet(0, 1);
    struct Case {
        int width, height;            // from dot 50 across and line 30 down
        uint32_t lastWidth, lastHeight; // the second column's width, the second row's height
    };
    const Case cases[] = {
        {349, 169, 199, 99},   // ends on the last dot of column 1 (399) and row 1 (199)
        {348, 168, 198, 98},   // one before it
        {350, 170, 200, 100},  // up to the panel's edge: the whole channel
    };
    for (const Case &c : cases) {
        window(50, c.width, 30, c.height);
        chip->clearLog();
        osd->set_osd(regs->fd(), 1);
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        for (int n = 0; n < 4; ++n) {
            const bool lastColumn = n % 2 == 1, lastRow = n / 2 == 1;
            EXPECT_EQ(valuesOf(0x09 + 0x10 * n, 0x14, 2), std::vector<uint32_t>{lastColumn ? c.lastWidth : 200u - 50u})
                << "channel " << n;
            EXPECT_EQ(valuesOf(0x09 + 0x10 * n, 0x18, 2), std::vector<uint32_t>{lastRow ? c.lastHeight : 100u - 30u})
                << "channel " << n;
        }
    }
}

TEST_F(OsdTest, PaletteTakesBackgroundAndCharacterColours)
{
    osd->zuvApi_OsdSet(16, 0x0000FF); // 0xBBGGRR: red
    osd->zuvApi_OsdSet(17, 0x00FFFF); // yellow
    osd->set_char_color(regs->fd());
    EXPECT_EQ(chip->paletteColour(1), 0xFF0000u);
    EXPECT_EQ(chip->paletteColour(2), 0xFFFF00u);
    EXPECT_EQ(chip->reg(0xFF, 0x01), 0); // palette access closed again
}

TEST_F(OsdTest, AStuckEngineStopsTheRedrawAfterOneTimeOut)
{
    chip->setBusyStuck(true);
    osd->load_char();
    osd->setMemoryWidth(3840);
    text({ascii("abc"), ascii("def")});
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    osd->beginRedraw();
    osd->osd_paint(regs->fd(), 0, 100, 0, 100, 1, kMemOsd);
    osd->gen_char(regs->fd());
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(took, std::chrono::milliseconds(c331_osd::kEngineMs * 3));
    size_t count = 0;
    for (size_t at = out.find("OSD engine busy Timeout"); at != std::string::npos;
         at = out.find("OSD engine busy Timeout", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(chip->osdCommands(), 1u); // the paint; no character run after it
    // The next redraw tries again.
    chip->setBusyStuck(false);
    osd->beginRedraw();
    osd->gen_char(regs->fd());
    EXPECT_EQ(chip->osdCommands(), 3u);
}

} // namespace
