// Display windows per channel: the input side (capture, shrink, frame-buffer
// writes) of one window and the output side (frame-buffer reads, zoom,
// active areas) of every output channel that shows a piece of it.
#include "scaler/c331_manage.h"

#include "scaler/c331_debug.h"

#include <algorithm>

namespace {
struct MemFactor {
    int factor, divisor;
};
MemFactor memFactor(int wmode)
{
    switch (wmode) {
    case 1: return {16, 5};
    case 2: return {8, 3};
    case 3: return {2, 1};
    default: return {4, 1};
    }
}

int lineSize(int wmode, int n, int *shift)
{
    *shift = 0;
    switch (wmode) {
    case 1: return (n / 5) * 16 + (n % 5) * 3;
    case 2: {
        const int q = (3 - n % 3) % 3;
        *shift = 2 * q;
        return ((n + q) * 8) / 3;
    }
    case 3: return 2 * n;
    default: return 4 * n;
    }
}

uint32_t shrinkRatio(int in, int out)
{
    if (in > out && out >= 1)
        return static_cast<uint32_t>((static_cast<int64_t>(out - 1) * 65536) / (in - 1) + 1);
    return 0x10000;
}

int phaseOf(int st, int len, uint32_t ratio)
{
    if (st <= 0 || len <= 0)
        return 0;
    const int f = static_cast<int>(((static_cast<int64_t>(st) * ratio) >> 8) & 255);
    return f ? 256 - f : 0;
}
} // namespace

void c331_manage::set_display_window_ich(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w)
{
    if (w < 0 || w > 5)
        return;
    const int n = ich_.ichCount(w);
    if (n == 0)
        return;
    const int p = plan_.PM_INPUT[w];
    if (p < 0 || p > 5)
        return;
    const int k = ich_.first(w);
    const bool dual = n >= 2 && k < 7;
    // Split mode of a dual capture: 0 when the port runs at one pixel per
    // clock (the first channel takes the whole picture), else 2 or 1.
    const int split = !dual || intake_.PI_STATE[p] > 3 ? 0 : (intake_.PI_HDMI_INFO[p].lane < 5 ? 2 : 1);
    PM_MEM_WMODE[w] = portInterlaced(p) ? 2 : panel_.PS_MEM_WMODE[w];

    const uint32_t hr = shrinkRatio(iwin.HW, owin.HW);
    const uint32_t vr = shrinkRatio(iwin.VW, owin.VW);
    const bool hshrink = hr != 0x10000, vshrink = vr != 0x10000;
    const int hphase = phaseOf(iwin.HST, iwin.HW, hr);
    const int vphase = phaseOf(iwin.VST, iwin.VW, vr);

    // Capture of the first and second channel.
    const int hst = intake_.PI_ACT[p].HST, hw = intake_.PI_ACT[p].HW, o = plan_.PM_IACTHST[w];
    int st1, w1, st2 = hst - 7, w2 = 0;
    if (intake_.PI_STATE[p] > 3 || !dual) {
        st1 = hst + o - 7;
        w1 = hw;
    } else if (o >= -hw && o < hw) {
        st1 = hst + o - 7;
        w1 = hw - o;
        st2 = hst - 7;
        w2 = hw + o;
    } else if (o >= hw) {
        st1 = hst + hw - 7;
        w1 = 0;
        st2 = (o > hw ? o - hw + hst : hst) - 7;
        w2 = 2 * hw;
    } else {
        st1 = hst - hw - 7;
        w1 = 2 * hw;
        w2 = 0;
    }
    const int vst = intake_.PI_ACT[p].VST + plan_.PM_IACTVST[w] + 1, vw = intake_.PI_ACT[p].VW;
    int shift = 0;
    const int firstLine = lineSize(PM_MEM_WMODE[w], w1, &shift);

    set_idual(fd, k, split, p);
    intake_.set_ichsel(fd, w);

    const int *sel = plan_.PM_WIN_ORDER[w];
    const uint32_t packed = (sel[1] * 16 & 0x70) + (sel[0] & 7) + (sel[2] << 8 & 0x700) + (sel[3] << 12 & 0x7000) +
                            (sel[4] << 16 & 0x70000);
    auto program = [&](int ch, int capSt, int capW, uint32_t addrAdd, uint32_t mode) {
        const int bo = 0x10 * ch;
        wr(0x100901, mode, bo);
        wr(0x101702, static_cast<uint32_t>(capSt) & 0xFFFF, bo);
        wr(0x101902, static_cast<uint32_t>(capW), bo);
        wr(0x101B02, static_cast<uint32_t>(vst), bo);
        wr(0x101D02, static_cast<uint32_t>(vw), bo);
        wr(0x114201, static_cast<uint32_t>(((hphase != 0) | (vphase != 0) << 1) * 8), bo);
        wr(0x114401, hshrink ? 199 : 128, bo);
        wr(0x114702, hshrink ? hr : 0, bo);
        wr(0x114901, vshrink ? 132 : 128, bo);
        wr(0x114C02, vshrink ? vr : 0, bo);
        wr(0x114301, 2, bo);
        wr(0x114501, static_cast<uint32_t>(hphase), bo);
        wr(0x114601, static_cast<uint32_t>(hphase), bo);
        wr(0x114A01, static_cast<uint32_t>(vphase), bo);
        wr(0x114B01, static_cast<uint32_t>(vphase), bo);
        for (int b = 0; b < 5; ++b)
            wr(0x161C04 + 0x400 * b, panel_.PS_MEM_SC[k][b] + static_cast<uint32_t>(shift) + addrAdd, bo);
        wr(0x163101, static_cast<uint32_t>(panel_.PS_MEM_PITCH), bo);
        wr(0x166603, packed, bo);
    };
    program(k, st1, w1, 0, 1);
    if (dual)
        program(k + 1, st2, w2, static_cast<uint32_t>(firstLine), static_cast<uint32_t>((k / 2) * 2 + 8));

    set_lut_hshrnk(fd, static_cast<int>(hr), k, dual ? 1 : 0);
    set_lut_vshrnk_4sym(fd, static_cast<int>(vr), k, dual ? 1 : 0);
    set_iscwct(fd, w);
    set_mct(fd, w, 0);
    set_ip(fd, k);
}

