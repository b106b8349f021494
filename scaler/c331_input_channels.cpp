// Input channel programming: the input side of each window (capture, dual
// split, shrink, frame-buffer writes; the dot-by-dot capture over several
// ports and its memory) and the processing blocks of an input channel
// (de-interlacer with film-mode detection, noise reducers, comb, diagonal and
// motion filters, motion control, shrink filter tables).
#include "scaler/c331_input_channels.h"

#include "scaler/c331_debug.h"

#include <cstdio>
#include <cstring>

namespace {
// Most further polls wait1_pivs makes after its first read before it gives up.
constexpr int kPivsReads = 45;

// Ports captured by the channels of a dot-by-dot window, in source order.
int dbdPorts(int mode, int ports[4])
{
    // Fills ports in source order and returns the channel count needed; modes 50 and 51 repeat
    // ports 4 and 5 once for each channel of their pair, and unknown modes return 0.
    switch (mode) {
    case 20: case 21: ports[0] = 0; ports[1] = 1; return 2;
    case 22: case 23: ports[0] = 2; ports[1] = 3; return 2;
    case 30: ports[0] = 0; ports[1] = 1; ports[2] = 2; return 3;
    case 40: case 41: ports[0] = 0; ports[1] = 1; ports[2] = 2; ports[3] = 3; return 4;
    case 50: case 51: ports[0] = 4; ports[1] = 4; ports[2] = 5; ports[3] = 5; return 4;
    default: return 0;
    }
}

uint32_t memWriteCode(int mode)
{
    switch (mode) {
    case 1: return 128;
    case 2: return 1;
    case 3: return 17;
    default: return 0;
    }
}

// Byte offset of column x in a memory line; mode 2 rounds x up to a multiple of 3 before the 8/3
// scale. Example x = 100: mode 1 gives 20*16 = 320, mode 2 gives 102*8/3 = 272, mode 3 200, others
// 400.
int columnOffset(int wmode, int x)
{
    switch (wmode) {
    case 1: return (x / 5) * 16 + (x % 5) * 3;
    case 2: return ((x + 2) / 3 * 3) * 8 / 3;
    case 3: return 2 * x;
    default: return 4 * x;
    }
}

// Shrink filter sets 1-9: 8 zero words, then 16 taps. Sets 1 and 9 are the
// soft and sharp ends; sets 2-8 are the straight-line steps between them.
struct LutSet {
    int v[24];
};
// Clamps the set into 1-9 and blends each of the 16 taps from soft toward sharp by (set-1)/8 of
// the gap, truncating toward zero; the first eight entries stay zero. Example, set 3: tap 7 is 20
// + (-20*2)/8 = 15.
LutSet lutSet(int set)
{
    static const int soft[16] = {13, 14, 14, 14, 15, 15, 16, 20, 16, 16, 16, 18, 19, 19, 19, 24};
    static const int sharp[16] = {-4, -9, -13, -15, -15, -12, -7, 0, 9, 21, 35, 47, 57, 64, 66, 64};
    LutSet s{};
    if (set < 1)
        set = 1;
    if (set > 9)
        set = 9;
    for (int i = 0; i < 16; ++i)
        s.v[8 + i] = soft[i] + (sharp[i] - soft[i]) * (set - 1) / 8;
    return s;
}

// Per-height constants for set_nr_block: r08 is its 0x150801 value, X/Y and X2/Y2 the 02-suffixed
// pairs of its two register groups, Z goes to 0x156A01.
struct BnrMember {
    int r08, X, Y, X2, Y2, Z;
};

// Like columnOffset, but mode 2 pads to the next multiple of 3 and reports the pad through shift
// at 2 per padded pixel. Example n = 1000: pad 2, shift 4, result 1002*8/3 = 2672.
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

// The 16.16 fraction (out-1)/(in-1), truncated, plus 1, computed in 64 bits; 0x10000 when the
// output is not smaller or out is below 1. Example 1920 to 960: 959*65536/1919 = 32750, so 32751.
uint32_t shrinkRatio(int in, int out)
{
    if (in > out && out >= 1)
        return static_cast<uint32_t>((static_cast<int64_t>(out - 1) * 65536) / (in - 1) + 1);
    return 0x10000;
}

// Bits 8-15 of st*ratio give the fractional position in 1/256 steps; the phase is its complement
// to 256, or 0 when that fraction is 0 or st or len is not positive. Example st 1, ratio 32751:
// fraction 127, phase 129.
int phaseOf(int st, int len, uint32_t ratio)
{
    if (st <= 0 || len <= 0)
        return 0;
    const int f = static_cast<int>(((static_cast<int64_t>(st) * ratio) >> 8) & 255);
    return f ? 256 - f : 0;
}
} // namespace

