// The ordered output apply: set_output takes up the inputs of the changed
// windows, works out their input and output windows, programs their input and
// output sides, rebuilds the layer order and overlay, and hides the change by
// freezing the output channels or by fading the one changed window out and
// in. The output side of a window (frame-buffer reads, zoom, active areas),
// its background and freeze select.
#include "scaler/c331_output_apply.h"

#include "platform/line_log.h"
#include "scaler/c331_debug.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
// Packs four 3-bit fields, with s[0] in bits 0-2, s[1] in 4-6, s[2] in 8-10 and s[3] in 12-14. For
// example {1,2,3,4} packs to 0x4321. pack3 adds s[4] in bits 16-18.
uint32_t pack2(const int32_t *s)
{
    return static_cast<uint32_t>((s[1] * 16 & 0x70) + (s[0] & 7) + (s[2] << 8 & 0x700) + (s[3] << 12 & 0x7000));
}
uint32_t pack3(const int32_t *s) { return pack2(s) + static_cast<uint32_t>(s[4] << 16 & 0x70000); }
// set_lut_vzoom_4sym writes these 24 taps when the vertical zoom is 1 or more.
const int kVzoom[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -3, -4, -4, -3, 0, 5, 13, 24, 35, 46, 56, 62, 64};

struct MemFactor {
    int factor, divisor;
};
// The factor over divisor turns dots into memory units for a write mode. Example: a start of 10
// dots gives 40 in the default mode and 160/5 = 32 in mode 1.
MemFactor memFactor(int wmode)
{
    switch (wmode) {
    case 1: return {16, 5};
    case 2: return {8, 3};
    case 3: return {2, 1};
    default: return {4, 1};
    }
}

} // namespace

c331_output_apply::c331_output_apply(c331_regs &regs, const c331_panel_setup &panel, c331_window_plan &plan,
                                     const c331_input_intake &intake, c331_input_channels &inputs, c331_ich_alloc &ich)
    : regs_(regs), panel_(panel), plan_(plan), intake_(intake), inputs_(inputs), ich_(ich)
{
}

// Holds nest. set_output only records a request while any hold is open.
void c331_output_apply::holdOutput() { ++output_hold_; }

void c331_output_apply::releaseOutput()
{
    // The deferred set_output runs only when the last hold is released and a call came in
    // meanwhile.
    if (output_hold_ > 0 && --output_hold_ == 0 && output_wanted_) {
        output_wanted_ = false;
        set_output(regs_.fd());
    }
}

