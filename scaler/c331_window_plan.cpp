// Window plan: the window parameters and their defaults, the intake of the
// parameter block's six window records into the window set, the window
// presets, the cut of every window into the output channels it crosses
// (a free channel is borrowed where two windows share a position), and the
// geometry rules of the windows' active areas, scaling and stitching.
#include "scaler/c331_window_plan.h"
#include "platform/line_log.h"

#include "core/ram_para_defaults.h"
#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Default window parameter set, 160 words.
const int32_t parameters_txt[160] = {
    // 0-11 PM_WIN_SHAPE
    2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 12-17 PM_INPUT
    4, 5, 1, 2, 3, 0,
    // 18-41 PM_WIN_OFFSET
    100, 100, 100, 100, 0, 0, 0, 0, 0, 0, 540, 0, 0, 0, 1080, 0, 0, 0, 1080, 0, 0, 0, 540, 0,
    // 42-65 PM_INPUT_OFFSET
    100, 100, 200, 200, 0, 0, 0, 0, 400, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 66-71 PM_INPUT_OFFSET_EN
    1, 0, 0, 0, 0, 0,
    // 72-79 PM_WIN_NUM
    0, 0, 1, 1, 2, 3, 4, 5,
    // 80-87 PM_AREA_NUM
    0, 1, 0, 1, 0, 0, 0, 0,
    // 88-95 PM_OVERLAY
    0, 0, 0, 0, 1, 2, 3, 4,
    // 96-101 PM_OVERLAY_PRI
    1, 0, 2, 3, 4, 5,
    // 102-107 horizontal mirror, 108-113 vertical mirror
    0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0,
    // 114-119 PM_WIN_FADE_EN
    0, 1, 1, 1, 0, 1,
    // 120-125 PM_WIN_FADE_IN, 126-131 PM_WIN_FADE_OUT
    60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60,
    // 132-137 PM_WIN_DBD_MODE
    0, 0, 1, 0, 1, 1,
    // 138-143
    0, 0, 0, 0, 0, 0,
    // 144-159 output side
    0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
};

} // namespace

namespace {
// Returns 0 (disabled) when the window's dot-by-dot flag is clear. Otherwise it maps the mode 0-9
// as dbdCodeOf does, and any mode of 10 or more gives 1.
int dbdCode(uint16_t flags, uint16_t mode)
{
    if (!(flags & RamPara::FLAG_DOT_BY_DOT))
        return 0;
    static const int codes[10] = {1, 20, 21, 22, 23, 30, 40, 41, 50, 51};
    if (mode < 10)
        return codes[mode];
    C331_DBG("\t !!!!!!!!DBD_MODE OOR!!!!!!!");
    return 1;
}

// What a window's source word shows.
struct WinSource {
    // An input of 6 or 7 can come straight from the low 3 bits of the source word. Later checks
    // reject both, as they reject 0xFF.
    int input; // above 5: no input
    // 1 when the source word names a crop record, and PM_INPUT_OFFSET_EN of the window's place is
    // then set from it.
    int cropEn;
    uint8_t crop;
};

// Bit 15 names crop record (low byte) and its input byte; otherwise the low
// byte is the input byte. The input is the low 3 bits of that byte.
WinSource sourceOf(const RAM_PARA_BLOCK &b, uint16_t src)
{
    // Without the crop bit the low 3 bits are the input. For example, 0x0003 gives input 3 and no
    // crop.
    if (!(src & RamPara::SOURCE_CROP_BIT))
        return WinSource{src & 7, 0, 0};
    const uint8_t crop = static_cast<uint8_t>(src & 0xFF);
    // A crop index past the table names no record: no input.
    const int input = crop < RamPara::CROP_COUNT ? (b.u16(RamPara::cropRecord(crop) + RamPara::CROP_ID) & 7) : 0xFF;
    return WinSource{input, 1, crop};
}

// The live block, or a fresh block's defaults when there is none.
const RAM_PARA_BLOCK &paraBlock()
{
    if (const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config)
        return model->ram_para;
    // The default block is built once, on first use when no live block exists, and is shared by
    // every later call.
    static const RAM_PARA_BLOCK fresh = [] {
        RAM_PARA_BLOCK b{};
        ram_para_apply_defaults(b);
        return b;
    }();
    return fresh;
}
} // namespace

