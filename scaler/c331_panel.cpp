// Output panel set-up: how the LED canvas is cut into output channels, the
// timing of one output channel, the picture offset, the transmitter layout,
// the per-channel output registers and the publication of the output
// geometry into the parameter block.
#include "platform/line_log.h"
#include "scaler/c331_manage.h"

#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <algorithm>

namespace {

// Codes kept in pnl.arrang. zuvApi_PnlInitOch3 turns each one into the grid of output channels,
// e.g. ARRANG2K4_4x1_8K is 4 across and 1 down. The two codes with two rows (2x2_8K and 1x2)
// select transmitter layout 1.
enum Arrang { ARRANG2K4_2x1 = 5, ARRANG2K4_4x1_8K = 6, ARRANG2K4_2x2_8K = 7, ARRANG2K4_1x2 = 8 };

// Timing candidates: htt from 660 to 8280 in steps of 4, vtt the whole number
// at or above 9,900,000 / htt (one 60 Hz frame at 594 MHz).
constexpr int kTableFirst = 660;
constexpr int kTableLast = 8280;
constexpr int kTableStep = 4;
// (8280 - 660) / 4 + 1 = 1906 rows. Row 0 is htt 660 with vtt exactly 15000, and the last row is
// htt 8280 with vtt 1196.
constexpr int kTableRows = (kTableLast - kTableFirst) / kTableStep + 1;
constexpr long kFramePixels = 9900000;

// Rounds up, e.g. ceilDiv(2161, 2) = 1081. A divisor of 0 or below yields 0 instead of dividing.
int ceilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

const char *spliceTag(uint32_t splice)
{
    static const char *const tags[6] = {"NONE", "HV", "V", "H", "CP12", "CP21"};
    // Indexed by the splice code; any code of 6 or more logs as "?".
    return splice < 6 ? tags[splice] : "?";
}

bool isVertical(uint32_t s) { return s == SPLICE_HV || s == SPLICE_V; }

} // namespace

int c331_manage::timingTableSize() { return kTableRows; }

// Any i outside 0..1905 is clamped to the first or last row. vtt rounds up, e.g. htt 1940 gives
// 9,900,000 / 1940 = 5103.09, so 5104.
void c331_manage::timingTableRow(int i, int *htt, int *vtt)
{
    const int h = kTableFirst + kTableStep * std::clamp(i, 0, kTableRows - 1);
    *htt = h;
    *vtt = static_cast<int>((kFramePixels + h - 1) / h);
}

// Ports 0 to 5 are remapped through the table, e.g. port 0 gives 3 and port 4 gives 5. Any other
// port, negative ones included, returns 255.
int c331_manage::zuvApi_inputCvtC331(int port)
{
    static const int map[6] = {3, 2, 1, 0, 5, 4};
    return (port >= 0 && port <= 5) ? map[port] : 255;
}

// Searches the timing table for the first row whose htt and vtt both cover one channel's active
// size plus blanking. vtt falls as htt rises, so a wide channel in a tall frame can match no row.
int c331_manage::zuvApi_PnlInitOch_diff(int *htt, int *vtt, int hblank, int vblank, int width, int height)
{
    // With two channels per area, horizontal modes and the 2x2 arrangement halve the width, and
    // the vertical modes halve the height. The result is the size of a single channel.
    int wa = width;
    int v = height;
    if (!pnl.use1och) {
        if (isVertical(pnl.splice)) {
            v /= 2;
            if (pnl.arrang == ARRANG2K4_2x2_8K)
                wa /= 2;
        } else {
            wa /= 2;
        }
    }
    const int htt0 = wa + hblank;
    const int vtt0 = v + vblank;
    bool found = false;
    for (int i = 0; i < kTableRows && !found; ++i) {
        int h, t;
        timingTableRow(i, &h, &t);
        // Example: width 1920 with hblank 20 and height 1080 with vblank 12 need 1940 by 1092. The
        // first row with htt at or above 1940 is htt 1940, vtt 5104, and it passes.
        if (h >= htt0 && t >= vtt0) {
            *htt = h;
            *vtt = t;
            found = true;
            C331_DBG("\t found htt: %d, vtt:%d\n", h, t);
        }
    }
    // No row fits, e.g. a need of 2000 by 5000: at htt 2000 vtt is already 4950, and every later
    // row is lower. With one channel htt is then rounded up to a multiple of 4 (2001 becomes
    // 2004); with two it is kept as is. vtt is the bare requirement.
    if (!found) {
        if (pnl.use1och) {
            *htt = (htt0 + 3) & ~3;
            C331_DBG("\t not found in list for Use one OCH, continue find for Use TWO OCH");
        } else {
            *htt = htt0;
            C331_DBG("\t not found in list, calc htt: %d -- %04x\n", htt0, htt0);
        }
        *vtt = vtt0;
    }
    pnl.och.width = wa;
    // The chosen vtt less the vertical blanking. zuvApi_PnlInitOch3 replaces this height
    // afterwards in every splice mode except SPLICE_H.
    pnl.och.height = *vtt - vblank;
    pnl.och.HTT = *htt;
    pnl.och.VTT = *vtt;
    // Always returns 1, whether or not a row matched.
    return 1;
}

