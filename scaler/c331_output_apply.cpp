// Layers, overlay, freeze and the ordered output apply: set_output takes up
// the inputs of the changed windows, programs their input and output sides,
// rebuilds the layer order and overlay, and hides the change by freezing the
// output channels or by fading the one changed window out and in.
#include "platform/line_log.h"
#include "scaler/c331_manage.h"

#include "scaler/c331_debug.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
uint32_t pack2(const int32_t *s)
{
    return static_cast<uint32_t>((s[1] * 16 & 0x70) + (s[0] & 7) + (s[2] << 8 & 0x700) + (s[3] << 12 & 0x7000));
}
uint32_t pack3(const int32_t *s) { return pack2(s) + static_cast<uint32_t>(s[4] << 16 & 0x70000); }
} // namespace

void c331_manage::holdOutput() { ++output_hold_; }

void c331_manage::releaseOutput()
{
    if (output_hold_ > 0 && --output_hold_ == 0 && output_wanted_) {
        output_wanted_ = false;
        set_output(regs_.fd());
    }
}

void c331_manage::wait1_povs(int fd, int ch)
{
    (void)fd;
    if (ch < 0 || ch > 7)
        return;
    wr(0x050901, 1u << ch);
    wr(0x002901, 0x80);
    for (int i = 0; i < kPovsPolls; ++i) {
        if ((rd(0x052301) >> ch) & 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    wr(0x050901, 0);
    wr(0x002901, 0);
}

void c331_manage::update_overlay_info()
{
    for (int w = 0; w < 6; ++w) {
        int n = 0;
        for (int c = 0; c < 8; ++c)
            if (PM_WIN_NUM[c] == w)
                win_och_list[w][n++] = c;
        for (int i = n; i < 8; ++i)
            win_och_list[w][i] = -1;
    }
    auto pri = [&](int c) {
        const int w = PM_WIN_NUM[c];
        return (w >= 0 && w < 6) ? PM_OVERLAY_PRI[w] : 0;
    };
    for (int p = 0; p < 8; ++p) {
        int n = 0;
        for (int c = 0; c < 8 && n < 8; ++c)
            if (PM_OVERLAY[c] == static_cast<uint32_t>(p + 1))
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

void c331_manage::set_overlay(int fd)
{
    (void)fd;
    for (int g = 0; g < 8; ++g) {
        uint32_t v = 0;
        // One nibble per layer: the four bytes hold all eight layers.
        for (int k = 0; k < g_och_layer_cnt[g] && k < 8; ++k)
            v |= static_cast<uint32_t>(8 + g_och_layer[g][k]) << (4 * k);
        wr(0x0E0904, v, 0x10 * g);
    }
}

void c331_manage::reset_layer_coef(int fd, int mode)
{
    (void)fd;
    const uint32_t modeVal = mode == 0 ? 0 : (mode == 1 ? 256 : 512);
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

void c331_manage::set_layer_coef(int fd, int w, int cnt, int dir)
{
    platform::LineLog::print("set_layer_coef  win=%d  cnt=%d  dir=%d\n", w, cnt, dir);
    if (cnt < 0 || w < 0 || w > 5)
        return;
    for (int step = 0; step <= cnt; ++step) {
        const int a = cnt == 0 ? 128 : (step * 128) / cnt;
        const uint32_t coef = static_cast<uint32_t>(dir ? a : 128 - a);
        const uint32_t comp = 128 - coef;
        wr(0x002201, 255);
        wr(0x002301, 255);
        for (int g = 0; g < 4; ++g) {
            int k = -1;
            for (int i = 0; i < g_och_layer_cnt[g]; ++i) {
                const int c = g_och_layer[g][i];
                if (c >= 0 && c < 8 && PM_WIN_NUM[c] == w)
                    k = i;
            }
            if (k < 0)
                continue;
            const int o = 0x10 * g;
            const uint32_t modeVal = k <= 3 ? 0 : (k == 4 ? 256 : 512);
            const int kk = k <= 3 ? k : 3;
            wr(0x0E0F02, modeVal, o);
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

void c331_manage::reset_act(int fd, int mode)
{
    (void)fd;
    if (mode == 0 || mode == 2)
        for (int k = 0; k < 8; ++k)
            if (ich_.owner(k) < 0)
                wr(0x101902, 0, 0x10 * k);
    if (mode == 1 || mode == 2) {
        for (int c = 0; c < 8; ++c) {
            const int w = PM_WIN_NUM[c];
            const bool active = w >= 0 && w < 6 && PM_WIN_SHAPE[w][0] * PM_WIN_SHAPE[w][1] != 0 &&
                                PM_AREA_NUM[c] < PM_WIN_SHAPE[w][0] * PM_WIN_SHAPE[w][1];
            if (!active)
                wr(0x084202, 0, 0x10 * c);
        }
    }
}

void c331_manage::set_freeze(int fd, int on)
{
    if (!on) {
        for (int i = 0; i < 6; ++i) {
            const int L = (PM_WIN_STITCHING[i] >= 0 && PM_WIN_STITCHING[i] < 6) ? PM_WIN_STITCHING[i] : i;
            const uint32_t v = pack2(PM_WIN_ORDER[L]);
            for (int c = 0; c < 8; ++c)
                if (PM_WIN_NUM[c] == i)
                    wr(0x166C02, v, 0x10 * c);
            win_frozen[i] = 0;
        }
        return;
    }
    int wins[6], ichs[6], n = 0;
    for (int w = 0; w < 6; ++w) {
        if (!win_enable[w] && !g_chg_input[w] && !g_chg_dbd[w])
            continue;
        const int k = ich_.snapshot(w)[0] >= 0 ? ich_.snapshot(w)[0] : ich_.first(w);
        wins[n] = w;
        ichs[n] = k;
        ++n;
    }
    set_rtct(fd, 0);
    if (n == 0)
        return;
    const int k0 = ichs[0];
    int b0 = 0;
    if (k0 >= 0 && k0 < 8) {
        wr(0x100901, 2, 0x10 * k0);
        b0 = static_cast<int>((rd(0xAB4701 + 0x100 * k0) >> 2) & 3);
    }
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
    for (int i = 0; i < n; ++i) {
        const int32_t *list = ich_.snapshot(wins[i])[0] >= 0 ? ich_.snapshot(wins[i]) : ich_.channels(wins[i]);
        for (int j = 0; j < 8 && list[j] >= 0; ++j)
            wr(0x000801 + 0x100 * list[j], 1);
    }
    wait1_povs(fd, 0);
    int32_t *sel = PM_WIN_ORDER[wins[0]];
    std::swap(sel[(b0 + 3) & 3], sel[4]);
    const uint32_t packed = pack3(sel);
    for (int i = 0; i < n; ++i) {
        const int32_t *list = ich_.snapshot(wins[i])[0] >= 0 ? ich_.snapshot(wins[i]) : ich_.channels(wins[i]);
        for (int j = 0; j < 8 && list[j] >= 0; ++j)
            wr(0x166603, packed, 0x10 * list[j]);
        win_frozen[wins[i]] = 1;
    }
    const int32_t one[4] = {sel[4], sel[4], sel[4], sel[4]};
    const uint32_t hold = pack2(one);
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < n; ++i)
            if (PM_WIN_NUM_snap[c] == wins[i])
                wr(0x166C02, hold, 0x10 * c);
}

void c331_manage::set_output(int fd)
{
    if (output_hold_ > 0) {
        output_wanted_ = true;
        return;
    }
    ++output_count;
    // 1-2. Inputs of the windows that changed.
    for (int w = 0; w < 6; ++w)
        ich_.reset_ich(w);
    for (int w = 0; w < 6; ++w) {
        const bool take = g_chg_input[w] == 1 || g_chg_input[w] == 3 || g_chg_dbd[w] || (win_enable[w] && ich_.first(w) < 0);
        if (take && ich_.set_input(w, PM_INPUT[w]) == 2) {
            g_chg_input[w] = 0;
            g_chg_dbd[w] = 0;
        }
    }
    // 3. One window changing its source alone, with fade on, is faded.
    int fadeCount = 0, fadeWin = -1;
    bool others = false;
    for (int w = 0; w < 6; ++w) {
        if (g_chg_input[w] == 1 && PM_WIN_FADE_EN[w]) {
            ++fadeCount;
            fadeWin = w;
        }
        if (win_enable[w] || g_chg_input[w] == 2 || g_chg_input[w] == 3 || g_chg_dbd[w] ||
            (g_chg_input[w] == 1 && !PM_WIN_FADE_EN[w]))
            others = true;
    }
    const bool fade = fadeCount == 1 && !others && !overlay_pending;
    // 4-5.
    check_stitching_chg();
    if (fade)
        set_layer_coef(fd, fadeWin, PM_WIN_FADE_OUT[fadeWin], 0);
    else
        set_freeze(fd, 1);
    // 6. Input side.
    bool touched[6] = {};
    for (int w = 0; w < 6; ++w) {
        if (!win_enable[w] && !g_chg_input[w] && !g_chg_dbd[w])
            continue;
        touched[w] = true;
        calc_iwin2(w);
        calc_owin2(w);
        if (PM_WIN_DBD_MODE[w] > 0)
            set_display_window_ich_dbd(fd, w, PM_WIN_DBD_MODE[w]);
        else
            set_display_window_ich(fd, IWIN[w], OWIN[w], w);
    }
    // 7.
    reset_act(fd, 0);
    wait1_pivs2(fd);
    wait1_pivs2(fd);
    set_rtct(fd, 2);
    // 8. Output side.
    for (int w = 0; w < 6; ++w) {
        if (!win_enable[w] && !g_chg_input[w] && !g_chg_dbd[w] && !win_attr_chg[w])
            continue;
        touched[w] = true;
        set_display_window_och(fd, IWIN[w], OWIN[w], w);
        set_input_bkg2(fd, w, 0);
    }
    // 9. Layers and overlay after a relayout.
    if (overlay_pending || global_chg) {
        update_overlay_info();
        set_overlay(fd);
        reset_layer_coef(fd, 0);
        overlay_pending = 0;
        global_chg = 0;
    }
    // 10-12.
    reset_act(fd, 1);
    if (fade)
        set_layer_coef(fd, fadeWin, PM_WIN_FADE_IN[fadeWin], 1);
    else
        set_freeze(fd, 0);
    set_rtct(fd, 1);
    // 13. Snapshot.
    for (int c = 0; c < 8; ++c)
        PM_WIN_NUM_snap[c] = PM_WIN_NUM[c];
    ich_.takeSnapshot();
    // 14. Dot-by-dot memory of windows that no longer need their own.
    for (int w = 0; w < 6; ++w)
        if (PM_WIN_DBD_MODE[w] <= 0 || (PM_WIN_DBD_MODE[w] == 1 && !ich_.check_dbd_input(fd, PM_INPUT[w])))
            ich_.reset_dbd_mem(w);
    // A window the operator froze stays frozen through the reprogramming.
    for (int w = 0; w < wincnt && w < 6; ++w)
        if (touched[w] && (gWininfo[w].flags & 2))
            win_freeze_sel(fd, w, 2);
    // 15.
    for (int w = 0; w < 6; ++w)
        win_enable[w] = g_chg_input[w] = win_attr_chg[w] = g_chg_dbd[w] = win_changed[w] = 0;
}

void c331_manage::syncOsdPanel()
{
    c331_osd::Panel p;
    p.hw = PS_PANEL_HW;
    p.vw = PS_PANEL_VW;
    p.hshape = PS_PANEL_HSHAPE;
    p.vshape = PS_PANEL_VSHAPE;
    p.acthw = PS_ACTHW;
    p.actvw = PS_ACTVW;
    p.acthst = PS_ACTHST;
    p.actvst = PS_ACTVST;
    p.memOsd = PS_MEM_OSD;
    p.memOsd1 = PS_MEM_OSD1;
    p.originX = pnl.xoffs;
    osd_.setPanel(p);
}

// The whole redraw is one flash sequence: the drawing engine shares its
// registers with the flash controller's DMA, and the fonts it draws with
// must not change under it.
void c331_manage::update_osd(int fd)
{
    std::lock_guard<std::mutex> sequence(sflash_.sequence());
    osd_.beginRedraw();
    const c331_osd::Params &p = osd_.params();
    const bool chars = p.PM_OSD_DATA_MODE != 0;
    if (!chars)
        osd_.load_bmp();
    const int32_t w = chars ? p.PS_BG_HACT : p.PS_BMP_HACT;
    const int32_t h = chars ? p.PS_BG_VACT : p.PS_BMP_VACT;
    osd_.setMemoryWidth(w);
    if (chars) {
        osd_.osd_paint(fd, 0, w, 0, h, p.PS_BG_TRANS ? 255 : 1, PS_MEM_OSD);
        osd_.gen_char(fd);
        wait1_povs(fd, 0);
        osd_.set_char_color(fd);
    } else {
        sflash_.osd_write_dma_sfl(fd, p.PS_BMP_ADDR, static_cast<int>(PS_SFL_ADDR), 0, w * h);
        osd_.osd_copy(fd, PS_SFL_ADDR, PS_MEM_OSD, w, h, 1);
        wait1_povs(fd, 0);
        wr(0xFF0101, 1);
        sflash_.osd_write_dma_sfl(fd, p.PS_BMPCP_ADDR, 0, 4, static_cast<int>(c331_sflash::kPaletteBytes));
        wr(0xFF0101, 0);
    }
    set_rtct(fd, 2);
    osd_.set_osd(fd, 0);
    set_rtct(fd, 1);
    wait1_povs(fd, 0);
    // The visible part of the plane, four times side by side and one under
    // the other in the displayed plane (room for the scroll to wrap).
    const int32_t left = p.PM_OSD_INPUT_OFFSET[0], top = p.PM_OSD_INPUT_OFFSET[2];
    const int32_t w2 = w - left - p.PM_OSD_INPUT_OFFSET[1];
    const int32_t h2 = h - top - p.PM_OSD_INPUT_OFFSET[3];
    if (w2 < 0 || h2 < 0)
        return;
    const uint32_t pitch = static_cast<uint32_t>(p.g_osd_mwi) * 128u * (p.g_osd_mwi_shift ? 4u : 1u);
    const uint32_t src = PS_MEM_OSD + static_cast<uint32_t>(left) + static_cast<uint32_t>(top) * pitch;
    const int32_t at[4][2] = {{0, 0}, {w2, 0}, {0, h2}, {w2, h2}};
    for (const auto &a : at)
        osd_.osd_copy(fd, src, PS_MEM_OSD1 + static_cast<uint32_t>(a[0]) + static_cast<uint32_t>(a[1]) * pitch, w2,
                      h2, 0);
    set_rtct(fd, 2);
    osd_.set_osd(fd, 1);
    osd_.set_scroll(fd);
    set_rtct(fd, 1);
}