namespace {

struct Cell {
    // Column and row of a panel position, counted in output channels, so multiplying by the
    // channel size gives pixels.
    int col, row;
};

// Panel positions of an arrangement in position order, in channel units.
struct Layout {
    int count;
    Cell cells[8];
    int cols, rows;
    // When one of these is false, zuvApi_MultiWinChAlloc treats that axis as matching any
    // coordinate. This is set for the 2x1 and 1x2 layouts.
    bool testX, testY;
};

// Positions are numbered row by row. In the 4x2 grid, for example, position 5 is column 1 of row
// 1.
Layout layoutFor(uint32_t arrang)
{
    Layout l{};
    l.testX = l.testY = true;
    auto grid = [&](int cols, int rows) {
        l.cols = cols;
        l.rows = rows;
        l.count = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                l.cells[l.count++] = Cell{c, r};
    };
    // The three four-channel variants are picked by offset from the first arrangement of each
    // group: 0 gives 4x1, 1 gives 1x4 and 2 gives 2x2.
    auto fourChannel = [&](int index) {
        if (index == 1)
            grid(1, 4);
        else if (index == 2)
            grid(2, 2);
        else
            grid(4, 1);
    };
    switch (arrang) {
    case 0: grid(8, 1); break;
    case 1: grid(4, 2); break;
    case 2: case 3: case 4: fourChannel(static_cast<int>(arrang) - 2); break;
    case 5: grid(2, 1); l.testY = false; break;
    case 6: grid(4, 1); break;
    case 7: grid(2, 2); break;
    case 8: grid(1, 2); l.testX = false; break;
    case 9: case 10: case 11: fourChannel(static_cast<int>(arrang) - 9); break;
    case 12: case 13: case 14: fourChannel(static_cast<int>(arrang) - 12); break;
    case 16: case 17: case 18: fourChannel(static_cast<int>(arrang) - 16); break;
    // Arrangement 15 and any value above 18 have no case. They are logged and laid out as 4x1.
    default:
        platform::LineLog::print("[zuvApi_MultiWinChAlloc] arrangement %u has no layout, taken as 4x1\n", arrang);
        fourChannel(0);
        break;
    }
    return l;
}

void red(const char *text)
{
    // The line is wrapped in the standard terminal escape sequences for bold red and then reset.
    platform::LineLog::print("\033[1;31m%s\033[0m\n", text);
}

} // namespace

namespace {
// One direction of the active areas: start and size per piece, and flags.
using Field = int32_t _ImageWindowDef2_St::*;
// Splits a window span [st, st+size) over count pieces of length unit, writing each piece's start
// and width relative to that piece. For example, st 100, size 2000 and unit 1920 give piece 0 a
// start of 100 and a width of 1820, and piece 1 a start of 0 and a width of 180.
void activeSpan(int st, int size, int unit, int count, _ImageWindowDef2_St *o, Field fSt, Field fW, Field fFirst,
                Field fLast)
{
    const int e = st + size;
    int firstIdx = -1, lastIdx = -1;
    for (int i = 0; i < count; ++i) {
        const int s = st - i * unit;
        int hst, hw;
        // A piece that ends before the window starts gets start 0 and width 0.
        if (s >= unit) {
            hst = hw = 0;
        } else if (s >= 0) {
            hst = s;
            hw = e > i * unit + unit - 1 ? unit - s : size;
        } else {
            hst = 0;
            // For a piece after the one holding the start, the width is either the whole piece or
            // what is left of the span. It is never negative.
            hw = e > i * unit + unit - 1 ? unit : e - i * unit;
            if (hw < 0)
                hw = 0;
        }
        o[i].*fSt = hst;
        o[i].*fW = hw;
        if (hw) {
            if (firstIdx < 0)
                firstIdx = i;
            lastIdx = i;
        }
    }
    // first and last mark the first and last pieces with a nonzero width. With no such piece every
    // flag is 0.
    for (int i = 0; i < count; ++i) {
        o[i].*fFirst = i == firstIdx ? 1 : 0;
        o[i].*fLast = i == lastIdx ? 1 : 0;
    }
}
} // namespace

// The preset table is filled at construction, so each preset entry points into preset_rects before
// any window set is read.
c331_window_plan::c331_window_plan(const c331_panel_setup &panel) : panel_(panel) { fillPresetTable(); }

// --- window parameters -------------------------------------------------------------

void c331_window_plan::define_param()
{
    // -1 marks an unset input, dot-by-dot code or channel slot. 99 marks a window without a layer.
    for (int w = 0; w < 6; ++w) {
        PM_WIN_INDEX[w] = w;
        PM_INPUT[w] = -1;
        PM_WIN_DBD_MODE[w] = -1;
        for (int i = 0; i < 8; ++i)
            PM_WIN_OCH8[w][i] = -1;
        for (int i = 0; i < 4; ++i)
            PM_WIN_OCH4[w][i] = -1;
        PM_WIN_LAYER[w] = 99;
        for (int i = 0; i < 5; ++i)
            PM_WIN_ORDER[w][i] = i;
        win_chg[w] = 0;
    }
    for (int c = 0; c < 8; ++c) {
        PM_OCH_ENTRY[c] = -1;
        PM_OCH_INDEX[c] = c;
        PM_OCH_FLAG[c] = 1;
    }
    for (int &v : PM_GLOBAL2)
        v = -1;
    for (int &v : PM_GLOBAL4)
        v = -1;
    // Noise-reduction defaults of the four input channels.
    for (int i = 0; i < 4; ++i) {
        PM_HNR[i] = 0;
        PM_VNR[i] = 1;
        PM_BNR[i] = 2;
        PM_MNR[i] = 3;
        PM_TNR[i] = 1;
    }
    // The window count limit and its enable are fixed defaults and are not read from the block.
    PM_WINCNT_LIMIT = 32;
    PM_WINCNT_LIMIT_EN = 1;
    vbo_rearm_count[0] = vbo_rearm_count[1] = 0;
    global_chg = 0;
}