c331_input_channels::c331_input_channels(c331_regs &regs, const c331_panel_setup &panel, c331_window_plan &plan,
                                         c331_input_intake &intake, c331_ich_alloc &ich)
    : regs_(regs), panel_(panel), plan_(plan), intake_(intake), ich_(ich)
{
}

// --- the input side of a window ------------------------------------------------------

void c331_input_channels::set_display_window_ich(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w)
{
    // Windows without channels or with a port outside 0-5 get no writes.
    if (w < 0 || w > 5)
        return;
    const int n = ich_.ichCount(w);
    if (n == 0)
        return;
    const int p = plan_.PM_INPUT[w];
    if (p < 0 || p > 5)
        return;
    const int k = ich_.first(w);
    // Dual needs two channels and a first channel below 7, since the second channel programmed is
    // k + 1.
    const bool dual = n >= 2 && k < 7;
    // Split mode of a dual capture: 0 when the port runs at one pixel per
    // clock (the first channel takes the whole picture), else 2 or 1.
    const int split = !dual || intake_.PI_STATE[p] > 3 ? 0 : (intake_.PI_HDMI_INFO[p].lane < 5 ? 2 : 1);
    // Interlaced ports always write in mode 2; others take the panel's mode for the window, and
    // the chosen mode drives lineSize and set_iscwct's code.
    PM_MEM_WMODE[w] = portInterlaced(p) ? 2 : panel_.PS_MEM_WMODE[w];

    const uint32_t hr = shrinkRatio(iwin.HW, owin.HW);
    const uint32_t vr = shrinkRatio(iwin.VW, owin.VW);
    // A ratio of exactly 0x10000 means no shrink, which program uses to write the neutral scaler
    // values.
    const bool hshrink = hr != 0x10000, vshrink = vr != 0x10000;
    const int hphase = phaseOf(iwin.HST, iwin.HW, hr);
    const int vphase = phaseOf(iwin.VST, iwin.VW, vr);

    // Capture of the first and second channel.
    const int hst = intake_.PI_ACT[p].HST, hw = intake_.PI_ACT[p].HW, o = plan_.PM_IACTHST[w];
    int st1, w1, st2 = hst - 7, w2 = 0;
    // In a dual capture with PI_STATE 3 or below the two widths add up to 2*hw and o moves the
    // seam. Example hst 100, hw 960, o 200: the first starts at 293 for 760, the second at 93 for
    // 1160. With o at hw or beyond the first gets nothing; below -hw the second does.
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
    // Bytes the first channel's share takes in a line; program adds it to the second channel's
    // addresses so that channel writes after the first one's share. shift carries the mode 2 pad.
    const int firstLine = lineSize(PM_MEM_WMODE[w], w1, &shift);

    // split is passed as the enable, so a zero split clears the pair's split control.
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
        // Bit 3 marks a non-zero horizontal phase and bit 4 a vertical one.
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

    // The filter tables follow the computed ratios and also cover k + 1 when dual.
    set_lut_hshrnk(fd, static_cast<int>(hr), k, dual ? 1 : 0);
    set_lut_vshrnk_4sym(fd, static_cast<int>(vr), k, dual ? 1 : 0);
    set_iscwct(fd, w);
    set_mct(fd, w, 0);
    // set_ip runs last and only acts when k is 0-3.
    set_ip(fd, k);
}

