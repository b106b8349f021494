// Window geometry and scaling: input and output windows, the output active
// area of each piece, the scaling modes and ratios, the stitching test and
// the input background switch.
#include "platform/line_log.h"
#include "scaler/c331_manage.h"

#include "core/global.h"
#include "scaler/c331_debug.h"

#include <algorithm>
#include <cstdio>

// Rebuilds IWIN[w] from the window's source port, PM_INPUT[w]. It first zeroes the window, so a
// hidden window, a port outside 0-5 or a port with no active size leaves all four fields at zero.
// Mode 1 takes the port's dot-by-dot size. Modes 20-51 join the dot-by-dot sizes of fixed ports.
// Any other mode uses the active size, cropped by PM_INPUT_OFFSET when that is enabled.
void c331_manage::calc_iwin2(int w)
{
    if (w < 0 || w > 5)
        return;
    _ImageWindowDef_st &iw = IWIN[w];
    iw = _ImageWindowDef_st{0, 0, 0, 0};
    const int p = PM_INPUT[w];
    const bool shown = PM_WIN_SHAPE[w][0] && PM_WIN_SHAPE[w][1];
    if (shown && p >= 0 && p < 6 && PI_ACT[p].HW && PI_ACT[p].VW) {
        const int mode = PM_WIN_DBD_MODE[w];
        const bool fields = PI_PORT_INFO[p].IP == 1; // interlaced: the lines of one field
        const int firstIch = ich_.first(w);
        // The first input channel counts only if it is one of 0-3. Together with an interlaced
        // port, this doubles the height from one field's lines to a whole frame.
        const bool ich03 = firstIch >= 0 && firstIch <= 3;
        auto dw = [&](int q) { return PI_DBD_SIZE[q][0]; };
        auto dh = [&](int q) { return PI_DBD_SIZE[q][1]; };
        switch (mode) {
        case 1:
            iw.HW = dw(p);
            iw.VW = dh(p) * ((fields && ich03) ? 2 : 1);
            break;
        // Joined modes add the sizes along the join. For example, mode 20 with two 1920x2160 ports
        // gives HW=3840 and takes VW=2160 from port 0.
        case 20: iw.HW = dw(0) + dw(1); iw.VW = dh(0); break;
        case 21: iw.HW = dw(0); iw.VW = dh(0) + dh(1); break;
        case 22: iw.HW = dw(2) + dw(3); iw.VW = dh(2); break;
        case 23: iw.HW = dw(2); iw.VW = dh(2) + dh(3); break;
        case 30: iw.HW = dw(0) + dw(1) + dw(2); iw.VW = dh(0); break;
        case 40: iw.HW = dw(0) + dw(1) + dw(2) + dw(3); iw.VW = dh(0); break;
        case 41: iw.HW = dw(0) + dw(1); iw.VW = dh(0) + dh(2); break;
        case 50: iw.HW = dw(4) + dw(5); iw.VW = dh(4); break;
        case 51: iw.HW = dw(4); iw.VW = dh(4) + dh(5); break;
        default: {
            // A port with PI_STATE 1 has its active width doubled.
            const int W = PI_ACT[p].HW * (PI_STATE[p] == 1 ? 2 : 1);
            const bool crop = PM_INPUT_OFFSET_EN[w] != 0;
            const int H = PI_ACT[p].VW * ((fields && (crop || ich03)) ? 2 : 1);
            if (!crop) {
                iw.HW = W;
                iw.VW = H;
                break;
            }
            const int *m = PM_INPUT_OFFSET[w];
            // Crop example: W=1920 with left 100 and right 20 gives HST=100 and HW=1800. A left
            // offset of at least W falls back to start 0. Offsets that leave less than one pixel
            // keep the full W.
            iw.HST = m[0] >= W ? 0 : m[0];
            iw.HW = W - m[0] - m[1];
            if (iw.HW < 1)
                iw.HW = W;
            iw.VST = m[2] >= H ? 0 : m[2];
            iw.VW = H - m[2] - m[3];
            if (iw.VW < 1)
                iw.VW = H;
            break;
        }
        }
    }
    platform::LineLog::print("calc_iwin2 IWIN[%d]  HST=%4d  HW=%4d  VST=%4d  VW=%4d\n", w, iw.HST, iw.HW, iw.VST,
                             iw.VW);
}