void c331_window_plan::load_param()
{
    C331_DBG("[load_param]");
    const int32_t *t = parameters_txt;
    // The fourth argument of each call matches the table's words per window (2 for shapes, 4 for
    // offsets). It is 0 for the eight-channel and output tables.
    takeDefaults(&PM_WIN_SHAPE[0][0], t + 0, 12, 2, win_chg, &global_chg);
    takeDefaults(PM_INPUT, t + 12, 6, 1, win_chg, &global_chg);
    takeDefaults(&PM_WIN_OFFSET[0][0], t + 18, 24, 4, win_chg, &global_chg);
    takeDefaults(&PM_INPUT_OFFSET[0][0], t + 42, 24, 4, win_chg, &global_chg);
    takeDefaults(PM_INPUT_OFFSET_EN, t + 66, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_NUM, t + 72, 8, 0, win_chg, &global_chg);
    takeDefaults(PM_AREA_NUM, t + 80, 8, 0, win_chg, &global_chg);
    takeDefaults(PM_OVERLAY, t + 88, 8, 0, win_chg, &global_chg);
    takeDefaults(PM_OVERLAY_PRI, t + 96, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_HMIRROR, t + 102, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_VMIRROR, t + 108, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_FADE_EN, t + 114, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_FADE_IN, t + 120, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_FADE_OUT, t + 126, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_DBD_MODE, t + 132, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_WORDS, t + 138, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_OUT_WORDS, t + 144, 16, 0, win_chg, &global_chg);
    for (int w = 0; w < 6; ++w) {
        // Every window is made its own stitching leader. With this table, check_stitching_win
        // finds no partner and returns 0 for every window.
        PM_WIN_STITCHING[w] = w;
        if (win_chg[w])
            global_chg = 1;
        C331_DBG("load_param  WIN[%d]  win=%d  dbd=%d  input=%d  pri=%d\n", w, PM_WIN_INDEX[w], PM_WIN_DBD_MODE[w],
                 PM_INPUT[w], PM_OVERLAY_PRI[w]);
    }
}

// --- window set ----------------------------------------------------------------------

int c331_window_plan::winPlace(int w) const { return (w >= 0 && w < 6) ? win_place[w] : -1; }