void c331_input_channels::set_display_window_ich_dbd(int chip, int win, int dbd_mode)
{
    if (win < 0 || win > 5)
        return;
    const int n = ich_.ichCount(win);
    if (n == 0)
        return;
    // The pair split control of every held channel is cleared before the memory is set.
    for (int i = 0; i < n; ++i)
        set_idual(chip, ich_.channels(win)[i], 0, plan_.PM_INPUT[win]);
    // A failed memory allocation clears both change flags of the window and only updates motion
    // control.
    if (ich_.set_dbd_mem(chip, win) < 0) {
        plan_.g_chg_input[win] = 0;
        plan_.g_chg_dbd[win] = 0;
        C331_DBG("[set_display_window_ich_dbd] g_chg_dbd[%d]:%d\n", win, 0);
        set_mct(chip, win, 0);
        return;
    }
    intake_.set_ichsel(chip, win);
    // Ports in source order and the capture of each channel.
    int ports[4];
    int need;
    const int p = plan_.PM_INPUT[win];
    const bool vboSingle = dbd_mode == 1 && (p == 4 || p == 5);
    if (dbd_mode == 1) {
        ports[0] = ports[1] = p;
        need = vboSingle ? 2 : 1;
    } else {
        need = dbdPorts(dbd_mode, ports);
    }
    // Returns without capture writes when the mode is unknown or the window holds fewer channels
    // than it needs.
    if (need == 0 || n < need)
        return;
    const bool splitVbo = vboSingle || dbd_mode == 50 || dbd_mode == 51;
    const int wmode = panel_.PS_MEM_WMODE[win];
    PM_MEM_WMODE[win] = wmode;
    struct Cap {
        int hst, hw, vst, vw;
    } cap[4] = {};
    for (int i = 0; i < need; ++i) {
        const int q = ports[i];
        const _ImageWindowDef_st a = (q >= 0 && q < 6) ? intake_.PI_ACT_FULL[q] : _ImageWindowDef_st{0, 0, 0, 0};
        cap[i] = Cap{a.HST - 7, a.HW, a.VST + 1, a.VW};
        if (splitVbo) {
            // Halves example: HST 200 and HW 3840 give start 93 and width 1920 to both channels of
            // the pair.
            const bool halves = intake_.PI_STATE[p >= 0 && p < 6 ? p : 0] <= 3;
            const bool second = (i % 2) == 1;
            if (halves)
                cap[i] = Cap{a.HST / 2 - 7, a.HW / 2, a.VST + 1, a.VW};
            else if (second)
                cap[i].hw = 0; // the first channel of the pair captures the port whole
        }
    }
    // Offsets of each channel inside the window's memory.
    const int W = cap[0].hw, H = cap[0].vw, P = ich_.dbdPitch(win);
    // Mode 2 pads the first channel's width to a multiple of 3 and every offset moves by 2 bytes
    // per pad pixel. Example W 1000: pad 2, offsets start at 4.
    const int pad = wmode == 2 ? (3 - W % 3) % 3 : 0;
    uint32_t offset[4] = {};
    const uint32_t rowOff = static_cast<uint32_t>(P) * static_cast<uint32_t>(H) * 1024u;
    // 21 and 23 put the second port below the first; 41 and 51 add a column at W and a row at
    // rowOff; other multi-port modes chain columns. Example mode 40, write mode 3, widths 960:
    // offsets 0, 1920, 3840, 5760.
    if (dbd_mode == 21 || dbd_mode == 23) {
        offset[1] = rowOff;
    } else if (dbd_mode == 41 || dbd_mode == 51) {
        offset[0] = 2u * pad;
        offset[1] = offset[0] + columnOffset(wmode, W);
        offset[2] = offset[0] + rowOff;
        offset[3] = offset[1] + rowOff;
    } else if (need > 1) {
        int sum = 0;
        offset[0] = 2u * pad;
        for (int i = 1; i < need; ++i) {
            sum += cap[i - 1].hw;
            offset[i] = offset[0] + columnOffset(wmode, sum);
        }
    }
    const int *order = plan_.PM_WIN_ORDER[win];
    const uint32_t packed = (order[1] * 16 & 0x70) + (order[0] & 7) + (order[2] << 8 & 0x700) +
                            (order[3] << 12 & 0x7000) + (order[4] << 16 & 0x70000);
    const int firstCh = ich_.channels(win)[0];
    // Only the first need channels are programmed even if the window holds more.
    for (int i = 0; i < need; ++i) {
        const int c = ich_.channels(win)[i];
        const int o = 0x10 * c;
        wr(0x100901, i == 0 ? 1 : static_cast<uint32_t>(firstCh + 8), o);
        wr(0x101702, static_cast<uint32_t>(cap[i].hst), o);
        wr(0x101902, static_cast<uint32_t>(cap[i].hw), o);
        wr(0x101B02, static_cast<uint32_t>(cap[i].vst), o);
        wr(0x101D02, static_cast<uint32_t>(cap[i].vw), o);
        // Clears 0x1142-0x114C, the range program sets for shrink and phase in the windowed path.
        for (int a = 0x42; a <= 0x4C; ++a)
            wr(0x110001 | a << 8, 0, o);
        for (int b = 0; b < 5; ++b)
            wr(0x161C04 + 0x400 * b, ich_.dbdMemory(win)[b] + offset[i], o);
        wr(0x163101, static_cast<uint32_t>(P), o);
        wr(0x166603, packed, o);
        // The same mode-to-code mapping as set_iscwct.
        wr(0x007101 + 0x100 * c, memWriteCode(wmode));
    }
    set_mct(chip, win, 0);
    // Only single-port dot-by-dot windows get the de-interlace set-up, after motion control.
    if (dbd_mode == 1)
        set_ip(chip, firstCh);
}