// Sizes OWIN[w] as the shape's cells times the output unit, PS_ACTHW by PS_ACTVW, then moves it in
// by the PM_WIN_OFFSET margins. For example, 2 columns of 1920 with margins 10 and 10 give HST=10
// and HW=3820. The dot-by-dot branches also rewrite IWIN[w], so calc_iwin2 has to run first.
void c331_manage::calc_owin2(int w)
{
    if (w < 0 || w > 5)
        return;
    _ImageWindowDef_st &ow = OWIN[w];
    _ImageWindowDef_st &iw = IWIN[w];
    ow = _ImageWindowDef_st{0, 0, 0, 0};
    if (PM_WIN_SHAPE[w][0] > 0)
        ow.HW = PS_ACTHW * PM_WIN_SHAPE[w][0];
    if (PM_WIN_SHAPE[w][1] > 0)
        ow.VW = PS_ACTVW * PM_WIN_SHAPE[w][1];
    const int *m = PM_WIN_OFFSET[w];
    ow.HST += m[0];
    ow.HW -= m[0] + m[1];
    ow.VST += m[2];
    ow.VW -= m[2] + m[3];
    // A scaled window only has its negative sizes clamped to zero.
    if (PM_WIN_DBD_MODE[w] <= 0) {
        ow.HW = std::max(ow.HW, 0);
        ow.VW = std::max(ow.VW, 0);
    } else if (PM_WIN_DBD_CLIP[w]) {
        iw.HW = std::min(iw.HW, ow.HW);
        iw.VW = std::min(iw.VW, ow.VW);
        if (iw.HW < 1)
            ow.HW = iw.HW;
        if (iw.VW < 1)
            ow.VW = iw.VW;
    } else {
        // Without clipping, both windows take the smaller of the two sizes, so input and output
        // match one to one.
        if (iw.HW > ow.HW)
            iw.HW = ow.HW;
        else
            ow.HW = iw.HW;
        if (iw.VW > ow.VW)
            iw.VW = ow.VW;
        else
            ow.VW = iw.VW;
    }
    platform::LineLog::print("calc_owin2 OWIN[%d]  HST=%4d  HW=%4d  VST=%4d  VW=%4d\n", w, ow.HST, ow.HW, ow.VST,
                             ow.VW);
}