void c331_window_plan::zuvApi_initEnvC331()
{
    // Without a parameter block the engine falls back to the single default window.
    if (!ZuvRamPara::p_zuvrampara_config) {
        zuvApi_initEnvC331Default();
        return;
    }
    const RAM_PARA_BLOCK &b = paraBlock();
    int enabled = 0;
    for (int w = 0; w < 6; ++w) {
        const size_t rec = RamPara::window(w);
        if (debugOn()) {
            C331_DBG("\t win:%d addr:%4x\t", w, static_cast<unsigned>(rec));
            for (size_t f = 0; f < RamPara::WINDOW_SIZE; f += 2)
                C331_DBG("%04x ", b.u16(rec + f));
        }
        if (b.u16(rec + RamPara::WIN_ON) != 0)
            ++enabled;
    }
    C331_DBG("\t wincnt:%d\r\n", enabled);
    // A block with no enabled window also falls back to the default window set.
    if (enabled == 0) {
        zuvApi_initEnvC331Default();
        return;
    }
    // The canvas is the channel size times the channel grid. Window rectangles, after the panel
    // offsets are added, must fit within it.
    const int canvasW = panel_.pnl.och.width * panel_.pnl.och_HCnt;
    const int canvasH = panel_.pnl.och.height * panel_.pnl.och_VCnt;
    const bool none = panel_.pnl.splice == SPLICE_NONE, cp12 = panel_.pnl.splice == SPLICE_CP12;
    const char *tag = none ? "SPLICE_NONE " : (cp12 ? "SPLICE_CP1TO2 " : "");

    // The windows are built in locals, so a rejected window leaves gWininfo, win_place and wincnt
    // exactly as they were.
    ST_WIN_INFO info[6];
    std::memset(info, 0, sizeof info);
    int place[6] = {-1, -1, -1, -1, -1, -1};
    int k = 0;
    for (int w = 0; w < 6; ++w) {
        const size_t rec = RamPara::window(w);
        const uint16_t on = b.u16(rec + RamPara::WIN_ON);
        if (on == 0)
            continue;
        ST_WIN_INFO &wi = info[k];
        int layer = b.u16(RamPara::priority(w));
        // An out-of-range priority folds modulo 6. For example, 7 becomes layer 1.
        if (layer > 5) {
            C331_DBG(" WIN%d PRIORITY:%x OOR,reset to %d\n", w, layer, layer % 6);
            layer %= 6;
        }
        const int x = b.i16(rec + RamPara::WIN_X) + panel_.pnl.xoffs;
        const int y = b.i16(rec + RamPara::WIN_Y) + panel_.pnl.yoffs;
        const int ww = b.i16(rec + RamPara::WIN_W);
        const int hh = b.i16(rec + RamPara::WIN_H);
        const WinSource source = sourceOf(b, b.u16(rec + RamPara::WIN_SOURCE));
        const int input = source.input;
        const uint16_t flags = b.u16(rec + RamPara::WIN_FLAGS);
        wi.x = static_cast<int16_t>(x);
        wi.y = static_cast<int16_t>(y);
        wi.w = static_cast<int16_t>(ww);
        wi.h = static_cast<int16_t>(hh);
        // Only the low byte of the on word is kept. An on word whose low byte is zero still counts
        // as enabled above.
        wi.on = static_cast<uint8_t>(on & 0xFF);
        wi.rotate = static_cast<uint8_t>(b.u16(rec + RamPara::WIN_MIRROR) & 0xFF);
        wi.flags = static_cast<uint8_t>(flags & 3);
        wi.input = static_cast<uint8_t>(input);
        wi.crop = source.crop;
        wi.layer = static_cast<uint8_t>(layer);
        win_rects[k] = ST_RECT{x, y, ww, hh};
        PM_INPUT_OFFSET_EN[k] = source.cropEn;
        PM_WIN_FADE_EN[k] = (flags >> 2) & 1;
        PM_WIN_DBD_MODE[k] = dbdCode(flags, b.u16(rec + RamPara::WIN_DBD_MODE));
        g_chg_dbd[k] = 1;
        PM_WIN_FADE_IN[k] = b.u16(RamPara::fade(w));
        PM_WIN_FADE_OUT[k] = b.u16(RamPara::fade(w) + 2);
        place[w] = k;

        // Only the first failed check is reported. The win0 test rejects when the low byte of the
        // first enabled window's on word is zero.
        const char *why = nullptr;
        if (x < 0 || y < 0 || ww < 0 || hh < 0 || x + ww > canvasW)
            why = "x/w";
        else if (y + hh > canvasH)
            why = "y/h";
        else if (input > 5)
            why = "input";
        else if (info[0].on == 0)
            why = "win0 disable";
        else if (wi.rotate > 3)
            why = "rotate";
        if (why) {
            if (input > 5)
                C331_DBG("\t !!!!!!!!PARA INPUT OOR!!!!!!!");
            C331_DBG("\t OOR for %swin:%d x:%d w:%d y:%d h:%d (%s), pnl->w:%d pnl->h:%d\r\n", tag, w, x, ww, y, hh,
                     why, canvasW, canvasH);
            C331_DBG("\t OOR for win RECT\t");
            // One bad window discards the whole set, and the engine runs with the default window
            // instead.
            zuvApi_initEnvC331Default();
            return;
        }
        ++k;
    }
    // All windows passed: take them.
    std::memcpy(gWininfo, info, sizeof gWininfo);
    for (int w = 0; w < 6; ++w)
        win_place[w] = place[w];
    wincnt = k;
    gMwin.wincnt = k;
    // gMwin shares win_rects, which holds the accepted rectangles with the panel offsets already
    // added.
    gMwin.pwin = win_rects;
    // Unique layers.
    unsigned used = 0;
    // A repeated layer moves to the lowest free one. For example, layers 2, 2, 0 become 2, 0, 1.
    // With at most six windows and six layers a free layer always exists.
    for (int i = 0; i < k; ++i) {
        const unsigned bit = 1u << gWininfo[i].layer;
        if (!(used & bit)) {
            used |= bit;
            continue;
        }
        for (int l = 0; l < 6; ++l) {
            if (!(used & (1u << l))) {
                C331_DBG("\t\t win%d layer:%d already assigned, reset it to :%d\n", i, gWininfo[i].layer, l);
                gWininfo[i].layer = static_cast<uint8_t>(l);
                used |= 1u << l;
                break;
            }
        }
    }
    // Mirror attributes, kept at the window's place among the enabled ones.
    for (int i = 0; i < 6; ++i) {
        // All six mirror slots are cleared, so places beyond wincnt never keep an old mirror.
        PM_WIN_HMIRROR[i] = 0;
        PM_WIN_VMIRROR[i] = 0;
    }
    for (int w = 0; w < 6; ++w) {
        const int p = place[w];
        if (p < 0)
            continue;
        // A rotate above 3 was rejected earlier, so the mask only keeps the stored value within
        // two bits.
        gWininfo[p].rotate &= 3;
        PM_WIN_HMIRROR[p] = gWininfo[p].rotate & 1;
        PM_WIN_VMIRROR[p] = (gWininfo[p].rotate >> 1) & 1;
    }
}