void c331_input_channels::set_idual(int chip, int ich, int enable, int port)
{
    (void)chip;
    if (ich < 0 || ich > 7)
        return;
    // Channels 2k and 2k+1 share control block k, 0x900 apart; ich 5 uses 0x031A01.
    const int k = ich / 2;
    if (!enable) {
        wr(0x030801 + 0x900 * k, 0);
        return;
    }
    // Enabled, the block gets 3, the port's active start and twice its active width; a port
    // outside 0-5 gives zeros.
    const _ImageWindowDef_st act = (port >= 0 && port < 6) ? intake_.PI_ACT[port] : _ImageWindowDef_st{0, 0, 0, 0};
    wr(0x030801 + 0x900 * k, 3);
    wr(0x030902 + 0x900 * k, static_cast<uint32_t>(act.HST));
    wr(0x030B02 + 0x900 * k, static_cast<uint32_t>(2 * act.HW));
}

// --- processing blocks of an input channel --------------------------------------------

int c331_input_channels::ichPort(int ich) const
{
    if (ich < 0 || ich > 7)
        return -1;
    // The window comes from the allocator's owner table, so a channel no window holds yields -1.
    const int w = ich_.owner(ich);
    if (w < 0 || w > 5)
        return -1;
    return plan_.PM_INPUT[w];
}

bool c331_input_channels::portInterlaced(int port) const
{
    return port >= 0 && port < 6 && intake_.PI_PORT_INFO[port].IP != 0;
}

void c331_input_channels::set_ip(int chip, int ich)
{
    // De-interlace set-up is written only for channels 0-3 held by a window with a port in 0-5.
    if (ich < 0 || ich > 3)
        return;
    const int p = ichPort(ich);
    if (p < 0 || p > 5)
        return;
    const int o = 0x10 * ich;
    const bool il = portInterlaced(p);
    const bool anyNr = plan_.PM_HNR[p] || plan_.PM_VNR[p] || plan_.PM_TNR[p] || plan_.PM_BNR[p] || plan_.PM_MNR[p];
    // Progressive ports skip the measurement unless PI_STATE is above 3 and a reducer is on;
    // set_nr still runs so its enables match the plan.
    if (!(il || (intake_.PI_STATE[p] > 3 && anyNr))) {
        wr(0x157001, 0, o);
        set_nr(chip, ich, p);
        return;
    }
    wait1_pivs(chip, ich);
    wait1_pivs(chip, ich);
    // The measured size is read inside the same 0x80 and 0 bracket on 0x002901 that wait1_pivs
    // uses.
    wr(0x002901, 0x80);
    int lines = static_cast<int>(rd(0xA80802 + 0x600 * ich)) + 1;
    const int width = static_cast<int>(rd(0xA80A02 + 0x600 * ich));
    wr(0x002901, 0);
    // Field lines round up: a read of 1124 gives 1125, then 563, L = 595 and 447 with bit 15 in
    // 0x146D02.
    if (il)
        lines = (lines + 1) / 2;
    const int L = lines + 32;
    wr(0x140802, L, o);
    wr(0x140A02, (width + 16) * 2, o);
    wr(0x146D02, (((L + 1) * 3 / 4) & 0x3FFF) | 0x8000, o);
    wr(0x140C01, 1, o);
    wr(0x140F02, intake_.PI_ACT[p].HW, o);
    wr(0x141302, intake_.PI_ACT[p].VW * (il ? 2 : 1), o);
    wr(0x141102, (intake_.PI_ACT[p].VST * (il ? 2 : 1)) | 0x8000, o);
    set_mvflt(chip, ich, p);
    set_diag(chip, ich, p);
    set_ipregs(chip, ich, p);
    set_comb(chip, ich, p);
    set_nr(chip, ich, p);
    if (il) {
        wr(0x142A01, plan_.PM_IPEN[p] ? 0 : 32, o);
        wr(0x146701, 8, o);
        wr(0x146801, 4, o);
    } else {
        wr(0x142A01, 16, o);
        wr(0x146701, 0, o);
        wr(0x146801, 0, o);
    }
    // pair2 with the line count in bits 10-14 for interlaced channels, pair1 otherwise; slots
    // alternate the two entries and go to both banks.
    const c331_panel_setup::DeintSet &d = panel_.PS_DEINT[ich];
    const uint32_t lineField = (static_cast<uint32_t>(d.lines) & 0x1F) << 10;
    const uint32_t *pair = il ? d.pair2 : d.pair1;
    for (int i = 0; i < 4; ++i) {
        const uint32_t a = pair[i % 2] + (il ? lineField : 0);
        wr(0x171804 + 0x400 * i, a, o);
        wr(0x170804 + 0x400 * i, a, o);
    }
    wr(0x175902, il ? d.depth : 0, o);
    wr(0x165B01, il ? 1 : 0, o);
}

