// Input channel allocation: the channel owner table, the window lists and
// the frame-memory blocks of dot-by-dot windows.
#include "scaler/c331_ich_alloc.h"

#include "platform/line_log.h"
#include "scaler/c331_debug.h"

#include <cstdio>

c331_ich_alloc::c331_ich_alloc(const Windows &windows) : v_(windows) { reset(); }

// Throughout this class, -1 marks a free channel, an unused block or an empty slot. The lists are
// rebuilt so that win_ich matches the cleared owner table.
void c331_ich_alloc::reset()
{
    for (int c = 0; c < 8; ++c)
        ich_owner[c] = -1;
    for (int w = 0; w < 6; ++w) {
        for (int i = 0; i < 8; ++i)
            win_ich_snap[w][i] = -1;
        for (int i = 0; i < 4; ++i)
            win_dbd_blk[w][i] = -1;
        dbd_blk_use[w] = -1;
    }
    rebuildIchLists();
}

bool c331_ich_alloc::shown(int w) const { return w >= 0 && w < 6 && v_.shape[w][0] && v_.shape[w][1]; }

// Channels a window needs: one for an HDMI port, a pair for a V-by-One port,
// two to four for a dot-by-dot window joined from several ports.
int c331_ich_alloc::demandOf(int w) const
{
    const int mode = v_.dbdMode[w];
    // For modes 0 and 1, the demand follows the port: 1 for ports 0-3, 2 for ports 4-5, 0 for
    // anything else. Modes above 51 demand nothing.
    if (mode <= 1) {
        const int p = v_.port[w];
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

// Derives win_ich from ich_owner, listing each window's channels in ascending order and padding
// with -1. It has to follow every change to ich_owner, or channels() and ichCount() would report
// stale lists.
void c331_ich_alloc::rebuildIchLists()
{
    for (int w = 0; w < 6; ++w) {
        int n = 0;
        for (int c = 0; c < 8; ++c)
            if (ich_owner[c] == w)
                win_ich[w][n++] = c;
        for (int i = n; i < 8; ++i)
            win_ich[w][i] = -1;
    }
}

// Counts entries up to the first -1, so the list must stay packed from the front.
int c331_ich_alloc::ichCount(int win) const
{
    const int32_t *list = channels(win);
    int n = 0;
    while (n < 8 && list[n] >= 0)
        ++n;
    return n;
}

// Sums the demand of every shown window. Over 8 fails and changes nothing; for example, two
// V-by-One windows plus four HDMI windows need exactly 8. Otherwise it frees the channels of
// hidden windows and of win itself, so win can be placed again.
int c331_ich_alloc::check_ich_all(int win)
{
    int total = 0;
    for (int w = 0; w < 6; ++w)
        if (shown(w))
            total += demandOf(w);
    if (total > 8) {
        C331_DBG("check_ich_all ret=%d\n", -1);
        return -1;
    }
    for (int c = 0; c < 8; ++c) {
        const int o = ich_owner[c];
        if (o < 0 || !shown(o) || o == win)
            ich_owner[c] = -1;
    }
    rebuildIchLists();
    C331_DBG("check_ich_all ret=%d\n", total);
    return total;
}

// Picks a channel without moving any other window, or returns -1. In dual mode it tries the pairs
// 4, 6, 2 and 0 and returns the even channel of the first pair that is fully free.
int c331_ich_alloc::check_ich(int interlaced, int dual) const
{
    auto F = [&](int c) { return ich_owner[c] < 0; };
    if (dual) {
        static const int pairs[4] = {4, 6, 2, 0};
        for (int a : pairs)
            if (F(a) && F(a + 1))
                return a;
        return -1;
    }
    // When channel 0 is free, channel 3 is returned instead only if 2 is taken and 3 is free. For
    // example, owners {-,-,A,-,...} give 3.
    if (F(0))
        return (!F(2) && F(3)) ? 3 : 0;
    // Interlaced input is only placed on channels 0-3.
    if (interlaced) {
        if (F(1))
            return 1;
        if (F(2))
            return 2;
        return F(3) ? 3 : -1;
    }
    // Progressive input: 2 if 1 is taken, else 1; then 3. After that the upper channels: 4 if 4
    // and 6 are free, 7 before 4, 5 before 6, then 5, then 7.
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

// Fallback when check_ich finds nothing. It may move another window's channel, and marks that
// window with changeKind 2. Returns 0 on success and -1 when nothing fits.
int c331_ich_alloc::adjust_ich(int interlaced, int dual, int win)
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
            v_.changeKind[holder] = 2;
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
                // Only a holder on a non-interlaced port is moved out of 0-3, to the first free
                // channel in 4-7. Win then takes the freed low channel.
                for (int ch = 0; ch < 4 && result < 0; ++ch) {
                    const int holder = ich_owner[ch];
                    const int hp = (holder >= 0 && holder < 6) ? v_.port[holder] : -1;
                    if (hp >= 0 && hp < 6 && v_.ports[hp].IP)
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
        // Pairs (4,5), (6,7) and (0,1) are tried in that order. If either half of a pair is free,
        // the other half's holder is moved to the first free entry of that pair's destination
        // list. Example: 4 free, 5 held by window 2, 6 free: window 2 moves to 6 and win gets 4
        // and 5.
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

// Returns 0 when the channels were placed directly, 1 when other windows were moved through
// adjust_ich, and 2 on failure. A dot-by-dot window whose relayout flag is 0 is left as it is and
// returns 0. check_ich_all also frees win's own channels before it is placed again.
int c331_ich_alloc::set_input(int win, int port)
{
    if (win < 0 || win > 5)
        return 2;
    const int mode = v_.dbdMode[win];
    if (mode > 1 && v_.relayout[win] == 0)
        return 0;
    if (!shown(win)) {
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
            const int ip = v_.ports[port].IP ? 1 : 0;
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
        // The channel count follows the mode; for example, mode 41 needs 4.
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
            platform::LineLog::print("set_input Dot-By-Dot Rare Case!!!   win=%d  port=%d\n", win, port);
    } else {
        platform::LineLog::print("set_input Dot-By-Dot Rare Case!!!   win=%d  port=%d\n", win, port);
        result = 2;
    }
    // Runs on every path past the demand check, so owners() and channels() agree afterwards.
    rebuildIchLists();
    return result;
}

void c331_ich_alloc::reset_ich(int win)
{
    // Only a hidden window gives up its channels; a shown one keeps them.
    if (win < 0 || win > 5 || shown(win))
        return;
    for (int i = 0; i < 8 && win_ich[win][i] >= 0; ++i)
        ich_owner[win_ich[win][i]] = -1;
    rebuildIchLists();
}

// Returns 1 when the port's full active size goes past a limit: width over 2560 for ports 0-3,
// over 5120 for ports 4-5, or height over 2176. For example, 3840x2160 gives 1 on port 1 and 0 on
// port 4.
int c331_ich_alloc::check_dbd_input(int chip, int port) const
{
    (void)chip;
    if (port < 0 || port > 5)
        return 0;
    const int limit = port <= 3 ? 2560 : 5120;
    return (v_.actFull[port].HW > limit || v_.actFull[port].VW > 2176) ? 1 : 0;
}

void c331_ich_alloc::reset_dbd_mem(int win)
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

// Win must already have a channel. A mode 1 input within the limits reuses its first channel's
// memory and the shared pitch, and takes no blocks. Otherwise the needed blocks are taken
// bottom-up for modes 1, 20, 22, 30, 40 and 50, and top-down for the rest. A shortfall releases
// them all.
int c331_ich_alloc::set_dbd_mem(int chip, int win)
{
    if (win < 0 || win > 5)
        return -1;
    reset_dbd_mem(win);
    const int mode = v_.dbdMode[win];
    const int first = win_ich[win][0];
    if (mode <= 0 || first < 0)
        return -1;
    const int p = v_.port[win];
    int need;
    if (mode == 1) {
        if (!check_dbd_input(chip, p)) {
            for (int i = 0; i < 5; ++i)
                win_dbd_mem[win][i] = v_.channelMemory[first][i];
            win_dbd_pitch[win] = v_.channelPitch;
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
        // The value 1 only marks the block as used; the owning window is recorded in win_dbd_blk.
        dbd_blk_use[b] = 1;
        win_dbd_blk[win][got++] = b;
        if (b < lowest)
            lowest = b;
    }
    if (got < need) {
        platform::LineLog::print("Dot-By-Dot memory assignment error!!!   win=%d  mode=%d  mem_cnt=%d  blk_cnt=%d\n",
                                 win, mode, need, got);
        reset_dbd_mem(win);
        return -1;
    }
    // The memory base is each group address plus kBlockSize times the lowest block taken.
    for (int i = 0; i < 5; ++i)
        win_dbd_mem[win][i] = v_.groupMemory[i] + kBlockSize * static_cast<uint32_t>(lowest);
    auto w = [&](int q) { return (q >= 0 && q < 6) ? v_.actFull[q].HW : 0; };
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
    // The pitch is the total width in units of 320, rounded up: 7680 gives 24 and 1921 gives 7.
    win_dbd_pitch[win] = (total + 319) / 320;
    return 0;
}

// Keeps a copy of the current lists, which snapshot() returns for later comparison.
void c331_ich_alloc::takeSnapshot()
{
    for (int w = 0; w < 6; ++w)
        for (int i = 0; i < 8; ++i)
            win_ich_snap[w][i] = win_ich[w][i];
}

int c331_ich_alloc::owner(int ich) const { return (ich >= 0 && ich < 8) ? ich_owner[ich] : -1; }

const int32_t *c331_ich_alloc::channels(int win) const
{
    // An out-of-range window gets a static all -1 list, so callers can still walk eight entries.
    static const int32_t none[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    return (win >= 0 && win < 6) ? win_ich[win] : none;
}

const int32_t *c331_ich_alloc::snapshot(int win) const
{
    static const int32_t none[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    return (win >= 0 && win < 6) ? win_ich_snap[win] : none;
}

const uint32_t *c331_ich_alloc::dbdMemory(int win) const
{
    static const uint32_t none[5] = {};
    return (win >= 0 && win < 6) ? win_dbd_mem[win] : none;
}

int32_t c331_ich_alloc::dbdPitch(int win) const { return (win >= 0 && win < 6) ? win_dbd_pitch[win] : 0; }

int c331_ich_alloc::dbdBlock(int win, int i) const
{
    return (win >= 0 && win < 6 && i >= 0 && i < 4) ? win_dbd_blk[win][i] : -1;
}

bool c331_ich_alloc::blockInUse(int block) const { return block >= 0 && block < 6 && dbd_blk_use[block] >= 0; }