void c331_manage::set_oscwct(int fd, int c)
{
    (void)fd;
    if (c < 0 || c > 7)
        return;
    const int w = plan_.PM_WIN_NUM[c];
    if (w < 0 || w > 5)
        return;
    int L = w, other = -1;
    plan_.check_stitching_win(&L, &other);
    static const uint32_t codes[4] = {0, 0x80, 0x01, 0x11};
    const int m = PM_MEM_WMODE[L];
    wr(0x006901 + 0x100 * c, (m >= 1 && m <= 3) ? codes[m] : 0);
}

void c331_manage::set_display_window_och(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w)
{
    if (w < 0 || w > 5)
        return;
    int L = w, other = -1;
    plan_.check_stitching_win(&L, &other);
    const int p = plan_.PM_INPUT[L];
    const bool ownDbd = !(plan_.PM_WIN_DBD_MODE[L] <= 0 || (plan_.PM_WIN_DBD_MODE[L] == 1 && !ich_.check_dbd_input(fd, p)));
    const int firstIch = ich_.first(w) >= 0 ? ich_.first(w) : 0;
    uint32_t bases[5];
    for (int b = 0; b < 5; ++b)
        bases[b] = ownDbd ? ich_.dbdMemory(w)[b] : panel_.PS_MEM_SC[firstIch][b];
    const int pitch = ownDbd ? ich_.dbdPitch(w) : panel_.PS_MEM_PITCH;
    const int pitchReg = plan_.PM_WIN_VMIRROR[L] ? 256 - pitch : pitch;

    _ImageWindowDef2_St oact[8];
    plan_.calc_oact(owin, oact, w);
    _ScalingSt s{};
    c331_window_plan::calc_scaling(iwin, owin, &s);
    const uint32_t hz = s.hzoom, vz = s.vzoom;
    const MemFactor mf = memFactor(PM_MEM_WMODE[L]);
    const int64_t lineUnit = static_cast<int64_t>(pitch) * 1024;
    const int64_t hStart = (s.hmode == 1 ? ((static_cast<int64_t>(s.hshrink) * (iwin.HST - 1)) >> 16) * mf.factor + mf.factor
                                         : static_cast<int64_t>(iwin.HST) * mf.factor) / mf.divisor;
    const int64_t vStart = s.vmode == 1 ? ((static_cast<int64_t>(s.vshrink) * (iwin.VST - 1)) >> 16) * lineUnit + lineUnit
                                        : static_cast<int64_t>(iwin.VST) * lineUnit;

    const int cols = std::clamp(plan_.PM_WIN_SHAPE[w][0], 0, 8), rows = std::clamp(plan_.PM_WIN_SHAPE[w][1], 0, 8);
    // Memory start and starting phase of each column and row.
    struct Piece {
        int64_t mem;
        int phase;
    };
    auto pieces = [&](int count, bool zoom, uint32_t scl, bool horizontal, Piece *out) {
        int total = 0;
        for (int i = 0; i < count; ++i) {
            const int size = horizontal ? oact[i].HW : oact[i].VW;
            if (zoom && scl) {
                const uint64_t prod = static_cast<uint64_t>(scl) * static_cast<uint64_t>(total);
                int64_t pos = static_cast<int64_t>(prod >> 16) + ((prod & 0xFFFF) >= scl ? 1 : 0);
                int64_t sub = 0;
                int64_t mem = 0;
                if (pos >= 5) {
                    mem = pos - 4;
                    sub = ((pos - 4) * 65536 + scl - 1) / scl;
                }
                out[i].mem = mem;
                out[i].phase = static_cast<int>((((static_cast<uint64_t>(sub) * scl) & 0xFFFF) + 128) / 256);
            } else {
                int64_t pos = total;
                if (horizontal && plan_.PM_WIN_HMIRROR[L])
                    pos = std::max<int64_t>(0, iwin.HW - (total + size));
                out[i].mem = pos;
                out[i].phase = 0;
            }
            total += size;
        }
    };
    Piece hp[8] = {}, vp[8] = {};
    pieces(cols, s.hmode == 2, hz, true, hp);
    pieces(rows, s.vmode == 2, vz, false, vp);

    int och[8];
    plan_.get_och(w, och);
    bool anyLowH = false, anyLowV = false;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < cols; ++i) {
            anyLowH = anyLowH || oact[i].HST + panel_.PS_ACTHST < 10;
            anyLowV = anyLowV || oact[r].VST + panel_.PS_ACTVST < 3;
        }
    int firstOch = -1;
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < cols; ++i) {
            const int k = r * cols + i;
            if (k >= 8)
                break;
            const int c = och[k];
            if (c < 0)
                continue;
            const int bo = 0x10 * c;
            const uint32_t low = c == 0 ? 1 : 0x11;
            if (firstOch < 0) {
                wr(0x080802, (static_cast<uint32_t>(firstIch) << 8) + low, bo);
                firstOch = c;
            } else {
                wr(0x080802, 0x1000 + (static_cast<uint32_t>(firstOch) << 8) + low, bo);
            }
            const int64_t hmem = hp[i].mem * mf.factor / mf.divisor;
            const int64_t vmem = vp[r].mem * lineUnit;
            for (int b = 0; b < 5; ++b)
                wr(0x160804 + 0x400 * b, static_cast<uint32_t>(bases[b] + hmem + vmem + hStart + vStart), bo);
            wr(0x163001, static_cast<uint32_t>(pitchReg) & 0xFF, bo);
            wr(0x084002, static_cast<uint32_t>(oact[i].HST + panel_.PS_ACTHST), bo);
            wr(0x084202, anyLowH ? 0 : static_cast<uint32_t>(oact[i].HW), bo);
            wr(0x084402, static_cast<uint32_t>(oact[r].VST + panel_.PS_ACTVST), bo);
            wr(0x084602, anyLowV ? 0 : static_cast<uint32_t>(oact[r].VW), bo);
            wr(0x082201, plan_.PM_WIN_HMIRROR[L] ? 1 : 0, bo);
            wr(0x083202, static_cast<uint32_t>(oact[i].HST + oact[i].HW + panel_.PS_OAOIHST), bo);
            wr(0x0A4601, oact[i].HW ? 199 : 71, bo);
            wr(0x0A4701, static_cast<uint32_t>(hp[i].phase), bo);
            wr(0x0A4801, static_cast<uint32_t>(hp[i].phase), bo);
            wr(0x0A4902, hz, bo);
            wr(0x0A4401, 0, bo);
            wr(0x0A4B01, static_cast<uint32_t>(vp[r].phase), bo);
            wr(0x0A4C01, static_cast<uint32_t>(vp[r].phase), bo);
            wr(0x0A4D01, static_cast<uint32_t>(vp[r].phase), bo);
            wr(0x0A4E02, vz, bo);
            set_oscwct(fd, c);
            set_lut_vzoom_4sym(fd, static_cast<int>(vz), c);
        }
    }
}
