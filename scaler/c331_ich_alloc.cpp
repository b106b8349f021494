// Input channel allocation: which of the eight input channels capture each
// window's input, keeping pairs free for the V-by-One inputs and moving
// another window's channel when that is the only way; the source selection
// and dual split of the channels; the frame memory and capture windows of
// dot-by-dot windows.
#include "scaler/c331_manage.h"

#include "scaler/c331_debug.h"

#include <cstdio>

namespace {
bool shownWin(const c331_manage &m, int w) { return w >= 0 && w < 6 && m.PM_WIN_SHAPE[w][0] && m.PM_WIN_SHAPE[w][1]; }

int demandOf(const c331_manage &m, int w)
{
    const int mode = m.PM_WIN_DBD_MODE[w];
    if (mode <= 1) {
        const int p = m.PM_INPUT[w];
        if (p >= 0 && p <= 3)
            return 1;
        return (p == 4 || p == 5) ? 2 : 0;
    }
    if (mode < 30)
        return 2;
    if (mode < 40)
        return 3;
    if (mode <= 51)
        return 4;
    return 0;
}

// Ports captured by the channels of a dot-by-dot window, in source order.
int dbdPorts(int mode, int ports[4])
{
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

int columnOffset(int wmode, int x)
{
    switch (wmode) {
    case 1: return (x / 5) * 16 + (x % 5) * 3;
    case 2: return ((x + 2) / 3 * 3) * 8 / 3;
    case 3: return 2 * x;
    default: return 4 * x;
    }
}
} // namespace

void c331_manage::rebuildIchLists()
{
    for (int w = 0; w < 6; ++w) {
        int n = 0;
        for (int c = 0; c < 8; ++c)
            if (ich_owner[c] == w)
                win_ich[w][n++] = c;
        for (int i = n; i < 8; ++i)
            win_ich[w][i] = -1;
        win_first_ich[w] = win_ich[w][0];
    }
}

int c331_manage::ichCount(int win) const
{
    int n = 0;
    while (n < 8 && win_ich[win][n] >= 0)
        ++n;
    return n;
}

int c331_manage::check_ich_all(int win)
{
    int total = 0;
    for (int w = 0; w < 6; ++w)
        if (shownWin(*this, w))
            total += demandOf(*this, w);
    if (total > 8) {
        C331_DBG("check_ich_all ret=%d\n", -1);
        return -1;
    }
    for (int c = 0; c < 8; ++c) {
        const int o = ich_owner[c];
        if (o < 0 || !shownWin(*this, o) || o == win)
            ich_owner[c] = -1;
    }
    rebuildIchLists();
    C331_DBG("check_ich_all ret=%d\n", total);
    return total;
}

int c331_manage::check_ich(int interlaced, int dual) const
{
    auto F = [&](int c) { return ich_owner[c] < 0; };
    if (dual) {
        static const int pairs[4] = {4, 6, 2, 0};
        for (int a : pairs)
            if (F(a) && F(a + 1))
                return a;
        return -1;
    }
    if (F(0))
        return (!F(2) && F(3)) ? 3 : 0;
    if (interlaced) {
        if (F(1))
            return 1;
        if (F(2))
            return 2;
        return F(3) ? 3 : -1;
    }
    if (F(2))
        return !F(1) ? 2 : 1;
    if (F(1))
        return 1;
    if (F(3))
        return 3;
    if (F(4) && F(6))
        return 4;
    if (F(4))
        return F(7) ? 7 : 4;
    if (F(6))
        return F(5) ? 5 : 6;
    if (F(5))
        return 5;
    return F(7) ? 7 : -1;
}

int c331_manage::adjust_ich(int interlaced, int dual, int win)
{
    auto F = [&](int c) { return ich_owner[c] < 0; };
    auto firstFree = [&](const int *list, int n) {
        for (int i = 0; i < n; ++i)
            if (F(list[i]))
                return list[i];
        return -1;
    };
    auto moveHolder = [&](int from, int to) {
        const int holder = ich_owner[from];
        ich_owner[to] = holder;
        ich_owner[from] = -1;
        if (holder >= 0 && holder < 6)
            g_chg_input[holder] = 2;
    };
    int result = -1;
    if (!dual) {
        if (!interlaced) {
            static const int all[8] = {0, 1, 2, 3, 4, 5, 6, 7};
            const int c = firstFree(all, 8);
            if (c >= 0) {
                ich_owner[c] = win;
                result = 0;
            }
        } else {
            static const int low[4] = {0, 1, 2, 3};
            static const int high[4] = {4, 5, 6, 7};
            int c = firstFree(low, 4);
            if (c >= 0) {
                ich_owner[c] = win;
                result = 0;
            } else {
                for (int ch = 0; ch < 4 && result < 0; ++ch) {
                    const int holder = ich_owner[ch];
                    const int hp = (holder >= 0 && holder < 6) ? PM_INPUT[holder] : -1;
                    if (hp >= 0 && hp < 6 && PI_PORT_INFO[hp].IP)
                        continue;
                    const int to = firstFree(high, 4);
                    if (to < 0)
                        break;
                    moveHolder(ch, to);
                    ich_owner[ch] = win;
                    result = 0;
                }
                if (result < 0) {
                    C331_DBG("ICH1-4 is not available!!!");
                    c = firstFree(high, 4);
                    if (c >= 0) {
                        ich_owner[c] = win;
                        result = 0;
                    }
                }
            }
        }
    } else {
        struct Try {
            int a;
            const int *dest;
            int n;
        };
        static const int d45[6] = {6, 7, 0, 1, 2, 3};
        static const int d67[4] = {0, 1, 2, 3};
        static const int d01[2] = {2, 3};
        const Try tries[3] = {{4, d45, 6}, {6, d67, 4}, {0, d01, 2}};
        for (const Try &t : tries) {
            for (int side = 0; side < 2 && result < 0; ++side) {
                const int keep = t.a + side, other = t.a + 1 - side;
                if (!F(keep))
                    continue;
                if (!F(other)) {
                    const int to = firstFree(t.dest, t.n);
                    if (to < 0)
                        continue;
                    moveHolder(other, to);
                }
                ich_owner[t.a] = ich_owner[t.a + 1] = win;
                result = 0;
            }
            if (result == 0)
                break;
        }
    }
    if (result < 0)
        C331_DBG("adjust_ich NG!!!");
    return result;
}

int c331_manage::set_input(int win, int port)
{
    if (win < 0 || win > 5)
        return 2;
    const int mode = PM_WIN_DBD_MODE[win];
    if (mode > 1 && g_chg_dbd[win] == 0)
        return 0;
    if (!shownWin(*this, win)) {
        C331_DBG("[set_input] win_%d, port_%d, window is unavailable\n", win, port);
        return 2;
    }
    if (check_ich_all(win) < 0) {
        C331_DBG("[set_input] win_%d, check_ich_all(win) fail\n", win);
        return 2;
    }
    int result = 0;
    if (mode <= 1) {
        if (port >= 0 && port <= 3) {
            const int ip = PI_PORT_INFO[port].IP ? 1 : 0;
            const int c = check_ich(ip, 0);
            if (c >= 0)
                ich_owner[c] = win;
            else
                result = adjust_ich(ip, 0, win) == 0 ? 1 : 2;
        } else if (port == 4 || port == 5) {
            const int c = check_ich(0, 1);
            if (c >= 0)
                ich_owner[c] = ich_owner[c + 1] = win;
            else
                result = adjust_ich(0, 1, win) == 0 ? 1 : 2;
        } else {
            result = 2;
        }
    } else if (mode <= 51) {
        const int need = mode < 30 ? 2 : (mode < 40 ? 3 : 4);
        for (int round = 0; round < need; ++round) {
            const int c = check_ich(0, 0);
            if (c >= 0) {
                ich_owner[c] = win;
                if (need == 4 && round == need - 1)
                    result = 0;
                continue;
            }
            if (adjust_ich(0, 0, win) != 0) {
                result = 2;
                break;
            }
            result = 1;
            if (need < 4)
                break;
        }
        if (result == 2)
            printf("set_input Dot-By-Dot Rare Case!!!   win=%d  port=%d\n", win, port);
    } else {
        printf("set_input Dot-By-Dot Rare Case!!!   win=%d  port=%d\n", win, port);
        result = 2;
    }
    rebuildIchLists();
    return result;
}

void c331_manage::reset_ich(int win)
{
    if (win < 0 || win > 5 || shownWin(*this, win))
        return;
    for (int i = 0; i < 8 && win_ich[win][i] >= 0; ++i)
        ich_owner[win_ich[win][i]] = -1;
    rebuildIchLists();
}

void c331_manage::set_idual(int chip, int ich, int enable, int port)
{
    (void)chip;
    if (ich < 0 || ich > 7)
        return;
    const int k = ich / 2;
    if (!enable) {
        wr(0x030801 + 0x900 * k, 0);
        return;
    }
    const _ImageWindowDef_st act = (port >= 0 && port < 6) ? PI_ACT[port] : _ImageWindowDef_st{0, 0, 0, 0};
    wr(0x030801 + 0x900 * k, 3);
    wr(0x030902 + 0x900 * k, static_cast<uint32_t>(act.HST));
    wr(0x030B02 + 0x900 * k, static_cast<uint32_t>(2 * act.HW));
}

void c331_manage::set_ichsel(int chip, int win)
{
    (void)chip;
    if (win < 0 || win > 5)
        return;
    const int mode = PM_WIN_DBD_MODE[win];
    C331_DBG("[set_ichsel] PM_WIN_DBD_MODE[win_%d]:%d\n", win, mode);
    const int first = win_ich[win][0];
    if (first < 0)
        return;
    auto code = [](int p) { return p <= 3 ? 2 * p : (p == 4 ? 8 : 12); };
    auto secondHalf = [&](int p) {
        const int lanes = PI_HDMI_INFO[p].lane;
        C331_DBG(lanes > 4 ? "\t port_%d 8 lane\n" : "\t port_%d 4 lane\n", p);
        return code(p) + (lanes > 4 ? 2 : 1);
    };
    if (mode <= 1) {
        const int p = PM_INPUT[win];
        if (p < 0 || p > 5)
            return;
        wr(0x001001 + 0x100 * first, static_cast<uint32_t>(code(p)));
        if (p >= 4 && first < 7)
            wr(0x001101 + 0x100 * first, static_cast<uint32_t>(secondHalf(p)));
        return;
    }
    int codes[4];
    int n = 0;
    switch (mode) {
    case 20: case 21: codes[0] = 0; codes[1] = 2; n = 2; break;
    case 22: case 23: codes[0] = 4; codes[1] = 6; n = 2; break;
    case 30: codes[0] = 0; codes[1] = 2; codes[2] = 4; n = 3; break;
    case 40: case 41: codes[0] = 0; codes[1] = 2; codes[2] = 4; codes[3] = 6; n = 4; break;
    case 50: case 51: codes[0] = 8; codes[1] = secondHalf(4); codes[2] = 12; codes[3] = secondHalf(5); n = 4; break;
    default: return;
    }
    for (int i = 0; i < n && i < 8 && win_ich[win][i] >= 0; ++i)
        wr(0x001001 + 0x100 * win_ich[win][i], static_cast<uint32_t>(codes[i]));
}

int c331_manage::check_dbd_input(int chip, int port)
{
    (void)chip;
    if (port < 0 || port > 5)
        return 0;
    const int limit = port <= 3 ? 2560 : 5120;
    return (PI_ACT_FULL[port].HW > limit || PI_ACT_FULL[port].VW > 2176) ? 1 : 0;
}

void c331_manage::reset_dbd_mem(int win)
{
    if (win < 0 || win > 5)
        return;
    for (int i = 0; i < 4; ++i) {
        const int b = win_dbd_blk[win][i];
        if (b >= 0 && b < 6)
            dbd_blk_use[b] = -1;
        win_dbd_blk[win][i] = -1;
    }
}

int c331_manage::set_dbd_mem(int chip, int win)
{
    if (win < 0 || win > 5)
        return -1;
    reset_dbd_mem(win);
    const int mode = PM_WIN_DBD_MODE[win];
    const int first = win_ich[win][0];
    if (mode <= 0 || first < 0)
        return -1;
    const int p = PM_INPUT[win];
    int need;
    if (mode == 1) {
        if (!check_dbd_input(chip, p)) {
            for (int i = 0; i < 5; ++i)
                win_dbd_mem[win][i] = PS_MEM_SC[first][i];
            win_dbd_pitch[win] = PS_MEM_PITCH;
            return 0;
        }
        need = (p == 4 || p == 5) ? 2 : 1;
    } else if (mode < 30) {
        need = 2;
    } else if (mode < 40) {
        need = 3;
    } else {
        need = 4;
    }
    const bool upward = mode == 1 || mode == 20 || mode == 22 || mode == 30 || mode == 40 || mode == 50;
    int got = 0, lowest = 6;
    for (int i = 0; i < 6 && got < need; ++i) {
        const int b = upward ? i : 5 - i;
        if (dbd_blk_use[b] >= 0)
            continue;
        dbd_blk_use[b] = 1;
        win_dbd_blk[win][got++] = b;
        if (b < lowest)
            lowest = b;
    }
    if (got < need) {
        printf("Dot-By-Dot memory assignment error!!!   win=%d  mode=%d  mem_cnt=%d  blk_cnt=%d\n", win, mode, need,
               got);
        reset_dbd_mem(win);
        return -1;
    }
    for (int i = 0; i < 5; ++i)
        win_dbd_mem[win][i] = PS_MEM_GRP[i] + dbd_blk_size * static_cast<uint32_t>(lowest);
    auto w = [&](int q) { return (q >= 0 && q < 6) ? PI_ACT_FULL[q].HW : 0; };
    int total;
    switch (mode) {
    case 20: total = w(0) + w(1); break;
    case 21: total = w(0); break;
    case 22: total = w(2) + w(3); break;
    case 23: total = w(2); break;
    case 30: total = w(0) + w(1) + w(2); break;
    case 40: total = w(0) + w(1) + w(2) + w(3); break;
    case 41: total = w(0) + w(1); break;
    case 50: total = w(4) + w(5); break;
    case 51: total = w(4); break;
    default: total = w(p); break;
    }
    win_dbd_pitch[win] = (total + 319) / 320;
    return 0;
}

void c331_manage::set_display_window_ich_dbd(int chip, int win, int dbd_mode)
{
    if (win < 0 || win > 5)
        return;
    const int n = ichCount(win);
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i)
        set_idual(chip, win_ich[win][i], 0, PM_INPUT[win]);
    if (set_dbd_mem(chip, win) < 0) {
        g_chg_input[win] = 0;
        g_chg_dbd[win] = 0;
        C331_DBG("[set_display_window_ich_dbd] g_chg_dbd[%d]:%d\n", win, 0);
        set_mct(chip, win, 0);
        return;
    }
    set_ichsel(chip, win);
    // Ports in source order and the capture of each channel.
    int ports[4];
    int need;
    const int p = PM_INPUT[win];
    const bool vboSingle = dbd_mode == 1 && (p == 4 || p == 5);
    if (dbd_mode == 1) {
        ports[0] = ports[1] = p;
        need = vboSingle ? 2 : 1;
    } else {
        need = dbdPorts(dbd_mode, ports);
    }
    if (need == 0 || n < need)
        return;
    const bool splitVbo = vboSingle || dbd_mode == 50 || dbd_mode == 51;
    const int wmode = PS_MEM_WMODE[win];
    PM_MEM_WMODE[win] = wmode;
    struct Cap {
        int hst, hw, vst, vw;
    } cap[4] = {};
    for (int i = 0; i < need; ++i) {
        const int q = ports[i];
        const _ImageWindowDef_st a = (q >= 0 && q < 6) ? PI_ACT_FULL[q] : _ImageWindowDef_st{0, 0, 0, 0};
        cap[i] = Cap{a.HST - 7, a.HW, a.VST + 1, a.VW};
        if (splitVbo) {
            const bool halves = PI_STATE[p >= 0 && p < 6 ? p : 0] <= 3;
            const bool second = (i % 2) == 1;
            if (halves)
                cap[i] = Cap{a.HST / 2 - 7, a.HW / 2, a.VST + 1, a.VW};
            else if (second)
                cap[i].hw = 0; // the first channel of the pair captures the port whole
        }
    }
    // Offsets of each channel inside the window's memory.
    const int W = cap[0].hw, H = cap[0].vw, P = win_dbd_pitch[win];
    const int pad = wmode == 2 ? (3 - W % 3) % 3 : 0;
    uint32_t offset[4] = {};
    const uint32_t rowOff = static_cast<uint32_t>(P) * static_cast<uint32_t>(H) * 1024u;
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
    const int *order = PM_WIN_ORDER[win];
    const uint32_t packed = (order[1] * 16 & 0x70) + (order[0] & 7) + (order[2] << 8 & 0x700) +
                            (order[3] << 12 & 0x7000) + (order[4] << 16 & 0x70000);
    const int firstCh = win_ich[win][0];
    for (int i = 0; i < need; ++i) {
        const int c = win_ich[win][i];
        const int o = 0x10 * c;
        wr(0x100901, i == 0 ? 1 : static_cast<uint32_t>(firstCh + 8), o);
        wr(0x101702, static_cast<uint32_t>(cap[i].hst), o);
        wr(0x101902, static_cast<uint32_t>(cap[i].hw), o);
        wr(0x101B02, static_cast<uint32_t>(cap[i].vst), o);
        wr(0x101D02, static_cast<uint32_t>(cap[i].vw), o);
        for (int a = 0x42; a <= 0x4C; ++a)
            wr(0x110001 | a << 8, 0, o);
        for (int b = 0; b < 5; ++b)
            wr(0x161C04 + 0x400 * b, win_dbd_mem[win][b] + offset[i], o);
        wr(0x163101, static_cast<uint32_t>(P), o);
        wr(0x166603, packed, o);
        wr(0x007101 + 0x100 * c, memWriteCode(wmode));
    }
    set_mct(chip, win, 0);
    if (dbd_mode == 1)
        set_ip(chip, firstCh);
}

void c331_manage::initWindowTables()
{
    for (int c = 0; c < 8; ++c) {
        ich_owner[c] = -1;
        PM_WIN_NUM_snap[c] = 6;
    }
    for (int w = 0; w < 6; ++w) {
        for (int i = 0; i < 8; ++i)
            win_ich_snap[w][i] = -1;
        for (int i = 0; i < 4; ++i)
            win_dbd_blk[w][i] = -1;
        dbd_blk_use[w] = -1;
        PM_WIN_STITCHING[w] = w;
        win_frozen[w] = 0;
    }
    rebuildIchLists();
}