// Reads pnl.splice and the four part sizes, which must already be set, and derives the channel
// count, arrangement, porches, timing and offsets. It then publishes them, writes the registers
// and resets the window presets, in that order.
void c331_manage::zuvApi_PnlInitOch3()
{
    const uint32_t s = pnl.splice;
    // 1. Area of one output.
    int H, V;
    if (isVertical(s)) {
        H = pnl.hsize1 + pnl.hsize2;
        V = std::max(pnl.vsize1, pnl.vsize2);
    } else {
        H = std::max(pnl.hsize1, pnl.hsize2);
        V = pnl.vsize1 + pnl.vsize2;
    }
    // 2. One or two channels per area.
    pnl.use1och = (pnl.hsize1 < 8192 && pnl.hsize2 < 8192 &&
                   static_cast<int64_t>(H) * V <= 19600000) ? 1 : 0;
    // One channel per area needs both widths under 8192 and an area of at most 19,600,000 pixels.
    // 3840 x 2160 = 8,294,400 takes one channel; 7680 x 4320 = 33,177,600 takes two.
    small_canvas_ = pnl.use1och != 0;
    // 3. Channel layout and blanking.
    pnl.xoffs = pnl.yoffs = 0;
    pnl.ochBW = 0;
    ST_OCH &o = pnl.och;
    o.HSW = 12;
    o.HFP = 16;
    o.VFP = 16;
    o.VSW = 3;
    // Widths round up to a multiple of 4 with one channel and of 8 with two, e.g. 1921 becomes
    // 1924 or 1928. 65535 rounded to 8 would reach 65536, so it is cut back to 65528.
    const int round = pnl.use1och ? 4 : 8;
    // Kept within 16 bits: a width that would round past 0xFFFF rounds down.
    int width = (H + round - 1) / round * round;
    if (width > 0xFFFF)
        width = 0xFFFF / round * round;
    int vblank = pnl.use1och ? 12 : 3;
    int hblank = 0;
    const char *och = pnl.use1och ? "1OCH" : "2OCH";
    // Each splice mode sets its own porches, blanking and arrangement. The V split switches from
    // vblank 38 to vblank 76 once the stacked height reaches 7901.
    if (pnl.use1och) {
        if (s == SPLICE_H) {
            o.VFP = 3; o.HFP = 4; pnl.arrang = ARRANG2K4_2x1; hblank = 48; vblank = 12;
            C331_DBG("\t%s ARRANG2K4_2x1\n", och);
        } else if (s == SPLICE_V && V < 7901) {
            o.VFP = 3; o.HSW = 8; o.HFP = 8; pnl.arrang = ARRANG2K4_1x2; hblank = 20; vblank = 38;
            C331_DBG("\t%s ARRANG2K4_1x2\n", och);
        } else if (s == SPLICE_V) {
            o.VFP = 16; o.HSW = 8; o.HFP = 8; o.VSW = 12; pnl.arrang = ARRANG2K4_1x2; hblank = 20; vblank = 76;
            C331_DBG("\t%s ARRANG2K4_1x2\n", och);
        } else if (s == SPLICE_HV) {
            o.VFP = 4; o.HSW = 8; o.HFP = 8; pnl.arrang = ARRANG2K4_1x2; hblank = 20; vblank = 12;
            C331_DBG("\t%s ARRANG2K4_1x2\n", och);
        } else {
            o.VFP = 4; o.HSW = 8; o.HFP = 8; pnl.arrang = ARRANG2K4_2x1; hblank = 20; vblank = 12;
            if (s == SPLICE_NONE)
                C331_DBG("\t%s OCHBW_2K4K30 ARRANG2K4_2x1 for NONE\n", och);
            else
                C331_DBG("\t%s OCHBW_2K4K30 ARRANG2K4_2x1 for CP1TO2 ,%s\n", och, spliceTag(s));
        }
    } else {
        if (s == SPLICE_H) {
            o.HSW = 64; o.HFP = 64; o.VSW = 64; o.VFP = 32; pnl.arrang = ARRANG2K4_4x1_8K; hblank = 192; vblank = 128;
            C331_DBG("\t%s ARRANG2K4_4x1_8K\n", och);
        } else {
            o.VSW = 12; o.HFP = 32; o.VFP = 32; hblank = 76; vblank = 76;
            if (isVertical(s)) {
                pnl.arrang = ARRANG2K4_2x2_8K;
                C331_DBG("\t%s ARRANG2K4_2x2_8K\n", och);
            } else if (s == SPLICE_CP21) {
                pnl.arrang = ARRANG2K4_2x1;
                C331_DBG("\t%s OCHBW_2K4K30 ARRANG2K4_2x1 for CP1TO2 ,%s\n", och, spliceTag(s));
            } else {
                pnl.arrang = ARRANG2K4_4x1_8K;
                C331_DBG("\t%s ARRANG2K4_4x1_8K\n", och);
            }
        }
    }
    // The arrangement fixes the channel grid. Any code not listed, which here can only be
    // ARRANG2K4_1x2, is 1 across and 2 down.
    switch (pnl.arrang) {
    case ARRANG2K4_2x1: pnl.och_HCnt = 2; pnl.och_VCnt = 1; break;
    case ARRANG2K4_4x1_8K: pnl.och_HCnt = 4; pnl.och_VCnt = 1; break;
    case ARRANG2K4_2x2_8K: pnl.och_HCnt = 2; pnl.och_VCnt = 2; break;
    default: pnl.och_HCnt = 1; pnl.och_VCnt = 2; break;
    }
    C331_DBG("\t och width: %d (1 OCH 4 Lane)\n", width);
    // 4. Timing search.
    int htt = 0, vtt = 0;
    // The height passed in is V, the area height, not pnl.height.
    zuvApi_PnlInitOch_diff(&htt, &vtt, hblank, vblank, width, V);
    // 5. Channel height and picture offset.
    if (isVertical(s)) {
        // och_VCnt is 2 in both arrangements the vertical modes reach, so n is always 1 and the
        // channel height becomes V. yoffs is how far V exceeds the first part, e.g. vsize1 1000
        // and vsize2 1200 give V 1200 and yoffs 200.
        const int n = std::max(1, pnl.och_VCnt / 2);
        o.height = ceilDiv(V, n);
        pnl.yoffs = static_cast<uint16_t>(std::max(0, o.height * n - pnl.vsize1));
    } else if (s == SPLICE_H) {
        // Half the grid width less the first part's width, floored at 0. For one channel with
        // width 1920 and HCnt 2, this is 1920 - hsize1, so hsize1 1900 gives xoffs 20.
        pnl.xoffs = static_cast<uint16_t>(std::max(0, (o.width * pnl.och_HCnt) / 2 - pnl.hsize1));
    } else {
        // The remaining modes split the full LED height evenly over the rows, rounding up.
        o.height = ceilDiv(pnl.height, pnl.och_VCnt);
    }
    // 6. Publication, 7. registers, 8. default window presets.
    zuvApi_WriteRam(1376);
    zuvApi_c331InitRegPanel();
    zuvApi_MultiWinInit();
    if (debugOn()) {
        C331_DBG("========PANEL=======\n width %d\n height %d\n xoffs %d\n yoffs %d\n", pnl.width, pnl.height,
                 pnl.xoffs, pnl.yoffs);
        C331_DBG("c331_out: %d x %d\n", o.width * pnl.och_HCnt, o.height * pnl.och_VCnt);
        C331_DBG("========OCH SPEC=======\n HTT %d\n HBLANK %d\n HFP %d\n HSW %d\n HBP %d\n VTT %d\n VBLANK %d\n"
                 " VFP %d\n VSW %d\n VBP %d\n",
                 o.HTT, o.HTT - o.width, o.HFP, o.HSW, PS_HBP, o.VTT, o.VTT - o.height, o.VFP, o.VSW, PS_VBP);
    }
}