void c331_output_apply::wait1_povs(int fd, int ch)
{
    (void)fd;
    // Channels outside 0..7 return without waiting.
    if (ch < 0 || ch > 7)
        return;
    wr(0x050901, 1u << ch);
    wr(0x002901, 0x80);
    // The status bit of the channel is polled up to kPovsPolls times at 1 ms each. Both request
    // registers are cleared whether or not the bit came.
    for (int i = 0; i < kPovsPolls; ++i) {
        if ((rd(0x052301) >> ch) & 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    wr(0x050901, 0);
    wr(0x002901, 0);
}

void c331_output_apply::update_overlay_info()
{
    // win_och_list[w] lists window w's output channels in ascending order, padded with -1. A
    // channel whose window is outside 0..5 appears in no list.
    for (int w = 0; w < 6; ++w) {
        int n = 0;
        for (int c = 0; c < 8; ++c)
            if (plan_.PM_WIN_NUM[c] == w)
                win_och_list[w][n++] = c;
        for (int i = n; i < 8; ++i)
            win_och_list[w][i] = -1;
    }
    // A channel with no valid window gets priority 0.
    auto pri = [&](int c) {
        const int w = plan_.PM_WIN_NUM[c];
        return (w >= 0 && w < 6) ? plan_.PM_OVERLAY_PRI[w] : 0;
    };
    // Group p collects the channels whose PM_OVERLAY is p + 1, so 0 joins no group. The exchange
    // sort then orders them by rising priority. Example: channel 2 at priority 3 and channel 5 at
    // priority 1 end up as 5, 2.
    for (int p = 0; p < 8; ++p) {
        int n = 0;
        for (int c = 0; c < 8 && n < 8; ++c)
            if (plan_.PM_OVERLAY[c] == static_cast<uint32_t>(p + 1))
                g_och_layer[p][n++] = c;
        g_och_layer_cnt[p] = n;
        for (int i = n; i < 8; ++i)
            g_och_layer[p][i] = -1;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (pri(g_och_layer[p][i]) > pri(g_och_layer[p][j]))
                    std::swap(g_och_layer[p][i], g_och_layer[p][j]);
    }
}

void c331_output_apply::set_overlay(int fd)
{
    (void)fd;
    // Nibble k holds 8 plus the k-th channel of the group. Layer order [5, 2] gives 0xAD, and an
    // empty group writes 0.
    for (int g = 0; g < 8; ++g) {
        uint32_t v = 0;
        // One nibble per layer: the four bytes hold all eight layers.
        for (int k = 0; k < g_och_layer_cnt[g] && k < 8; ++k)
            v |= static_cast<uint32_t>(8 + g_och_layer[g][k]) << (4 * k);
        wr(0x0E0904, v, 0x10 * g);
    }
}

void c331_output_apply::reset_layer_coef(int fd, int mode)
{
    (void)fd;
    const uint32_t modeVal = mode == 0 ? 0 : (mode == 1 ? 256 : 512);
    // Only the first four groups are set. For every mask m, the register one past m's highest set
    // bit gets 128 when the group has channels. Mask 0 picks register 0, and mask 6 picks register
    // 3.
    for (int g = 0; g < 4; ++g) {
        const uint32_t full = g_och_layer_cnt[g] ? 128 : 0;
        const int o = 0x10 * g;
        for (int m = 0; m < 16; ++m) {
            int top = 0;
            for (int b = 3; b >= 0; --b)
                if (m & (1 << b)) {
                    top = b + 1;
                    break;
                }
            for (int i = 0; i < 5; ++i)
                wr(0x0E1101 + 0x500 * m + 0x100 * i, i == top ? full : 0, o);
            wr(0x0E0F02, modeVal, o);
        }
    }
}

void c331_output_apply::set_layer_coef(int fd, int w, int cnt, int dir)
{
    platform::LineLog::print("set_layer_coef  win=%d  cnt=%d  dir=%d\n", w, cnt, dir);
    if (cnt < 0 || w < 0 || w > 5)
        return;
    // The fade takes cnt + 1 steps with a = step * 128 / cnt. For cnt 4, a runs 0, 32, 64, 96,
    // 128. dir 1 raises the coefficient and dir 0 lowers it. With cnt 0 there is one step straight
    // to the end value.
    for (int step = 0; step <= cnt; ++step) {
        const int a = cnt == 0 ? 128 : (step * 128) / cnt;
        const uint32_t coef = static_cast<uint32_t>(dir ? a : 128 - a);
        const uint32_t comp = 128 - coef;
        // Both registers stay at 255 while a step's coefficients are written. They go back to 169
        // and 203 afterwards, and each step then waits for output channel 0.
        wr(0x002201, 255);
        wr(0x002301, 255);
        for (int g = 0; g < 4; ++g) {
            // k is the layer position of the window's last channel in this group. Groups without
            // the window are skipped.
            int k = -1;
            for (int i = 0; i < g_och_layer_cnt[g]; ++i) {
                const int c = g_och_layer[g][i];
                if (c >= 0 && c < 8 && plan_.PM_WIN_NUM[c] == w)
                    k = i;
            }
            if (k < 0)
                continue;
            const int o = 0x10 * g;
            // Positions 0 to 3 use mode 0 and their own slot. Position 4 uses mode 256 and
            // anything beyond uses 512, both through slot 3.
            const uint32_t modeVal = k <= 3 ? 0 : (k == 4 ? 256 : 512);
            const int kk = k <= 3 ? k : 3;
            wr(0x0E0F02, modeVal, o);
            // Only masks whose highest set bit is kk are set. j is the next lower set bit, or -1.
            // Example kk 2, mask 5: register 3 gets coef and register 1 gets comp. For mask 4 the
            // comp goes to register 0.
            for (int m = 1; m < 16; ++m) {
                if (!(m & (1 << kk)) || m >= (2 << kk))
                    continue;
                int j = -1;
                for (int b = kk - 1; b >= 0; --b)
                    if (m & (1 << b)) {
                        j = b;
                        break;
                    }
                wr(0x0E1101 + 0x500 * m + 0x100 * (kk + 1), coef, o);
                wr(0x0E1101 + 0x500 * m + 0x100 * (j + 1), comp, o);
            }
        }
        wr(0x002201, 169);
        wr(0x002301, 203);
        wait1_povs(fd, 0);
    }
}

void c331_output_apply::reset_act(int fd, int mode)
{
    (void)fd;
    // Mode 0 clears 0x101902 of each unowned input channel. Mode 1 zeroes the active width of
    // output channels whose window is invalid or empty, or whose area number is past cols * rows.
    // Mode 2 does both.
    if (mode == 0 || mode == 2)
        for (int k = 0; k < 8; ++k)
            if (ich_.owner(k) < 0)
                wr(0x101902, 0, 0x10 * k);
    if (mode == 1 || mode == 2) {
        for (int c = 0; c < 8; ++c) {
            const int w = plan_.PM_WIN_NUM[c];
            const bool active = w >= 0 && w < 6 && plan_.PM_WIN_SHAPE[w][0] * plan_.PM_WIN_SHAPE[w][1] != 0 &&
                                plan_.PM_AREA_NUM[c] < plan_.PM_WIN_SHAPE[w][0] * plan_.PM_WIN_SHAPE[w][1];
            if (!active)
                wr(0x084202, 0, 0x10 * c);
        }
    }
}

void c331_output_apply::set_freeze(int fd, int on)
{
    // Unfreezing writes each window's order select, taken from its stitching lead (or itself), to
    // the channels it holds now. Its frozen flag is cleared.
    if (!on) {
        for (int i = 0; i < 6; ++i) {
            const int L =
                (plan_.PM_WIN_STITCHING[i] >= 0 && plan_.PM_WIN_STITCHING[i] < 6) ? plan_.PM_WIN_STITCHING[i] : i;
            const uint32_t v = pack2(plan_.PM_WIN_ORDER[L]);
            for (int c = 0; c < 8; ++c)
                if (plan_.PM_WIN_NUM[c] == i)
                    wr(0x166C02, v, 0x10 * c);
            win_frozen[i] = 0;
        }
        return;
    }
    // Only windows that are enabled or have a change are frozen. Each is keyed by its first input
    // channel from the last snapshot, or by the current one when the snapshot has none.
    int wins[6], ichs[6], n = 0;
    for (int w = 0; w < 6; ++w) {
        if (!plan_.win_enable[w] && !plan_.g_chg_input[w] && !plan_.g_chg_dbd[w])
            continue;
        const int k = ich_.snapshot(w)[0] >= 0 ? ich_.snapshot(w)[0] : ich_.first(w);
        wins[n] = w;
        ichs[n] = k;
        ++n;
    }
    regs_.set_rtct(fd, 0);
    if (n == 0)
        return;
    const int k0 = ichs[0];
    int b0 = 0;
    // The first window's input channel is frozen at once. b0 is its 2-bit buffer index from bits
    // 2-3.
    if (k0 >= 0 && k0 < 8) {
        wr(0x100901, 2, 0x10 * k0);
        b0 = static_cast<int>((rd(0xAB4701 + 0x100 * k0) >> 2) & 3);
    }
    // Every other window is frozen only once its buffer index equals b0, checked for up to
    // kFreezeRounds rounds. Channels that still differ are never written 2.
    if (n > 1) {
        bool waiting[6] = {};
        for (int i = 1; i < n; ++i)
            waiting[i] = ichs[i] >= 0 && ichs[i] < 8;
        for (int round = 0; round < kFreezeRounds; ++round) {
            bool left = false;
            for (int i = 1; i < n; ++i) {
                if (!waiting[i])
                    continue;
                const int b = static_cast<int>((rd(0xAB4701 + 0x100 * ichs[i]) >> 2) & 3);
                if (b == b0) {
                    wr(0x100901, 2, 0x10 * ichs[i]);
                    waiting[i] = false;
                } else {
                    left = true;
                }
            }
            if (!left)
                break;
        }
    }
    // Each input channel of each frozen window gets 1 at 0x000801. A list ends at its first
    // negative entry or after 8.
    for (int i = 0; i < n; ++i) {
        const int32_t *list = ich_.snapshot(wins[i])[0] >= 0 ? ich_.snapshot(wins[i]) : ich_.channels(wins[i]);
        for (int j = 0; j < 8 && list[j] >= 0; ++j)
            wr(0x000801 + 0x100 * list[j], 1);
    }
    wait1_povs(fd, 0);
    // The first window's order is changed in place: slot (b0 + 3) & 3 is swapped with slot 4. For
    // b0 0 that is slot 3, and for b0 2 it is slot 1. The swap stays in PM_WIN_ORDER, so
    // unfreezing later packs the swapped order.
    int32_t *sel = plan_.PM_WIN_ORDER[wins[0]];
    std::swap(sel[(b0 + 3) & 3], sel[4]);
    const uint32_t packed = pack3(sel);
    for (int i = 0; i < n; ++i) {
        const int32_t *list = ich_.snapshot(wins[i])[0] >= 0 ? ich_.snapshot(wins[i]) : ich_.channels(wins[i]);
        for (int j = 0; j < 8 && list[j] >= 0; ++j)
            wr(0x166603, packed, 0x10 * list[j]);
        win_frozen[wins[i]] = 1;
    }
    // The hold pattern repeats slot 4 four times. It goes to the output channels that showed these
    // windows at the last snapshot.
    const int32_t one[4] = {sel[4], sel[4], sel[4], sel[4]};
    const uint32_t hold = pack2(one);
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < n; ++i)
            if (PM_WIN_NUM_snap[c] == wins[i])
                wr(0x166C02, hold, 0x10 * c);
}

void c331_output_apply::set_output(int fd)
{
    // While held, the call is only noted; releaseOutput replays it.
    if (output_hold_ > 0) {
        output_wanted_ = true;
        return;
    }
    ++output_count;
    // 1-2. Inputs of the windows that changed.
    for (int w = 0; w < 6; ++w)
        ich_.reset_ich(w);
    // Inputs are retaken on input change 1 or 3, on a dot-by-dot change, or for an enabled window
    // without an input channel. When set_input returns 2, both change flags are cleared.
    for (int w = 0; w < 6; ++w) {
        const bool take = plan_.g_chg_input[w] == 1 || plan_.g_chg_input[w] == 3 || plan_.g_chg_dbd[w] ||
                          (plan_.win_enable[w] && ich_.first(w) < 0);
        if (take && ich_.set_input(w, plan_.PM_INPUT[w]) == 2) {
            plan_.g_chg_input[w] = 0;
            plan_.g_chg_dbd[w] = 0;
        }
    }
    // 3. One window changing its source alone, with fade on, is faded.
    int fadeCount = 0, fadeWin = -1;
    bool others = false;
    for (int w = 0; w < 6; ++w) {
        if (plan_.g_chg_input[w] == 1 && plan_.PM_WIN_FADE_EN[w]) {
            ++fadeCount;
            fadeWin = w;
        }
        if (plan_.win_enable[w] || plan_.g_chg_input[w] == 2 || plan_.g_chg_input[w] == 3 || plan_.g_chg_dbd[w] ||
            (plan_.g_chg_input[w] == 1 && !plan_.PM_WIN_FADE_EN[w]))
            others = true;
    }
    const bool fade = fadeCount == 1 && !others && !plan_.overlay_pending;
    // 4-5.
    plan_.check_stitching_chg();
    if (fade)
        set_layer_coef(fd, fadeWin, plan_.PM_WIN_FADE_OUT[fadeWin], 0);
    else
        set_freeze(fd, 1);
    // 6. Input side.
    bool touched[6] = {};
    // IWIN is computed before OWIN because calc_owin2 may shrink IWIN.
    for (int w = 0; w < 6; ++w) {
        if (!plan_.win_enable[w] && !plan_.g_chg_input[w] && !plan_.g_chg_dbd[w])
            continue;
        touched[w] = true;
        calc_iwin2(w);
        calc_owin2(w);
        if (plan_.PM_WIN_DBD_MODE[w] > 0)
            inputs_.set_display_window_ich_dbd(fd, w, plan_.PM_WIN_DBD_MODE[w]);
        else
            inputs_.set_display_window_ich(fd, IWIN[w], OWIN[w], w);
    }
    // 7.
    reset_act(fd, 0);
    // There are two waits on the input with the lowest frame rate before the output side is
    // written.
    wait1_pivs2(fd);
    wait1_pivs2(fd);
    regs_.set_rtct(fd, 2);
    // 8. Output side.
    for (int w = 0; w < 6; ++w) {
        if (!plan_.win_enable[w] && !plan_.g_chg_input[w] && !plan_.g_chg_dbd[w] && !plan_.win_attr_chg[w])
            continue;
        touched[w] = true;
        set_display_window_och(fd, IWIN[w], OWIN[w], w);
        set_input_bkg2(fd, w, 0);
    }
    // 9. Layers and overlay after a relayout.
    if (plan_.overlay_pending || plan_.global_chg) {
        update_overlay_info();
        set_overlay(fd);
        reset_layer_coef(fd, 0);
        plan_.overlay_pending = 0;
        plan_.global_chg = 0;
    }
    // 10-12.
    reset_act(fd, 1);
    if (fade)
        set_layer_coef(fd, fadeWin, plan_.PM_WIN_FADE_IN[fadeWin], 1);
    else
        set_freeze(fd, 0);
    regs_.set_rtct(fd, 1);
    // 13. Snapshot.
    for (int c = 0; c < 8; ++c)
        PM_WIN_NUM_snap[c] = plan_.PM_WIN_NUM[c];
    ich_.takeSnapshot();
    // 14. Dot-by-dot memory of windows that no longer need their own.
    for (int w = 0; w < 6; ++w)
        if (plan_.PM_WIN_DBD_MODE[w] <= 0 ||
            (plan_.PM_WIN_DBD_MODE[w] == 1 && !ich_.check_dbd_input(fd, plan_.PM_INPUT[w])))
            ich_.reset_dbd_mem(w);
    // A window the operator froze stays frozen through the reprogramming.
    for (int w = 0; w < plan_.wincnt && w < 6; ++w)
        if (touched[w] && (plan_.gWininfo[w].flags & 2))
            win_freeze_sel(fd, w, 2);
    // 15.
    plan_.changesApplied();
}

void c331_output_apply::resetSnapshot()
{
    // 6 matches no window, so the next freeze writes no hold pattern to any output channel.
    for (int c = 0; c < 8; ++c)
        PM_WIN_NUM_snap[c] = 6;
    for (int w = 0; w < 6; ++w)
        win_frozen[w] = 0;
}

// --- window geometry -----------------------------------------------------------------

void c331_output_apply::calc_iwin2(int w)
{
    if (w < 0 || w > 5)
        return;
    // IWIN stays zero when the window has no shape, the port is outside 0..5, or the port's active
    // size is zero.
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
        // Mode 1 uses the port's own dot-by-dot size, with the height doubled for an interlaced
        // port on input channel 0 to 3. Modes 20 to 51 add up fixed ports: side by side the widths
        // add, stacked the heights add. Mode 41 adds both, dw0+dw1 by dh0+dh2.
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
            // The width is doubled when PI_STATE is 1. An interlaced height is doubled when
            // cropping or on input channel 0 to 3.
            const int W = intake_.PI_ACT[p].HW * (intake_.PI_STATE[p] == 1 ? 2 : 1);
            const bool crop = plan_.PM_INPUT_OFFSET_EN[w] != 0;
            const int H = intake_.PI_ACT[p].VW * ((fields && (crop || ich03)) ? 2 : 1);
            if (!crop) {
                iw.HW = W;
                iw.VW = H;
                break;
            }
            // A margin at or past the size makes the start 0, and a crop leaving under 1 dot keeps
            // the full size. Example W 1920 with margins 100 and 20 gives 100 and 1800. A margin
            // of 2000 gives 0 and 1920.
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
    platform::LineLog::print("calc_iwin2 IWIN[%d]  HST=%4d  HW=%4d  VST=%4d  VW=%4d\n", w, iw.HST, iw.HW, iw.VST, iw.VW);
}

void c331_output_apply::calc_owin2(int w)
{
    if (w < 0 || w > 5)
        return;
    _ImageWindowDef_st &ow = OWIN[w];
    _ImageWindowDef_st &iw = IWIN[w];
    ow = _ImageWindowDef_st{0, 0, 0, 0};
    // The output size is the panel's per-channel active size times the window shape, less the
    // window margins.
    if (plan_.PM_WIN_SHAPE[w][0] > 0)
        ow.HW = panel_.PS_ACTHW * plan_.PM_WIN_SHAPE[w][0];
    if (plan_.PM_WIN_SHAPE[w][1] > 0)
        ow.VW = panel_.PS_ACTVW * plan_.PM_WIN_SHAPE[w][1];
    const int *m = plan_.PM_WIN_OFFSET[w];
    ow.HST += m[0];
    ow.HW -= m[0] + m[1];
    ow.VST += m[2];
    ow.VW -= m[2] + m[3];
    // A window with no dot-by-dot mode is only floored at 0.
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
        // Without clipping, both sides take the smaller size, so no scaling happens. For example,
        // 1920 in and 3840 out both become 1920.
        if (iw.HW > ow.HW)
            iw.HW = ow.HW;
        else
            ow.HW = iw.HW;
        if (iw.VW > ow.VW)
            iw.VW = ow.VW;
        else
            ow.VW = iw.VW;
    }
    platform::LineLog::print("calc_owin2 OWIN[%d]  HST=%4d  HW=%4d  VST=%4d  VW=%4d\n", w, ow.HST, ow.HW, ow.VST, ow.VW);
}

