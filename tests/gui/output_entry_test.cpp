// The output set-up page's entry rules: splice choice, typed numbers, what
// Apply stores; the expected layouts worked out by hand from the rules.
#include "gui/setup/output_entry.h"

#include <gtest/gtest.h>

namespace {

using F = OutputEntry::Fields;

// Builds a Fields value from its arguments in this order: canvas size, splice code, OUT1 size,
// OUT2 size, then combo index. Every table row uses it for both the starting state and the
// expected state.
F fields(int w, int h, uint8_t splice, int o1w, int o1h, int o2w, int o2h, int combo)
{
    F f;
    f.width = w;
    f.height = h;
    f.splice = splice;
    f.out1Width = o1w;
    f.out1Height = o1h;
    f.out2Width = o2w;
    f.out2Height = o2h;
    f.comboIndex = combo;
    return f;
}

// Prints every field on one line, so a failed row shows the whole state at once instead of just
// the first field that differs. snprintf keeps the text inside the buffer.
std::string show(const F &f)
{
    char s[160];
    snprintf(s, sizeof s, "%dx%d splice %d combo %d OUT1 %dx%d OUT2 %dx%d", f.width, f.height, f.splice, f.comboIndex,
             f.out1Width, f.out1Height, f.out2Width, f.out2Height);
    return s;
}

// The rounding helpers that the layout rules below are built from.
TEST(OutputEntry, Helpers)
{
    EXPECT_EQ(OutputEntry::half(1920), 960);
    EXPECT_EQ(OutputEntry::half(1921), 962);  // (n + 3) / 2 for odd n
    // up8 rounds up to the next multiple of 8 and leaves a multiple alone: 962 goes to 968, and
    // 968 stays 968.
    EXPECT_EQ(OutputEntry::up8(962), 968);
    EXPECT_EQ(OutputEntry::up8(968), 968);
    // up32 works the same way with 32: 5000 becomes 5024 (157 × 32), and 8192 is already a
    // multiple.
    EXPECT_EQ(OutputEntry::up32(5000), 5024);
    EXPECT_EQ(OutputEntry::up32(8192), 8192);
    // Splice codes map to combo rows: 3 to row 0, 2 to row 1, and both 4 and 7 to row 2. So a code
    // outside 2 and 3 lands on the copy row.
    EXPECT_EQ(OutputEntry::comboOf(3), 0);
    EXPECT_EQ(OutputEntry::comboOf(2), 1);
    EXPECT_EQ(OutputEntry::comboOf(4), 2);
    EXPECT_EQ(OutputEntry::comboOf(7), 2);
}

// One row for choose: the starting fields, the combo row picked, whether choose accepts it, and
// the fields it must leave. A refused row expects its fields unchanged.
struct ChoiceCase {
    const char *what;
    F before;
    int index;
    bool taken;
    F after;
};

TEST(OutputEntry, SpliceChoice)
{
    // Horizontal on width 1921 gives OUT1 up8(half(1921)) = up8(962) = 968 and OUT2 the remaining
    // 953. Vertical on height 1081 puts 541 above and 540 below. Copy lowers a 10000 canvas to
    // 8188 in both outputs. Vertical is taken at width 8188 but refused at 10000.
    const ChoiceCase table[] = {
        {"horizontal, odd width", fields(1921, 1080, 4, 1921, 1080, 1921, 1080, 2), 0, true,
         fields(1921, 1080, 3, 968, 1080, 953, 1080, 0)},
        {"vertical, odd height", fields(1920, 1081, 4, 1920, 1081, 1920, 1081, 2), 1, true,
         fields(1920, 1081, 2, 1920, 541, 1920, 540, 1)},
        {"copy of a wide canvas lowers the width", fields(10000, 1080, 3, 5024, 1080, 4992, 1080, 0), 2, true,
         fields(8188, 1080, 4, 8188, 1080, 8188, 1080, 2)},
        {"vertical beyond one output is refused", fields(10000, 1080, 3, 5024, 1080, 4992, 1080, 0), 1, false,
         fields(10000, 1080, 3, 5024, 1080, 4992, 1080, 0)},
        {"vertical at exactly one output", fields(8188, 1000, 3, 4096, 1000, 4092, 1000, 0), 1, true,
         fields(8188, 1000, 2, 8188, 500, 8188, 500, 1)},
    };
    // Each row works on its own copy of the starting fields, so a refused choice can be checked
    // against the untouched before state.
    for (const ChoiceCase &t : table) {
        F f = t.before;
        EXPECT_EQ(OutputEntry::choose(f, t.index), t.taken) << t.what;
        EXPECT_EQ(show(f), show(t.after)) << t.what;
    }
}

// One row for enter: which field is typed, the number typed, whether it is accepted, and the
// fields that must result.
struct EntryCase {
    const char *what;
    F before;
    OutputEntry::Field field;
    int v;
    bool taken;
    F after;
};

TEST(OutputEntry, TypedNumbers)
{
    using E = OutputEntry;
    // Traced rows: OUT1 width 1000 on a 1920 horizontal canvas leaves OUT2 920. OUT1 width 1920 is
    // refused because OUT2 would be 0. Width 20000 is lowered to 16376 and copy turns horizontal
    // with 8192 each. Width 500 is raised to 640, halved to 320. Odd height 1081 splits as
    // half(1081) = 542 above and 539 below. Height 2000 on a 16000 copy lowers the width to 13000
    // with OUT1 up32(6500) = 6528.
    const EntryCase table[] = {
        {"OUT1 width, horizontal", fields(1920, 1080, 3, 960, 1080, 960, 1080, 0), E::Out1Width, 1000, true,
         fields(1920, 1080, 3, 1000, 1080, 920, 1080, 0)},
        {"OUT1 width, copy", fields(1920, 1080, 4, 1920, 1080, 1920, 1080, 2), E::Out1Width, 1000, true,
         fields(1920, 1080, 4, 1000, 1080, 1000, 1080, 2)},
        {"OUT1 width on a wide canvas rounds to 32", fields(10000, 1080, 3, 5024, 1080, 4992, 1080, 0), E::Out1Width,
         5000, true, fields(10000, 1080, 3, 5024, 1080, 5008, 1080, 0)},
        {"OUT1 width above one output on a wide canvas", fields(10000, 1080, 3, 5024, 1080, 4992, 1080, 0),
         E::Out1Width, 9000, true, fields(10000, 1080, 3, 8192, 1080, 1840, 1080, 0)},
        {"OUT1 width equal to the canvas leaves OUT2 empty: refused", fields(1920, 1080, 3, 960, 1080, 960, 1080, 0),
         E::Out1Width, 1920, false, fields(1920, 1080, 3, 960, 1080, 960, 1080, 0)},
        {"OUT1 width above the canvas: refused", fields(1920, 1080, 3, 960, 1080, 960, 1080, 0), E::Out1Width, 2000,
         false, fields(1920, 1080, 3, 960, 1080, 960, 1080, 0)},
        {"OUT1 width above one output on a small canvas: refused", fields(1920, 1080, 4, 1920, 1080, 1920, 1080, 2),
         E::Out1Width, 9000, false, fields(1920, 1080, 4, 1920, 1080, 1920, 1080, 2)},
        {"OUT1 width 0 in copy: refused", fields(1920, 1080, 4, 1920, 1080, 1920, 1080, 2), E::Out1Width, 0, false,
         fields(1920, 1080, 4, 1920, 1080, 1920, 1080, 2)},
        {"OUT1 height, vertical", fields(1920, 1080, 2, 1920, 540, 1920, 540, 1), E::Out1Height, 600, true,
         fields(1920, 1080, 2, 1920, 600, 1920, 480, 1)},
        {"OUT1 height, horizontal", fields(1920, 1080, 3, 960, 1080, 960, 1080, 0), E::Out1Height, 600, true,
         fields(1920, 1080, 3, 960, 600, 960, 600, 0)},
        {"OUT1 height above one output", fields(1920, 1080, 3, 960, 1080, 960, 1080, 0), E::Out1Height, 9000, true,
         fields(1920, 1080, 3, 960, 8188, 960, 8188, 0)},
        {"OUT1 height above the canvas, vertical: refused", fields(1920, 1080, 2, 1920, 540, 1920, 540, 1),
         E::Out1Height, 1080, false, fields(1920, 1080, 2, 1920, 540, 1920, 540, 1)},
        {"canvas width beyond the largest side", fields(1920, 1080, 4, 1920, 1080, 1920, 1080, 2), E::Width, 20000,
         true, fields(16376, 1080, 3, 8192, 1080, 8192, 1080, 2)},
        {"canvas width at the largest side lowers the height", fields(1920, 2000, 3, 960, 2000, 960, 2000, 0),
         E::Width, 16376, true, fields(16376, 1587, 3, 8192, 1587, 8192, 1587, 0)},
        {"wide canvas in copy turns horizontal", fields(1920, 1080, 4, 1920, 1080, 1920, 1080, 2), E::Width, 10000,
         true, fields(10000, 1080, 3, 5024, 1080, 4992, 1080, 0)},
        {"canvas width below the smallest side", fields(1920, 1080, 3, 960, 1080, 960, 1080, 0), E::Width, 500, true,
         fields(640, 1080, 3, 320, 1080, 320, 1080, 0)},
        {"canvas width, vertical: larger half above", fields(1920, 1081, 2, 1920, 541, 1920, 540, 1), E::Width, 1280,
         true, fields(1280, 1081, 2, 1280, 541, 1280, 540, 1)},
        {"canvas height beyond the largest side lowers the width", fields(1920, 1080, 4, 1920, 1080, 1920, 1080, 2),
         E::Height, 20000, true, fields(1587, 16376, 4, 1587, 16376, 1587, 16376, 2)},
        {"canvas height below the smallest side, vertical", fields(1920, 1080, 2, 1920, 540, 1920, 540, 1), E::Height,
         601, true, fields(1920, 640, 2, 1920, 320, 1920, 320, 1)},
        {"canvas height, odd, vertical", fields(1920, 1080, 2, 1920, 540, 1920, 540, 1), E::Height, 1081, true,
         fields(1920, 1081, 2, 1920, 542, 1920, 539, 1)},
        {"canvas height over the area on a wide copy turns horizontal", fields(16000, 1000, 4, 0, 0, 0, 0, 2),
         E::Height, 2000, true, fields(13000, 2000, 3, 6528, 2000, 6496, 2000, 2)},
    };
    // enter returns whether it took the value. A refused row must leave every field as it was,
    // which the show comparison checks in full.
    for (const EntryCase &t : table) {
        F f = t.before;
        EXPECT_EQ(OutputEntry::enter(f, t.field, t.v), t.taken) << t.what;
        EXPECT_EQ(show(f), show(t.after)) << t.what;
    }
}

// One row for store: the fields to apply, and the six words it must write in the order given
// beside out.
struct StoreCase {
    const char *what;
    F f;
    uint16_t out[6];  // OUT1 w, h; OUT2 x, y, w, h
};

TEST(OutputEntry, ApplyStoresByTheSplice)
{
    // Horizontal places OUT2 to the right at x = OUT1 width (968, 0). Vertical places it below at
    // y = OUT1 height (0, 541). Copy writes the whole canvas to both outputs at the origin,
    // whatever OUT1 and OUT2 sizes the fields hold.
    const StoreCase table[] = {
        {"horizontal", fields(1921, 1080, 3, 968, 1080, 953, 1080, 0), {968, 1080, 968, 0, 953, 1080}},
        {"vertical", fields(1920, 1081, 2, 1920, 541, 1920, 540, 1), {1920, 541, 0, 541, 1920, 540}},
        {"copy", fields(1920, 1080, 4, 1000, 500, 1000, 500, 2), {1920, 1080, 0, 0, 1920, 1080}},
    };
    for (const StoreCase &t : table) {
        RAM_PARA_BLOCK b{};
        // A marker in a word store is not expected to touch. The last check proves it survives the
        // call.
        b.setU16(RamPara::OUT1_X, 0x1111);
        OutputEntry::store(t.f, b);
        EXPECT_EQ(b.u16(RamPara::LED_WIDTH), t.f.width) << t.what;
        EXPECT_EQ(b.u16(RamPara::LED_HEIGHT), t.f.height) << t.what;
        EXPECT_EQ(b.u16(RamPara::SPLICE_MODE), t.f.splice) << t.what;
        // The offsets are listed in the same order as out, so index i pairs an offset with its
        // expected word.
        const size_t at[6] = {RamPara::OUT1_W, RamPara::OUT1_H, RamPara::OUT2_X,
                              RamPara::OUT2_Y, RamPara::OUT2_W, RamPara::OUT2_H};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(b.u16(at[i]), t.out[i]) << t.what << " " << i;
        EXPECT_EQ(b.u16(RamPara::OUT1_X), 0x1111) << "not Apply's";
    }
}

// The test shows a change in any one of canvas width, canvas height or splice mode makes
// canvasChanged true. An OUT1 width change alone does not.
TEST(OutputEntry, CanvasChangeAndWindowReset)
{
    RAM_PARA_BLOCK live{}, shadow{};
    EXPECT_FALSE(OutputEntry::canvasChanged(live, shadow));
    for (size_t off : {RamPara::LED_WIDTH, RamPara::LED_HEIGHT, RamPara::SPLICE_MODE}) {
        RAM_PARA_BLOCK l = live;
        l.setU16(off, 3);
        EXPECT_TRUE(OutputEntry::canvasChanged(l, shadow)) << off;
    }
    live.setU16(RamPara::OUT1_W, 500);
    EXPECT_FALSE(OutputEntry::canvasChanged(live, shadow));

    // Windows 0 to 6 all start on, so the reset's effect on each one shows.
    for (int w = 0; w < 7; ++w)
        live.setU16(RamPara::window(w) + RamPara::WIN_ON, 1);
    live.setU16(RamPara::window(0) + RamPara::WIN_X, 10);
    live.setU16(RamPara::window(0) + RamPara::WIN_Y, 20);
    // The reset fits window 0 to the whole 1921 x 1080 canvas at the origin and keeps it on. It
    // turns windows 1 to 5 off and leaves window 6 on.
    OutputEntry::resetWindows(live, 1921, 1080);
    EXPECT_EQ(live.u16(RamPara::window(0) + RamPara::WIN_X), 0);
    EXPECT_EQ(live.u16(RamPara::window(0) + RamPara::WIN_Y), 0);
    EXPECT_EQ(live.u16(RamPara::window(0) + RamPara::WIN_W), 1921);
    EXPECT_EQ(live.u16(RamPara::window(0) + RamPara::WIN_H), 1080);
    EXPECT_EQ(live.u16(RamPara::window(0) + RamPara::WIN_ON), 1);
    for (int w = 1; w <= 5; ++w)
        EXPECT_EQ(live.u16(RamPara::window(w) + RamPara::WIN_ON), 0) << w;
    EXPECT_EQ(live.u16(RamPara::window(6) + RamPara::WIN_ON), 1);
}

}  // namespace