void c331_input_channels::set_nr(int chip, int ich, int port)
{
    const int o = 0x10 * ich;
    // The enable written last replaces the value set_nr_block left in 0x150801; interlaced ports
    // end with 0.
    if (intake_.PI_STATE[port] > 3) {
        set_nr_block(chip, ich, port);
        set_nr_tpx(chip, ich, port);
        set_nr_hvpx(chip, ich, port);
        set_nr_mosq(chip, ich, port);
        uint32_t v = 0;
        if (!portInterlaced(port))
            v = plan_.PM_BNR[port]
                    ? 3
                    : ((plan_.PM_HNR[port] || plan_.PM_VNR[port] || plan_.PM_TNR[port] || plan_.PM_MNR[port]) ? 1 : 0);
        wr(0x150801, v, o);
        return;
    }
    // PI_STATE 3 or below clears all five reducer enables.
    wr(0x153902, 0, o);
    wr(0x120801, 0, o);
    wr(0x156B01, 0, o);
    wr(0x150901, 0, o);
    wr(0x150801, 0, o);
}

void c331_input_channels::set_nr_block(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_BNR[port];
    // Level 0 only clears the block enable; an unlisted active height or a level outside 1-3
    // returns with nothing written.
    if (!level) {
        wr(0x153902, 0, o);
        return;
    }
    static const BnrMember k1080i{0, 384, 96, 384, 96, 48}, k480i{0, 64, 16, 64, 16, 8},
        k1080p{3, 384, 96, 768, 192, 36}, k480p{3, 64, 16, 128, 32, 6}, k720p{3, 171, 43, 342, 86, 16};
    const BnrMember *m = nullptr;
    switch (intake_.PI_ACT[port].VW) {
    case 240: m = &k480i; break;
    case 480: m = &k480p; break;
    case 540: m = &k1080i; break;
    case 720: m = &k720p; break;
    case 1080: m = &k1080p; break;
    default: return;
    }
    if (level < 1 || level > 3)
        return;
    const int i = level - 1;
    static const uint32_t r39[3] = {0x2297, 0x2297, 0x0C97};
    static const uint32_t r3b[3] = {144, 160, 176};
    static const uint32_t r40[3] = {32, 16, 16}, r41[3] = {132, 66, 66}, r42[3] = {65, 51, 51}, r43[3] = {6, 4, 4},
                          r44[3] = {16, 16, 6};
    wr(0x150801, m->r08, o);
    wr(0x153902, r39[i], o);
    wr(0x153B01, r3b[i], o);
    const uint32_t r3c[4] = {64, 80, 96, 128};
    for (int a = 0; a < 4; ++a)
        wr(0x153C01 + 0x100 * a, r3c[a], o);
    wr(0x154001, r40[i], o);
    wr(0x154101, r41[i], o);
    wr(0x154201, r42[i], o);
    wr(0x154301, r43[i], o);
    wr(0x154401, r44[i], o);
    wr(0x154501, 64, o);
    wr(0x154601, 0, o);
    wr(0x154701, 0, o);
    wr(0x154801, 6, o);
    wr(0x154901, 4, o);
    // Each group writes three byte registers at its start, then two 02-suffixed ones at +3 and +5;
    // 0x51 gives 0x155101 through 0x155602.
    const int groups[2][3] = {{0x4A, m->X, m->Y}, {0x51, m->X2, m->Y2}};
    for (const auto &g : groups) {
        wr(0x150001 | g[0] << 8, 64, o);
        wr(0x150001 | (g[0] + 1) << 8, 18, o);
        wr(0x150001 | (g[0] + 2) << 8, 16, o);
        wr(0x150002 | (g[0] + 3) << 8, g[1], o);
        wr(0x150002 | (g[0] + 5) << 8, g[2], o);
    }
    for (int a = 0x58; a <= 0x5B; ++a)
        wr(0x150001 | a << 8, 0, o);
    for (int a = 0x5C; a <= 0x62; a += 2)
        wr(0x150002 | a << 8, 0, o);
    wr(0x156401, 18, o);
    wr(0x156501, 0, o);
    wr(0x156601, 0, o);
    wr(0x156702, 0, o);
    wr(0x156901, 8, o);
    wr(0x156A01, m->Z, o);
}