void c331_window_plan::zuvApi_initEnvC331Default()
{
    // This resets the presets so that preset 0 is one rectangle over the whole panel, which
    // zuvApi_MultiWinGet then copies into default_rects.
    zuvApi_MultiWinInit();
    std::memset(gWininfo, 0, sizeof gWininfo);
    gMwin.pwin = default_rects;
    zuvApi_MultiWinGet(&gMwin);
    // wincnt is preset 0's count. Since zuvApi_MultiWinInit always sets that count to 1, this is
    // 1.
    wincnt = gMwin.wincnt;
    // The default window stands for window 0 of the block: it shows window
    // 0's source and takes the changes of window 0's record.
    for (int w = 0; w < 6; ++w)
        win_place[w] = -1;
    if (wincnt > 0)
        win_place[0] = 0;
    const RAM_PARA_BLOCK &b = paraBlock();
    const WinSource source = sourceOf(b, b.u16(RamPara::window(0) + RamPara::WIN_SOURCE));
    for (int k = 0; k < wincnt; ++k) {
        ST_RECT &r = default_rects[k];
        // The offsets are added to default_rects in place. This is correct only because
        // zuvApi_MultiWinGet has just copied fresh rectangles into it.
        r.x += panel_.pnl.xoffs;
        r.y += panel_.pnl.yoffs;
        ST_WIN_INFO &wi = gWininfo[k];
        wi.x = static_cast<int16_t>(r.x);
        wi.y = static_cast<int16_t>(r.y);
        wi.w = static_cast<int16_t>(r.w);
        wi.h = static_cast<int16_t>(r.h);
        wi.rotate = 0;
        wi.on = 1;
        wi.input = static_cast<uint8_t>(source.input);
        wi.crop = source.crop;
        // Each default window takes its place as its layer, with no mirror and dot-by-dot
        // disabled.
        wi.layer = static_cast<uint8_t>(k);
        PM_INPUT_OFFSET_EN[k] = source.cropEn;
        PM_WIN_DBD_MODE[k] = 0;
        PM_WIN_HMIRROR[k] = PM_WIN_VMIRROR[k] = 0;
        g_chg_dbd[k] = 1;
    }
}

void c331_window_plan::fillPresetTable()
{
    // Window counts of presets 0-9. Entry 10 has count 0 and no rectangles, ending the table.
    static const int32_t counts[10] = {1, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    for (int i = 0; i < 10; ++i) {
        multi_win_presets[i].count = counts[i];
        multi_win_presets[i].rects = preset_rects[i];
    }
    multi_win_presets[10].count = 0;
    multi_win_presets[10].rects = nullptr;
}

void c331_window_plan::zuvApi_MultiWinInit()
{
    fillPresetTable();
    // Preset 1, the engine's default window set: one window over the LED screen.
    // The other presets are not read by this engine and stay empty.
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 6; ++k)
            preset_rects[i][k] = ST_RECT{0, 0, 0, 0};
    // Only preset 0 gets a rectangle, spanning the panel's width and height from 0,0.
    preset_rects[0][0] = ST_RECT{0, 0, panel_.pnl.width, panel_.pnl.height};
}

void c331_window_plan::zuvApi_MultiWinGet(ST_MWIN *out)
{
    if (!out)
        return;
    const Preset &p = multi_win_presets[0];
    // The count is set even when out->pwin is null. The rectangles are copied only when both
    // pointers exist.
    out->wincnt = p.count;
    if (out->pwin && p.rects)
        std::memcpy(out->pwin, p.rects, sizeof(ST_RECT) * static_cast<size_t>(p.count));
    zuvApi_PreviewCh();
}

void c331_window_plan::zuvApi_PreviewCh() {}

// --- output channel allocation -------------------------------------------------------