namespace {
// One direction of the active areas: start and size per piece, and flags.
using Field = int32_t _ImageWindowDef2_St::*;
// Splits the span [st, st+size) over count pieces of unit pixels each. For each piece it writes
// the local start and width, then flags the first and last pieces that got any width. Example:
// unit 1920, st 100, size 3000, two pieces. Piece 0 gets start 100 and width 1820. Piece 1 gets
// start 0 and width 1180.
void activeSpan(int st, int size, int unit, int count, _ImageWindowDef2_St *o, Field fSt, Field fW, Field fFirst,
                Field fLast)
{
    const int e = st + size;
    int firstIdx = -1, lastIdx = -1;
    for (int i = 0; i < count; ++i) {
        const int s = st - i * unit;
        int hst, hw;
        // The span starts beyond this piece, so the piece gets nothing.
        if (s >= unit) {
            hst = hw = 0;
        } else if (s >= 0) {
            hst = s;
            hw = e > i * unit + unit - 1 ? unit - s : size;
        } else {
            hst = 0;
            // A span that ends before this piece gives a negative width, which the next line
            // clamps to zero.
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
    // The flags are set in a second pass because the last index is only known after the loop. If
    // no piece has any width, no piece is flagged.
    for (int i = 0; i < count; ++i) {
        o[i].*fFirst = i == firstIdx ? 1 : 0;
        o[i].*fLast = i == lastIdx ? 1 : 0;
    }
}
} // namespace

void c331_manage::calc_oact(_ImageWindowDef_st owin, _ImageWindowDef2_St *oact, int w)
{
    if (w < 0 || w > 5 || !oact)
        return;
    activeAreas(owin, PM_WIN_SHAPE[w][0], PM_WIN_SHAPE[w][1], PS_ACTHW, PS_ACTVW, oact);
}

// All eight entries are cleared, then filled from both directions. Entry i holds column i's
// horizontal fields and row i's vertical fields. The counts are clamped to 0-8 so they stay inside
// the eight entries.
void c331_manage::activeAreas(_ImageWindowDef_st owin, int cols, int rows, int unitW, int unitH,
                              _ImageWindowDef2_St *oact)
{
    if (!oact)
        return;
    for (int i = 0; i < 8; ++i)
        oact[i] = _ImageWindowDef2_St{0, 0, 0, 0, 0, 0, 0, 0};
    using R = _ImageWindowDef2_St;
    activeSpan(owin.HST, owin.HW, unitW, std::clamp(cols, 0, 8), oact, &R::HST, &R::HW, &R::first_col, &R::last_col);
    activeSpan(owin.VST, owin.VW, unitH, std::clamp(rows, 0, 8), oact, &R::VST, &R::VW, &R::first_row, &R::last_row);
}

// For each direction, mode 1 shrinks (input larger), mode 2 zooms (input smaller), and mode 0 is
// used for equal or non-positive sizes. The ratio is 16.16 fixed point,
// (smaller-1)*65536/(larger-1)+1. For 3840 to 1920 this gives 1919*65536/3839+1 = 32760. The
// 64-bit product keeps large widths from overflowing.
void c331_manage::calc_scaling(_ImageWindowDef_st in, _ImageWindowDef_st out, _ScalingSt *s)
{
    if (!s)
        return;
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

int c331_manage::check_stitching_win(int *win, int *other) { return check_stitching_win(PM_WIN_STITCHING, win, other); }

// table[j] names the window that j stitches to. The result is 1 when *win leads itself and some
// other window points to it. It is 2 when *win points to a self-leading L that has a partner; *win
// is then set to L. Otherwise it is 0. Example: table {0,0,2,3,4,5} with win 1 gives 2, win=0,
// other=1.
int c331_manage::check_stitching_win(const int32_t (&table)[6], int *win, int *other)
{
    auto partnerOf = [&](int m) {
        // When several windows point to the same leader, the highest index wins.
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

// Enables each window that has a pending window change or stitching change, and clears its
// stitching flag. The returned value is window 5's result alone.
int c331_manage::check_stitching_chg()
{
    int result = 0;
    for (int w = 0; w < 6; ++w) {
        int win = w, other = -1;
        result = check_stitching_win(&win, &other);
        if (win_changed[w] || win_stitch_chg[w])
            win_enable[w] = 1;
        win_stitch_chg[w] = 0;
    }
    return result;
}

// Background enable for the input channels that PM_WIN_NUM maps to window w. Later steps override
// earlier ones: a request turns it on. Otherwise the pattern generator turns it off, or an invalid
// port or PI_STATE 0 turns it on. A forced background colour then turns it on, a dot-by-dot mode
// turns it off, and bit 0 of gWininfo sets it per write.
void c331_manage::set_input_bkg2(int fd, int w, int onoff)
{
    (void)fd;
    if (w < 0 || w > 5)
        return;
    const int p = PM_INPUT[w];
    int on;
    if (onoff)
        on = 1;
    else if (zuvApi_IsPatternGen())
        on = 0;
    else
        on = (p < 0 || p > 5 || PI_STATE[p] == 0) ? 1 : 0;
    if (g_force_bkcolor == 1)
        on = 1;
    if (PM_WIN_DBD_MODE[w] > 0)
        on = 0;
    const bool black = w < wincnt && (gWininfo[w].flags & 1);
    // Each channel's registers sit at a stride of 0x10.
    for (int c = 0; c < 8; ++c) {
        if (PM_WIN_NUM[c] != w)
            continue;
        wr(0x084903, g_force_bkcolor == 1 ? 0x00FF00 : 0, 0x10 * c);
        wr(0x084801, black ? 1 : on, 0x10 * c);
    }
}