// --- output side of a window ----------------------------------------------------------

void c331_output_apply::set_display_window_och(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w)
{
    if (w < 0 || w > 5)
        return;
    // Input, mirroring and memory mode come from the stitching lead L. Memory comes from the
    // window's own dot-by-dot buffers or from its first input channel's frame buffers, with
    // channel 0 when it has none.
    int L = w, other = -1;
    plan_.check_stitching_win(&L, &other);
    const int p = plan_.PM_INPUT[L];
    const bool ownDbd =
        !(plan_.PM_WIN_DBD_MODE[L] <= 0 || (plan_.PM_WIN_DBD_MODE[L] == 1 && !ich_.check_dbd_input(fd, p)));
    const int firstIch = ich_.first(w) >= 0 ? ich_.first(w) : 0;
    uint32_t bases[5];
    for (int b = 0; b < 5; ++b)
        bases[b] = ownDbd ? ich_.dbdMemory(w)[b] : panel_.PS_MEM_SC[firstIch][b];
    const int pitch = ownDbd ? ich_.dbdPitch(w) : panel_.PS_MEM_PITCH;
    // Under vertical mirroring the pitch register holds 256 - pitch, the 8-bit two's complement of
    // -pitch; for example 16 becomes 240.
    const int pitchReg = plan_.PM_WIN_VMIRROR[L] ? 256 - pitch : pitch;

    _ImageWindowDef2_St oact[8];
    plan_.calc_oact(owin, oact, w);
    _ScalingSt s{};
    c331_window_plan::calc_scaling(iwin, owin, &s);
    const uint32_t hz = s.hzoom, vz = s.vzoom;
    const MemFactor mf = memFactor(inputs_.PM_MEM_WMODE[L]);
    // When shrinking (mode 1), the start is scaled from HST - 1 by shrink/65536 and one unit is
    // added. Otherwise HST is used as is. The horizontal start is turned into memory units by the
    // write mode, and the vertical one into lines times lineUnit.
    const int64_t lineUnit = static_cast<int64_t>(pitch) * 1024;
    const int64_t hStart =
        (s.hmode == 1 ? ((static_cast<int64_t>(s.hshrink) * (iwin.HST - 1)) >> 16) * mf.factor + mf.factor
                      : static_cast<int64_t>(iwin.HST) * mf.factor) /
        mf.divisor;
    const int64_t vStart = s.vmode == 1
                               ? ((static_cast<int64_t>(s.vshrink) * (iwin.VST - 1)) >> 16) * lineUnit + lineUnit
                               : static_cast<int64_t>(iwin.VST) * lineUnit;

    const int cols = std::clamp(plan_.PM_WIN_SHAPE[w][0], 0, 8), rows = std::clamp(plan_.PM_WIN_SHAPE[w][1], 0, 8);
    // Memory start and starting phase of each column and row.
    struct Piece {
        int64_t mem;
        int phase;
    };
    // Each column or row gets the source position of its first output dot. When zooming, positions
    // from 5 up start 4 earlier in memory with a phase in 1/256 units. Unzoomed pieces start at
    // their running total, counted from the right under horizontal mirroring.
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
    // If any tile begins below 10 dots or 3 lines from the panel origin, every tile of the window
    // gets zero width or height.
    bool anyLowH = false, anyLowV = false;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < cols; ++i) {
            anyLowH = anyLowH || oact[i].HST + panel_.PS_ACTHST < 10;
            anyLowV = anyLowV || oact[r].VST + panel_.PS_ACTVST < 3;
        }
    // The first output channel links to the window's first input channel. Later ones set 0x1000
    // and name that first output channel.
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
            // Each of the five frame bases is offset by this column's dots in memory units, this
            // row's lines, and the window's start.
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
            // Each channel also gets its memory mode code and its vertical zoom taps.
            set_oscwct(fd, c);
            set_lut_vzoom_4sym(fd, static_cast<int>(vz), c);
        }
    }
}