void c331_window_plan::zuvApi_MultiWinChAlloc(char init)
{
    C331_DBG("[zuvApi_MultiWinChAlloc] init:%d wincnt:%d\n", init, wincnt);
    // Every entry is reset, and 0xFF marks no channel. A window that gets no pieces keeps totalh
    // and totalv at 0, so later loops skip it.
    for (ST_WIN_INFO &wi : gWininfo) {
        std::memset(wi.ochLst, 0xFF, sizeof wi.ochLst);
        std::memset(wi.ochPosLst, 0xFF, sizeof wi.ochPosLst);
        wi.totalh = wi.totalv = 0;
    }
    const Layout l = layoutFor(panel_.pnl.arrang);
    // Positions beyond the panel's channel count are ignored.
    const int positions = std::min<int>(l.count, panel_.pnl.och_HCnt * panel_.pnl.och_VCnt);
    const int cw = panel_.pnl.och.width, ch = panel_.pnl.och.height;
    for (int i = 0; i < wincnt && i < 6; ++i) {
        ST_WIN_INFO &wi = gWininfo[i];
        const int x1 = wi.x, y1 = wi.y, x2 = wi.x + wi.w, y2 = wi.y + wi.h;
        int start = -1, end = -1;
        // start is the last position that holds the top-left corner, counting the right and lower
        // edges as outside. end is the first position that holds the bottom-right corner, counting
        // edges as inside. For example, with 4x1 channels of width 1920, x 1000 and w 2000 give
        // start 0 and end 1.
        for (int p = 0; p < positions; ++p) {
            const int px = l.cells[p].col * cw, py = l.cells[p].row * ch;
            const bool inX1 = !l.testX || (px <= x1 && x1 < px + cw);
            const bool inY1 = !l.testY || (py <= y1 && y1 < py + ch);
            if (inX1 && inY1)
                start = p;
            const bool inX2 = !l.testX || (px <= x2 && x2 <= px + cw);
            const bool inY2 = !l.testY || (py <= y2 && y2 <= py + ch);
            if (inX2 && inY2) {
                end = p;
                break;
            }
        }
        if (start < 0 || end < 0 || start > end)
            continue; // no pieces
        // Pieces: the grid rectangle from the start cell to the end cell, row by row.
        const Cell s = l.cells[start], e = l.cells[end];
        const int c0 = std::min(s.col, e.col), c1 = std::max(s.col, e.col);
        const int r0 = std::min(s.row, e.row), r1 = std::max(s.row, e.row);
        // The piece width is capped at the grid's columns, and the piece height counts the rows
        // actually filled.
        const int th = std::min(c1 - c0 + 1, l.cols);
        const int tv = r1 - r0 + 1;
        char line[64];
        // More than eight pieces aborts the whole allocation. This window and every later one are
        // left with no pieces.
        if (th > 8 || tv > 8 || th * tv > 8) {
            snprintf(line, sizeof line, "totalh(%d)*totalv(%d)=%d > 8", th, tv, th * tv);
            red(line);
            snprintf(line, sizeof line, "win%d alloc och FAIL", i);
            red(line);
            return;
        }
        int k = 0;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c < c0 + th; ++c)
                for (int p = 0; p < positions; ++p)
                    if (l.cells[p].col == c && l.cells[p].row == r) {
                        // At this stage the channel equals the position, and the position list
                        // keeps it even after zuvApi_MultiWinChOverlay moves the channel.
                        wi.ochLst[k] = wi.ochPosLst[k] = static_cast<uint8_t>(p);
                        ++k;
                    }
        wi.totalh = static_cast<uint8_t>(th);
        wi.totalv = static_cast<uint8_t>(k / (th > 0 ? th : 1));
    }
}

void c331_window_plan::zuvApi_MultiWinChOverlay()
{
    for (int c = 0; c < 8; ++c)
        PM_OVERLAY[c] = static_cast<uint32_t>(c + 1);
    if (wincnt <= 0)
        return;
    // 255 marks a channel that no piece uses. Only channels named by some window's piece are
    // marked as used.
    for (int c = 0; c < 8; ++c)
        och_in_use[c] = och_borrowed[c] = 255;
    for (int i = 0; i < wincnt; ++i) {
        const ST_WIN_INFO &wi = gWininfo[i];
        for (int k = 0; k < wi.totalh * wi.totalv && k < 8; ++k)
            if (wi.ochLst[k] < 8)
                och_in_use[wi.ochLst[k]] = wi.ochLst[k];
    }
    // Window pairs (i, j) in order; within a pair every piece of window i,
    // then every piece of window j that sits on its channel.
    for (int i = 0; i < wincnt && wincnt > 1; ++i) {
        const ST_WIN_INFO &a = gWininfo[i];
        for (int j = i + 1; j < wincnt; ++j) {
            ST_WIN_INFO &b = gWininfo[j];
            // When a later window has a piece on a channel already used by an earlier window, that
            // piece moves to a free channel. Its position is kept in ochPosLst.
            for (int ka = 0; ka < a.totalh * a.totalv && ka < 8; ++ka)
                for (int kb = 0; kb < b.totalh * b.totalv && kb < 8; ++kb)
                    if (b.ochLst[kb] == a.ochLst[ka])
                        borrowChannel(b.ochLst[kb]);
        }
    }
    bool marked[8] = {};
    // At a position covered by two or more windows, each covering window's channel is set to show
    // that position (p+1). A borrowed channel therefore shows the position it stands in for.
    // marked keeps the first assignment of a channel.
    for (int p = 0; p < 8; ++p) {
        int covering = 0;
        for (int i = 0; i < wincnt; ++i) {
            const ST_WIN_INFO &wi = gWininfo[i];
            for (int k = 0; k < wi.totalh * wi.totalv && k < 8; ++k)
                if (wi.ochPosLst[k] == p) {
                    ++covering;
                    break;
                }
        }
        if (covering < 2)
            continue;
        for (int i = 0; i < wincnt; ++i) {
            const ST_WIN_INFO &wi = gWininfo[i];
            for (int k = 0; k < wi.totalh * wi.totalv && k < 8; ++k) {
                if (wi.ochPosLst[k] != p)
                    continue;
                const int c = wi.ochLst[k];
                if (c < 8 && !marked[c]) {
                    marked[c] = true;
                    PM_OVERLAY[c] = static_cast<uint32_t>(p + 1);
                }
                break;
            }
        }
    }
    // Tells the later apply step that the overlay table has changed.
    overlay_pending = 1;
}