void c331_input_channels::set_nr_tpx(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_TNR[port];
    // Only levels 1-3 enable; each picks its row of eight curve points.
    if (level < 1 || level > 3) {
        wr(0x120801, 0, o);
        return;
    }
    static const uint32_t curve[3][8] = {
        {18, 20, 24, 27, 28, 29, 30, 31}, {17, 18, 20, 22, 24, 26, 28, 31}, {0, 8, 12, 16, 20, 24, 28, 31}};
    wr(0x120801, 3, o);
    const uint32_t th[4] = {49, 117, 185, 253};
    for (int i = 0; i < 4; ++i)
        wr(0x120901 + 0x100 * i, th[i], o);
    for (int i = 0; i < 8; ++i)
        wr(0x120D01 + 0x100 * i, curve[level - 1][i], o);
}

void c331_input_channels::set_nr_hvpx(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    static const uint32_t lv[4][2] = {{0, 0}, {0x42, 0x96}, {0x75, 0xC9}, {0xA8, 0xFC}};
    auto idx = [](int l) { return (l >= 1 && l <= 3) ? l : 0; };
    // Any non-zero level sets its enable bit, VNR in bit 4 and HNR in bit 0, but only levels 1-3
    // select non-zero thresholds.
    wr(0x156B01, 16 * (plan_.PM_VNR[port] ? 1 : 0) + (plan_.PM_HNR[port] ? 1 : 0), o);
    wr(0x156E01, lv[idx(plan_.PM_HNR[port])][0], o);
    wr(0x156F01, lv[idx(plan_.PM_HNR[port])][1], o);
    wr(0x156C01, lv[idx(plan_.PM_VNR[port])][0], o);
    wr(0x156D01, lv[idx(plan_.PM_VNR[port])][1], o);
}

void c331_input_channels::set_nr_mosq(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_MNR[port];
    if (level < 1 || level > 3) {
        wr(0x150901, 0, o);
        return;
    }
    // The named enables and thresholds; the chip's further per-level tuning
    // values are not part of this engine.
    wr(0x150901, 1, o);
    wr(0x150F01, 8, o);
    wr(0x151001, 63, o);
    wr(0x151101, 63, o);
    for (int a = 0x12; a <= 0x15; ++a)
        wr(0x150001 | a << 8, 127, o);
    wr(0x151601, 63, o);
    wr(0x151701, 63, o);
    for (int a = 0x18; a <= 0x1B; ++a)
        wr(0x150001 | a << 8, 127, o);
}

void c331_input_channels::set_comb(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_COMB[port];
    // Off when PI_STATE is 3 or below or the level is outside 1-3.
    if (intake_.PI_STATE[port] <= 3 || level < 1 || level > 3) {
        wr(0x143B01, 0, o);
        return;
    }
    static const uint32_t v[3][2] = {{16, 128}, {20, 128}, {112, 160}};
    wr(0x143B01, 1, o);
    wr(0x143C01, v[level - 1][0], o);
    wr(0x143D01, v[level - 1][1], o);
}

void c331_input_channels::set_diag(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_DIAG[port];
    // The off path clears 0x1450-0x145F; an active level also clears 0x1460-0x1463.
    if (intake_.PI_STATE[port] <= 3 || level < 1 || level > 3) {
        for (int a = 0x50; a <= 0x5F; ++a)
            wr(0x140001 | a << 8, 0, o);
        return;
    }
    static const uint32_t t[3][16] = {
        {9, 255, 119, 0, 4, 16, 3, 8, 10, 20, 4, 4, 2, 2, 16, 50},
        {11, 127, 119, 3, 4, 16, 1, 4, 10, 20, 4, 4, 2, 2, 16, 50},
        {11, 127, 119, 19, 9, 16, 3, 8, 10, 20, 4, 4, 2, 2, 16, 49},
    };
    for (int i = 0; i < 16; ++i)
        wr(0x140001 | (0x50 + i) << 8, t[level - 1][i], o);
    for (int a = 0x60; a <= 0x63; ++a)
        wr(0x140001 | a << 8, 0, o);
}