// Publishes the channel grid, channel size, picture offsets and the bandwidth field into the
// shared parameter block. The grid follows the splice mode and channel count, e.g. SPLICE_H with
// two channels reports 4 by 1. With no block loaded nothing is stored, but the values are still
// logged.
void c331_manage::zuvApi_WriteRam(int addr)
{
    if (addr != 1376)
        return;
    int h, v;
    const uint32_t s = pnl.splice;
    if (s == SPLICE_NONE || s == SPLICE_CP12) {
        h = pnl.use1och ? 1 : 2;
        v = 1;
    } else if (s == SPLICE_H) {
        h = pnl.use1och ? 2 : 4;
        v = 1;
    } else {
        h = pnl.use1och ? 1 : 2;
        v = 2;
    }
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (model) {
        RAM_PARA_BLOCK &b = model->ram_para;
        b.setU16(RamPara::LED_X, pnl.xoffs);
        b.setU16(RamPara::LED_Y, pnl.yoffs);
        b.setU16(RamPara::OCH_NUM_H, static_cast<uint16_t>(h));
        b.setU16(RamPara::OCH_NUM_V, static_cast<uint16_t>(v));
        b.setU16(RamPara::OCH_W, static_cast<uint16_t>(pnl.och.width));
        b.setU16(RamPara::OCH_H, static_cast<uint16_t>(pnl.och.height));
        b.setU16(RamPara::OUTPUT_BANDWIDTH, static_cast<uint16_t>(pnl.ochBW));
    }
    C331_DBG("========PC RAM=======\n och_num_h %d\n och_num_v %d\n och_w %d\n och_h %d\n led_x %d\n led_y %d\n", h,
             v, pnl.och.width, pnl.och.height, pnl.xoffs, pnl.yoffs);
}