void c331_window_plan::borrowChannel(uint8_t &och)
{
    // Takes the lowest free channel. When none is free, och is left unchanged and the two pieces
    // keep sharing it.
    for (int c = 0; c < 8; ++c) {
        if (och_in_use[c] != 255)
            continue;
        och_in_use[c] = c;
        och_borrowed[c] = 1;
        och = static_cast<uint8_t>(c);
        return;
    }
    C331_DBG("not found idle CH, !!!!!why!!!!!\n");
}

// Copies the valid channels of place k in piece order and returns how many there are. An invalid
// place gives 0.
int c331_window_plan::windowChannels(int k, uint8_t out[8]) const
{
    if (k < 0 || k >= wincnt || k >= 6)
        return 0;
    const ST_WIN_INFO &wi = gWininfo[k];
    int n = 0;
    for (int i = 0; i < wi.totalh * wi.totalv && i < 8; ++i)
        if (wi.ochLst[i] < 8)
            out[n++] = wi.ochLst[i];
    return n;
}

void c331_window_plan::get_och(int w, int *och) const
{
    // och[k] is the channel that shows piece k of window w, or -1. If several channels match, the
    // highest one wins.
    for (int k = 0; k < 8; ++k) {
        och[k] = -1;
        for (int c = 0; c < 8; ++c)
            if (PM_WIN_NUM[c] == w && PM_AREA_NUM[c] == k)
                och[k] = c;
    }
}

// Margins of the window inside its piece grid: 0 left, 1 right, 2 top, 3 bottom. For example, PW
// 1920, x 1000, w 2000 and totalh 2 give a left margin of 1000 and a right margin of 3840 - 3000 =
// 840.
int c331_window_plan::zuvApi_OchGetWinOffset1(const ST_WIN_INFO &win, int i)
{
    const int PW = panel_.pnl.och.width, PH = panel_.pnl.och.height;
    static const char *errs[4] = {"\t !!!!!!!! po->width left Error", "\t !!!!!!!! po->width right Error",
                                  "\t !!!!!!!! po->height up Error", "\t !!!!!!!! po->height down Error"};
    if (i < 0 || i > 3) {
        C331_DBG("\t not found type:%d\r\n", i);
        return 0;
    }
    // A zero channel size would make the modulo below divide by zero, so 0 is returned instead.
    if ((i < 2 && PW == 0) || (i >= 2 && PH == 0)) {
        C331_DBG("%s", errs[i]);
        return 0;
    }
    switch (i) {
    case 0: return win.x % PW;
    case 1: return PW * win.totalh - (win.x % PW + win.w);
    case 2: return win.y % PH;
    default: return PH * win.totalv - (win.y % PH + win.h);
    }
}

int c331_window_plan::zuvApi_GetWinDbdMultiPort(int win, int *list) const
{
    // 6 marks an unused slot. The result is 1 when the window's code uses more than one port, with
    // the ports listed in the order they are used, and 0 otherwise.
    for (int i = 0; i < 6; ++i)
        list[i] = 6;
    if (win < 0 || win > 5)
        return 0;
    switch (PM_WIN_DBD_MODE[win]) {
    case 20: case 21: list[0] = 0; list[1] = 1; return 1;
    case 22: case 23: list[0] = 2; list[1] = 3; return 1;
    case 30: list[0] = 0; list[1] = 1; list[2] = 2; return 1;
    case 40: case 41: list[0] = 0; list[1] = 1; list[2] = 2; list[3] = 3; return 1;
    case 50: case 51: list[0] = 5; list[1] = 4; return 1;
    default: return 0;
    }
}