void c331_input_channels::set_mvflt(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    if (intake_.PI_STATE[port] < 4) {
        wr(0x141501, 0, o);
        for (int a = 0x1A; a <= 0x21; ++a)
            wr(0x140001 | a << 8, 0, o);
        return;
    }
    const int level = plan_.PM_MVFLT[port];
    // Any non-zero level enables with 31; only levels 0-4 write taps, to 0x141A-0x141D and
    // 0x141E-0x1421.
    wr(0x141501, level ? 31 : 0, o);
    static const uint32_t taps[5][4] = {{0, 0, 0, 0}, {4, 4, 8, 8}, {8, 8, 8, 16}, {8, 8, 16, 24}, {16, 16, 24, 31}};
    if (level < 0 || level > 4)
        return;
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 4; ++i)
            wr(0x141A01 + 0x400 * g + 0x100 * i, taps[level][i], o);
}

void c331_input_channels::set_ipregs(int chip, int ich, int port)
{
    (void)chip;
    const int st = intake_.PI_STATE[port];
    // States 5-8 map to rows 0-3; other states leave these registers as they are.
    if (st < 5 || st > 8)
        return;
    const int o = 0x10 * ich;
    struct Row {
        uint32_t v35;
        int n35;
        uint32_t v3a;
        int clearTo;
        int odd;
    };
    static const Row rows[4] = {{193, 3, 193, 0x46, 1}, {0, 4, 0, 0x46, 1}, {196, 4, 194, 0x47, 0}, {0, 4, 0, 0x47, 0}};
    const Row &r = rows[st - 5];
    for (int i = 0; i < r.n35; ++i)
        wr(0x143501 + 0x100 * i, r.v35, o);
    wr(0x143A01, r.v3a, o);
    for (int a = 0x45; a <= r.clearTo; ++a)
        wr(0x140001 | a << 8, 0, o);
    // Example: state 7 with PM_23PD on gives 50 + 128 + 0 = 178.
    wr(0x142C01, 50 + 64 * (plan_.PM_22PD[port] ? 1 : 0) + 128 * (plan_.PM_23PD[port] ? 1 : 0) + r.odd, o);
    wr(0x142D01, plan_.PM_24SF[port] ? 25 : 9, o);
    wr(0x143001, (plan_.PM_23PDSQTH[port] + 16 * plan_.PM_22PDSQTH[port]) & 0xFF, o);
}

void c331_input_channels::set_mct(int chip, int win, int hold)
{
    (void)chip;
    if (win < 0 || win > 5)
        return;
    const int mode = plan_.PM_WIN_DBD_MODE[win];
    int p;
    // Modes up to 1 use the window's input; 22 and 23 use port 2, 50 and 51 port 4, other modes
    // port 0.
    if (mode <= 1)
        p = plan_.PM_INPUT[win];
    else if (mode == 22 || mode == 23)
        p = 2;
    else if (mode == 50 || mode == 51)
        p = 4;
    else
        p = 0;
    if (p < 0 || p > 5)
        return;
    const int n = ich_.ichCount(win);
    if (n == 0)
        return;
    const uint32_t base = intake_.PI_STATE[p] ? 17 : 1;
    const int c0 = ich_.channels(win)[0];
    if (p > 3) {
        for (int i = 0; i < n; ++i) {
            const int c = ich_.channels(win)[i];
            wr(0x000801 + 0x100 * c, base);
            wr(0x100901, i == 0 ? 1 : static_cast<uint32_t>(c0 + 8), 0x10 * c);
        }
        return;
    }
    const bool il = portInterlaced(p);
    const bool otherNr = plan_.PM_HNR[p] || plan_.PM_VNR[p] || plan_.PM_TNR[p] || plan_.PM_MNR[p];
    // The first channel gets base + 14 only when it is in 0-3, the mode is up to 1 and some
    // reducer or interlaced input without hold needs the block.
    const bool needBlock = plan_.PM_BNR[p] || (il && hold == 0) || otherNr;
    const bool boost = c0 <= 3 && mode <= 1 && needBlock;
    wr(0x000801 + 0x100 * c0, boost ? base + 14 : base);
    wr(0x100901, (il && hold == 0) ? 0 : 1, 0x10 * c0);
    const int nren = plan_.PM_BNR[p] ? 2 : (otherNr ? 1 : 0);
    // The per-port cache limits 0x150801 writes to changes; it updates even when the write itself
    // is skipped.
    if (nren != nren_old[p]) {
        nren_old[p] = nren;
        if (!(il && hold == 0) && c0 <= 3)
            wr(0x150801, nren == 2 ? 3 : static_cast<uint32_t>(nren), 0x10 * c0);
    }
    for (int i = 1; i < n; ++i) {
        const int c = ich_.channels(win)[i];
        wr(0x000801 + 0x100 * c, base);
        wr(0x100901, static_cast<uint32_t>(c0 + 8), 0x10 * c);
    }
}

