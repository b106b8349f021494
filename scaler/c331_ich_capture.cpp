// Input channel capture set-up: the source selection and dual split of the
// channels a window holds (c331_ich_alloc decides which), and the capture
// windows and memory of dot-by-dot windows.
#include "scaler/c331_manage.h"

#include "scaler/c331_debug.h"

#include <cstdio>

namespace {
// Ports captured by the channels of a dot-by-dot window, in source order.
int dbdPorts(int mode, int ports[4])
{
    // Returns how many channels the mode needs and fills that many ports; 50 and 51 list ports 4
    // and 5 twice each, one per channel of a pair, and an unknown mode returns 0, leaving ports
    // untouched.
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
    // Byte offset of column x within a line for the write mode. Example x = 1920: mode 1 gives
    // 384*16 = 6144, mode 2 rounds up to a multiple of 3 and gives 5120, mode 3 gives 3840, others
    // 7680.
    switch (wmode) {
    case 1: return (x / 5) * 16 + (x % 5) * 3;
    case 2: return ((x + 2) / 3 * 3) * 8 / 3;
    case 3: return 2 * x;
    default: return 4 * x;
    }
}
} // namespace

void c331_manage::set_idual(int chip, int ich, int enable, int port)
{
    (void)chip;
    if (ich < 0 || ich > 7)
        return;
    // Each pair of channels shares one control block, 0x900 apart; enabling writes 3, the active
    // start and twice the active width, with zeros for a port outside 0-5.
    const int k = ich / 2;
    if (!enable) {
        wr(0x030801 + 0x900 * k, 0);
        return;
    }
    const _ImageWindowDef_st act = (port >= 0 && port < 6) ? intake_.PI_ACT[port] : _ImageWindowDef_st{0, 0, 0, 0};
    wr(0x030801 + 0x900 * k, 3);
    wr(0x030902 + 0x900 * k, static_cast<uint32_t>(act.HST));
    wr(0x030B02 + 0x900 * k, static_cast<uint32_t>(2 * act.HW));
}

void c331_manage::set_display_window_ich_dbd(int chip, int win, int dbd_mode)
{
    if (win < 0 || win > 5)
        return;
    const int n = ich_.ichCount(win);
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i)
        set_idual(chip, ich_.channels(win)[i], 0, plan_.PM_INPUT[win]);
    // When the memory cannot be set, both change flags of the window are cleared and set_mct still
    // runs so motion control follows the channels the window holds.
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
    // A single-port dot-by-dot window on port 4 or 5 uses both channels of its pair; mode 1 on
    // ports 0-3 uses one.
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
            // Split V-by-One capture: with the port's PI_STATE 3 or below each channel takes half
            // the start and width; otherwise the second channel of each pair gets width 0.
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
    const int pad = wmode == 2 ? (3 - W % 3) % 3 : 0;
    uint32_t offset[4] = {};
    // Offset of the lower row of channels. Example: pitch 6 and height 1080 give 6*1080*1024 =
    // 6635520.
    const uint32_t rowOff = static_cast<uint32_t>(P) * static_cast<uint32_t>(H) * 1024u;
    // Modes 21 and 23 stack two ports, 41 and 51 make a two-by-two grid, and other multi-port
    // modes place channels side by side, each offset covering the widths before it, all after the
    // mode 2 pad.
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
    // Five 3-bit fields from PM_WIN_ORDER, one per nibble 0-4; order {0,1,2,3,4} packs to 0x43210.
    const uint32_t packed = (order[1] * 16 & 0x70) + (order[0] & 7) + (order[2] << 8 & 0x700) +
                            (order[3] << 12 & 0x7000) + (order[4] << 16 & 0x70000);
    const int firstCh = ich_.channels(win)[0];
    for (int i = 0; i < need; ++i) {
        const int c = ich_.channels(win)[i];
        const int o = 0x10 * c;
        wr(0x100901, i == 0 ? 1 : static_cast<uint32_t>(firstCh + 8), o);
        wr(0x101702, static_cast<uint32_t>(cap[i].hst), o);
        wr(0x101902, static_cast<uint32_t>(cap[i].hw), o);
        wr(0x101B02, static_cast<uint32_t>(cap[i].vst), o);
        wr(0x101D02, static_cast<uint32_t>(cap[i].vw), o);
        for (int a = 0x42; a <= 0x4C; ++a)
            wr(0x110001 | a << 8, 0, o);
        for (int b = 0; b < 5; ++b)
            wr(0x161C04 + 0x400 * b, ich_.dbdMemory(win)[b] + offset[i], o);
        wr(0x163101, static_cast<uint32_t>(P), o);
        wr(0x166603, packed, o);
        wr(0x007101 + 0x100 * c, memWriteCode(wmode));
    }
    set_mct(chip, win, 0);
    if (dbd_mode == 1)
        set_ip(chip, firstCh);
}

c331_ich_alloc::Windows c331_manage::ichWindows()
{
    // Field order matters: g_chg_dbd fills relayout and g_chg_input fills changeKind, the one
    // array the allocator writes.
    return c331_ich_alloc::Windows{plan_.PM_WIN_SHAPE, plan_.PM_INPUT, plan_.PM_WIN_DBD_MODE, plan_.g_chg_dbd,   plan_.g_chg_input,
                                   intake_.PI_PORT_INFO, intake_.PI_ACT_FULL, panel_.PS_MEM_SC, panel_.PS_MEM_GRP, panel_.PS_MEM_PITCH};
}

void c331_manage::initWindowTables()
{
    ich_.reset();
    for (int c = 0; c < 8; ++c)
        PM_WIN_NUM_snap[c] = 6;
    for (int w = 0; w < 6; ++w) {
        plan_.PM_WIN_STITCHING[w] = w;
        win_frozen[w] = 0;
    }
}