// --- geometry ------------------------------------------------------------------------

void c331_window_plan::calc_oact(_ImageWindowDef_st owin, _ImageWindowDef2_St *oact, int w)
{
    if (w < 0 || w > 5 || !oact)
        return;
    // The window is cut by its own piece grid (shape columns and rows) in units of the panel's
    // active width and height.
    activeAreas(owin, PM_WIN_SHAPE[w][0], PM_WIN_SHAPE[w][1], panel_.PS_ACTHW, panel_.PS_ACTVW, oact);
}

void c331_window_plan::activeAreas(_ImageWindowDef_st owin, int cols, int rows, int unitW, int unitH,
                              _ImageWindowDef2_St *oact)
{
    if (!oact)
        return;
    // All eight entries are cleared first, because activeSpan writes only the clamped count of
    // columns or rows.
    for (int i = 0; i < 8; ++i)
        oact[i] = _ImageWindowDef2_St{0, 0, 0, 0, 0, 0, 0, 0};
    using R = _ImageWindowDef2_St;
    activeSpan(owin.HST, owin.HW, unitW, std::clamp(cols, 0, 8), oact, &R::HST, &R::HW, &R::first_col, &R::last_col);
    activeSpan(owin.VST, owin.VW, unitH, std::clamp(rows, 0, 8), oact, &R::VST, &R::VW, &R::first_row, &R::last_row);
}

void c331_window_plan::calc_scaling(_ImageWindowDef_st in, _ImageWindowDef_st out, _ScalingSt *s)
{
    if (!s)
        return;
    // a is the input size and b is the output size. Equal sizes, or any size of 0 or less, leave
    // mode 0. The ratio is computed in 64 bits with 16 fraction bits. For example, a shrink of
    // 1920 to 960 gives 959*65536/1919 + 1 = 32751.
    auto one = [](int a, int b, uint32_t &mode, uint32_t &shrink, uint32_t &zoom) {
        mode = shrink = zoom = 0;
        if (a > 0 && b > 0 && a > b) {
            mode = 1;
            shrink = static_cast<uint32_t>((static_cast<int64_t>(b - 1) * 65536) / (a - 1) + 1);
        } else if (a > 0 && b > 0 && a < b) {
            mode = 2;
            zoom = static_cast<uint32_t>((static_cast<int64_t>(a - 1) * 65536) / (b - 1) + 1);
        }
    };
    one(in.HW, out.HW, s->hmode, s->hshrink, s->hzoom);
    one(in.VW, out.VW, s->vmode, s->vshrink, s->vzoom);
}

int c331_window_plan::check_stitching_win(int *win, int *other)
{
    return check_stitching_win(PM_WIN_STITCHING, win, other);
}

// table[j] == L means window j follows leader L. The result is 1 when *win leads itself and has a
// follower, 2 when *win follows a self-led leader that has a follower, and 0 otherwise. For
// example, with {0,0,2,3,4,5} and *win 1, *win becomes 0, *other becomes 1 and the result is 2.
int c331_window_plan::check_stitching_win(const int32_t (&table)[6], int *win, int *other)
{
    auto partnerOf = [&](int m) {
        // When several windows follow the same leader, the highest-numbered one is taken as the
        // partner.
        int last = -1;
        for (int j = 0; j < 6; ++j)
            if (j != m && table[j] == m)
                last = j;
        return last;
    };
    const int m = *win;
    if (m < 0 || m > 5) {
        *other = -1;
        return 0;
    }
    int partner = partnerOf(m);
    *other = partner;
    const bool leadsItself = table[m] == m;
    if (leadsItself)
        return partner >= 0 ? 1 : 0;
    const int L = table[m];
    if (L < 0 || L > 5)
        return 0; // an entry outside the table leads nothing
    *win = L;
    partner = partnerOf(L);
    *other = partner;
    return (table[L] == L && partner >= 0 && partner != L) ? 2 : 0;
}

void c331_window_plan::changesApplied()
{
    // Clears every per-window change flag once the apply step has programmed the changes.
    for (int w = 0; w < 6; ++w)
        win_enable[w] = g_chg_input[w] = win_attr_chg[w] = g_chg_dbd[w] = win_changed[w] = 0;
}

int c331_window_plan::check_stitching_chg()
{
    int result = 0;
    for (int w = 0; w < 6; ++w) {
        int win = w, other = -1;
        result = check_stitching_win(&win, &other);
        // A changed or newly stitched window is enabled for the next apply, and its stitch flag is
        // consumed.
        if (win_changed[w] || win_stitch_chg[w])
            win_enable[w] = 1;
        win_stitch_chg[w] = 0;
    }
    return result;
}