// Turns pnl.och into the PS_ timing values, derives both back porches, and writes the sync widths,
// the active window of all 8 output channels and the transmitter maps. Example: HTT 1940, width
// 1920, HSW 8 and HFP 8 give HBP 4 and an active start of 12.
void c331_manage::zuvApi_c331InitRegPanel()
{
    const ST_OCH &o = pnl.och;
    PS_ACTHW = o.width;
    PS_HSW = o.HSW;
    PS_HFP = o.HFP;
    PS_HTOTAL = o.HTT;
    PS_HBP = o.HTT - o.width - o.HSW - o.HFP;
    PS_ACTVW = o.height;
    PS_VSW = o.VSW;
    PS_VTOTAL = o.VTT;
    PS_VBP = o.VTT - o.height - o.VSW - o.VFP;
    // A channel taller than its frame leaves no back porch; it is not wrapped
    // into a huge register value.
    if (PS_HBP < 0 || PS_VBP < 0)
        platform::LineLog::print("[zuvApi_c331InitRegPanel] porch below 0 (HBP %d VBP %d), taken as 0\n", PS_HBP,
                                 PS_VBP);
    PS_HBP = std::max(PS_HBP, 0);
    PS_VBP = std::max(PS_VBP, 0);

    // Sync widths are written as HSW / 2 - 1 and VSW - 1, each to two registers, e.g. HSW 8 writes
    // 3.
    wr(0x034401, PS_HSW / 2 - 1);
    wr(0x034C01, PS_HSW / 2 - 1);
    wr(0x034501, PS_VSW - 1);
    wr(0x034D01, PS_VSW - 1);

    PS_OAOIHST = PS_HSW + PS_HBP;
    PS_OAOIHED = PS_OAOIHST + PS_ACTHW;
    PS_OAOIVST = PS_VSW + PS_VBP;
    PS_OAOIVED = PS_OAOIVST + PS_ACTVW;
    PS_ACTHST = PS_OAOIHST;
    PS_ACTVST = PS_OAOIVST;

    PS_VBOTX_MODE = 2;
    // Layout 1 goes with the arrangements that have two rows of channels. The shape is then 1 or 2
    // across by 2 down; otherwise it is 2 or 4 across by 1 down. The panel size is the shape times
    // the active size.
    PS_VBOTX_LAYOUT = (pnl.arrang == ARRANG2K4_2x2_8K || pnl.arrang == ARRANG2K4_1x2) ? 1 : 0;
    const int w = PS_ACTHW, h = PS_ACTVW;
    if (PS_VBOTX_LAYOUT == 1) {
        PS_PANEL_HSHAPE = pnl.use1och ? 1 : 2;
        PS_PANEL_VSHAPE = 2;
    } else {
        PS_PANEL_HSHAPE = pnl.use1och ? 2 : 4;
        PS_PANEL_VSHAPE = 1;
    }
    PS_PANEL_HW = PS_PANEL_HSHAPE * w;
    PS_PANEL_VW = PS_PANEL_VSHAPE * h;
    // syncOsdPanel copies these PS_ values, so it runs only after all of them are set.
    syncOsdPanel();

    // Every one of the 8 output channels gets the same timing and the full active width, whatever
    // the arrangement uses.
    for (int c = 0; c < 8; ++c)
        writeOutputChannelTiming(c, PS_ACTHW);
    wr(0x035E04, 0x76543210);
    wr(0x036204, 0x76543210);
    uint32_t txMap;
    // The transmitter map depends on the splice mode and, for V, H and CP12, on the channel count.
    // CP21 takes the default map.
    switch (pnl.splice) {
    case SPLICE_NONE: txMap = 0x03020100; break;
    case SPLICE_HV: txMap = 0x00010000; break;
    case SPLICE_V:
    case SPLICE_H: txMap = pnl.use1och ? 0x00010000 : 0x03020100; break;
    case SPLICE_CP12: txMap = pnl.use1och ? 0x00000000 : 0x01000100; break;
    default: txMap = 0x00010000; break;
    }
    wr(0x035504, txMap);
    wr(0x032C02, 0);
    wr(0x032E01, 0);
    wr(0x032F02, 0);
    wr(0x033602, 0);
    wr(0x033801, 0);
    wr(0x033902, 0);
    wr(0x020801, 9);
    wr(0x027801, 9);
    wr(0x035E04, 0x76543210);
    wr(0x036204, 0x76543210);
    wr(0x004701, 0x21);
    wr(0x004C01, 0x21);
    wr(0x004B01, 11);
    wr(0x005001, 11);
    wr(0x004801, 0x89);
    wr(0x004D01, 0x89);
}

void c331_manage::fillPresetTable()
{
    // Presets 1 to 10 get fixed window counts. Entry 10 gets no windows and no rects.
    static const int32_t counts[10] = {1, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    for (int i = 0; i < 10; ++i) {
        multi_win_presets[i].count = counts[i];
        multi_win_presets[i].rects = preset_rects[i];
    }
    multi_win_presets[10].count = 0;
    multi_win_presets[10].rects = nullptr;
}

void c331_manage::zuvApi_MultiWinInit()
{
    // The table is filled first so that each preset points into preset_rects. The clearing below
    // then shows through every preset.
    fillPresetTable();
    // Preset 1, the engine's default window set: one window over the LED screen.
    // The other presets are not read by this engine and stay empty.
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 6; ++k)
            preset_rects[i][k] = ST_RECT{0, 0, 0, 0};
    // e.g. a 3840 x 2160 canvas gives one window of 3840 x 2160 at 0,0.
    preset_rects[0][0] = ST_RECT{0, 0, pnl.width, pnl.height};
}
