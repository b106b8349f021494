// Window geometry and scaling: input and output windows, the output active
// area of each piece, the scaling modes and ratios, the stitching test and
// the input background switch.
#include "scaler/c331_manage.h"

#include "core/global.h"
#include "scaler/c331_debug.h"

#include <algorithm>
#include <cstdio>

void c331_manage::calc_iwin2(int w)
{
    if (w < 0 || w > 5)
        return;
    _ImageWindowDef_st &iw = IWIN[w];
    iw = _ImageWindowDef_st{0, 0, 0, 0};
    const int p = plan_.PM_INPUT[w];
    const bool shown = plan_.PM_WIN_SHAPE[w][0] && plan_.PM_WIN_SHAPE[w][1];
    if (shown && p >= 0 && p < 6 && intake_.PI_ACT[p].HW && intake_.PI_ACT[p].VW) {
        const int mode = plan_.PM_WIN_DBD_MODE[w];
        const bool fields = intake_.PI_PORT_INFO[p].IP == 1; // interlaced: the lines of one field
        const int firstIch = ich_.first(w);
        const bool ich03 = firstIch >= 0 && firstIch <= 3;
        auto dw = [&](int q) { return intake_.PI_DBD_SIZE[q][0]; };
        auto dh = [&](int q) { return intake_.PI_DBD_SIZE[q][1]; };
        switch (mode) {
        case 1:
            iw.HW = dw(p);
            iw.VW = dh(p) * ((fields && ich03) ? 2 : 1);
            break;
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
            const int W = intake_.PI_ACT[p].HW * (intake_.PI_STATE[p] == 1 ? 2 : 1);
            const bool crop = plan_.PM_INPUT_OFFSET_EN[w] != 0;
            const int H = intake_.PI_ACT[p].VW * ((fields && (crop || ich03)) ? 2 : 1);
            if (!crop) {
                iw.HW = W;
                iw.VW = H;
                break;
            }
            const int *m = plan_.PM_INPUT_OFFSET[w];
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
    printf("calc_iwin2 IWIN[%d]  HST=%4d  HW=%4d  VST=%4d  VW=%4d\n", w, iw.HST, iw.HW, iw.VST, iw.VW);
}

void c331_manage::calc_owin2(int w)
{
    if (w < 0 || w > 5)
        return;
    _ImageWindowDef_st &ow = OWIN[w];
    _ImageWindowDef_st &iw = IWIN[w];
    ow = _ImageWindowDef_st{0, 0, 0, 0};
    if (plan_.PM_WIN_SHAPE[w][0] > 0)
        ow.HW = panel_.PS_ACTHW * plan_.PM_WIN_SHAPE[w][0];
    if (plan_.PM_WIN_SHAPE[w][1] > 0)
        ow.VW = panel_.PS_ACTVW * plan_.PM_WIN_SHAPE[w][1];
    const int *m = plan_.PM_WIN_OFFSET[w];
    ow.HST += m[0];
    ow.HW -= m[0] + m[1];
    ow.VST += m[2];
    ow.VW -= m[2] + m[3];
    if (plan_.PM_WIN_DBD_MODE[w] <= 0) {
        ow.HW = std::max(ow.HW, 0);
        ow.VW = std::max(ow.VW, 0);
    } else if (plan_.PM_WIN_DBD_CLIP[w]) {
        iw.HW = std::min(iw.HW, ow.HW);
        iw.VW = std::min(iw.VW, ow.VW);
        if (iw.HW < 1)
            ow.HW = iw.HW;
        if (iw.VW < 1)
            ow.VW = iw.VW;
    } else {
        if (iw.HW > ow.HW)
            iw.HW = ow.HW;
        else
            ow.HW = iw.HW;
        if (iw.VW > ow.VW)
            iw.VW = ow.VW;
        else
            ow.VW = iw.VW;
    }
    printf("calc_owin2 OWIN[%d]  HST=%4d  HW=%4d  VST=%4d  VW=%4d\n", w, ow.HST, ow.HW, ow.VST, ow.VW);
}


void c331_manage::set_input_bkg2(int fd, int w, int onoff)
{
    (void)fd;
    if (w < 0 || w > 5)
        return;
    const int p = plan_.PM_INPUT[w];
    int on;
    if (onoff)
        on = 1;
    else if (zuvApi_IsPatternGen())
        on = 0;
    else
        on = (p < 0 || p > 5 || intake_.PI_STATE[p] == 0) ? 1 : 0;
    if (g_force_bkcolor == 1)
        on = 1;
    if (plan_.PM_WIN_DBD_MODE[w] > 0)
        on = 0;
    const bool black = w < plan_.wincnt && (plan_.gWininfo[w].flags & 1);
    for (int c = 0; c < 8; ++c) {
        if (plan_.PM_WIN_NUM[c] != w)
            continue;
        wr(0x084903, g_force_bkcolor == 1 ? 0x00FF00 : 0, 0x10 * c);
        wr(0x084801, black ? 1 : on, 0x10 * c);
    }
}