void c331_input_channels::set_iscwct(int chip, int win)
{
    (void)chip;
    if (win < 0 || win > 5)
        return;
    static const uint32_t codes[4] = {0, 128, 1, 17};
    const int m = PM_MEM_WMODE[win];
    const uint32_t code = (m >= 1 && m <= 3) ? codes[m] : 0;
    // Stops at the -1 that follows the window's last channel.
    for (int i = 0; i < 8 && ich_.channels(win)[i] >= 0; ++i)
        wr(0x007101 + 0x100 * ich_.channels(win)[i], code);
}

void c331_input_channels::set_lut_hshrnk(int chip, int ratio, int ich, int dual)
{
    (void)chip;
    if (ich < 0 || ich > 7)
        return;
    static const int limits[12] = {1, 13108, 26215, 32769, 39322, 45876, 49153, 52429, 55706, 58983, 62260, 65001};
    static const int sets[12] = {44, 1, 2, 4, 6, 8, 12, 17, 22, 27, 32, 38};
    int set = 44;
    // The first limit above ratio chooses the set; ratios of 65001 or more, and 0, give 44.
    for (int i = 0; i < 12; ++i)
        if (ratio < limits[i]) {
            set = sets[i];
            break;
        }
    wr(0x007901, static_cast<uint32_t>(set));
    wr(0x007A01, static_cast<uint32_t>(0x83 + 4 * ich));
    if (dual && ich < 7)
        wr(0x007A01, static_cast<uint32_t>(0x87 + 4 * ich));
}

void c331_input_channels::set_lut_vshrnk_4sym(int chip, int ratio, int ich, int dual)
{
    (void)chip;
    if (ich < 0 || ich > 7)
        return;
    int set;
    // The test above 39321 equals 39322 or more; 40000 gives set 5.
    if (ratio >= 62260) set = 9;
    else if (ratio >= 58983) set = 8;
    else if (ratio >= 52429) set = 7;
    else if (ratio >= 45876) set = 6;
    else if (ratio > 39321) set = 5;
    else if (ratio >= 32769) set = 4;
    else if (ratio >= 26215) set = 3;
    else if (ratio >= 13108) set = 2;
    else set = 1;
    const LutSet s = lutSet(set);
    for (int c = ich; c <= ich + ((dual && ich < 7) ? 1 : 0); ++c)
        for (int i = 0; i < 24; ++i)
            wr(0x116801 + 0x100 * i, static_cast<uint32_t>(s.v[i] & 0xFF), 0x10 * c);
}

void c331_input_channels::wait1_pivs(int chip, int ich)
{
    (void)chip;
    if (ich < 0 || ich > 7)
        return;
    // Sets the channel's bit in 0x050801 and the 0x80 bracket on 0x002901 before polling; both are
    // cleared on the way out whatever the result.
    wr(0x050801, 1u << ich);
    wr(0x002901, 0x80);
    const uint32_t statusReg = 0xA83E01 + 0x500 * ich;
    bool seen = (rd(0x052301) >> ich) & 1;
    bool full = rd(statusReg) == 0xFF;
    // Stops when bit ich of 0x052301 is set or the channel's status reads 0xFF, after at most 1 +
    // kPivsReads reads of each; the outcome is not returned.
    for (int i = 0; i < kPivsReads && !seen && !full; ++i) {
        seen = (rd(0x052301) >> ich) & 1;
        full = rd(statusReg) == 0xFF;
    }
    wr(0x050801, 0);
    wr(0x002901, 0);
}