void c331_output_apply::set_oscwct(int fd, int c)
{
    (void)fd;
    // Write modes 1 to 3 map to their codes. Any other mode, or a channel without a valid window,
    // writes 0 or nothing.
    if (c < 0 || c > 7)
        return;
    const int w = plan_.PM_WIN_NUM[c];
    if (w < 0 || w > 5)
        return;
    int L = w, other = -1;
    plan_.check_stitching_win(&L, &other);
    static const uint32_t codes[4] = {0, 0x80, 0x01, 0x11};
    const int m = inputs_.PM_MEM_WMODE[L];
    wr(0x006901 + 0x100 * c, (m >= 1 && m <= 3) ? codes[m] : 0);
}

void c331_output_apply::set_lut_vzoom_4sym(int fd, int vzoom, int c)
{
    (void)fd;
    if (c < 0 || c > 7)
        return;
    for (int i = 0; i < 24; ++i) {
        // A vertical zoom below 1 writes 64 at tap 0 and 0 elsewhere.
        const int v = vzoom < 1 ? (i == 0 ? 64 : 0) : kVzoom[i];
        wr(0x0A6801 + 0x100 * i, static_cast<uint32_t>(v & 0xFF), 0x10 * c);
    }
}

void c331_output_apply::set_input_bkg2(int fd, int w, int onoff)
{
    (void)fd;
    if (w < 0 || w > 5)
        return;
    const int p = plan_.PM_INPUT[w];
    // The background is forced on by onoff. Otherwise it is off while the pattern generator runs,
    // and on for an invalid or signal-less port.
    int on;
    if (onoff)
        on = 1;
    else if (zuvApi_IsPatternGen())
        on = 0;
    else
        on = (p < 0 || p > 5 || intake_.PI_STATE[p] == 0) ? 1 : 0;
    // A forced color turns it on, and dot-by-dot mode then turns it off. Flag bit 0 of the window
    // overrides both with 1.
    if (panel_.g_force_bkcolor == 1)
        on = 1;
    if (plan_.PM_WIN_DBD_MODE[w] > 0)
        on = 0;
    const bool black = w < plan_.wincnt && (plan_.gWininfo[w].flags & 1);
    for (int c = 0; c < 8; ++c) {
        if (plan_.PM_WIN_NUM[c] != w)
            continue;
        wr(0x084903, panel_.g_force_bkcolor == 1 ? 0x00FF00 : 0, 0x10 * c);
        wr(0x084801, black ? 1 : on, 0x10 * c);
    }
}

void c331_output_apply::win_freeze_sel(int fd, int win, int freeze)
{
    (void)fd;
    uint8_t och[8];
    // Only the first channel that windowChannels reports is written: 2 for a freeze with bit 2,
    // else 1.
    if (plan_.windowChannels(win, och) == 0)
        return;
    if (och[0] > 7)
        return;
    wr(0x100901, (freeze & 2) ? 2 : 1, 0x10 * och[0]);
}

void c331_output_apply::c331_SetWinPriority1(int fd)
{
    for (int w = 0; w < 6; ++w) {
        C331_DBG("\t win_%d, zuv_layer_%d ==> ", w, w < plan_.wincnt ? plan_.gWininfo[w].layer : 0);
        // Priority is 5 - layer, or 0 for windows past wincnt. update_overlay_info sorts by rising
        // priority, so layer 0 comes last in each group.
        plan_.PM_OVERLAY_PRI[w] = w < plan_.wincnt ? 5 - plan_.gWininfo[w].layer : 0;
        C331_DBG("layer_%d\n", plan_.PM_OVERLAY_PRI[w]);
    }
    update_overlay_info();
    set_overlay(fd);
    reset_layer_coef(fd, 0);
}

void c331_output_apply::wait1_pivs2(int chip)
{
    // Among windows being changed, the one whose input has the lowest PI_FV below 120 is waited on
    // through its first input channel. When there is none, this sleeps 45 ms.
    int best = -1;
    double bestFv = 120.0;
    for (int w = 0; w < 6; ++w) {
        if (!plan_.g_chg_input[w] && !plan_.g_chg_dbd[w] && !plan_.win_enable[w])
            continue;
        const int port = plan_.PM_INPUT[w];
        if (port < 0 || port > 5)
            continue;
        if (intake_.PI_FV[port] < bestFv) {
            bestFv = intake_.PI_FV[port];
            best = w;
        }
    }
    if (best >= 0 && ich_.first(best) >= 0 && ich_.first(best) <= 7) {
        inputs_.wait1_pivs(chip, ich_.first(best));
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
}
