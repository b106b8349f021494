// Input channel processing blocks: de-interlacer with film-mode detection,
// noise reducers, comb, diagonal and motion filters, motion control, and the
// shrink filter coefficient tables of the input channels.
#include "scaler/c331_manage.h"

#include "scaler/c331_debug.h"

#include <cstring>

namespace {
// Shrink filter sets 1-9: 8 zero words, then 16 taps. Sets 1 and 9 are the
// soft and sharp ends; sets 2-8 are the straight-line steps between them.
struct LutSet {
    // Indices 0-7 stay zero from the value-initialisation in lutSet; indices 8-23 hold the 16
    // taps, and set_lut_vshrnk_4sym writes all 24 in order.
    int v[24];
};
// Clamps set into 1-9, then moves each tap from soft toward sharp by (set-1)/8 of the gap, with
// integer division truncating toward zero. Example, set 5: tap 0 is 13 + (-17*4)/8 = 13 - 8 = 5
// and tap 15 is 24 + (40*4)/8 = 44; set 1 gives soft exactly and set 9 sharp exactly.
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

// Taps written by set_lut_vzoom_4sym whenever vzoom is 1 or more; negative entries reach the
// register as their low byte, so -1 goes out as 0xFF.
const int kVzoom[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -3, -4, -4, -3, 0, 5, 13, 24, 35, 46, 56, 62, 64};

// One row per active height for set_nr_block: r08 goes to 0x150801, X and Y to the first register
// group, X2 and Y2 to the second, Z to 0x156A01.
struct BnrMember {
    int r08, X, Y, X2, Y2, Z;
};
} // namespace

// Goes through the allocator's owner table to the window holding the channel and returns that
// window's input port; -1 for a channel outside 0-7 or one no window holds.
int c331_manage::ichPort(int ich) const
{
    if (ich < 0 || ich > 7)
        return -1;
    const int w = ich_.owner(ich);
    if (w < 0 || w > 5)
        return -1;
    return plan_.PM_INPUT[w];
}

bool c331_manage::portInterlaced(int port) const { return port >= 0 && port < 6 && intake_.PI_PORT_INFO[port].IP != 0; }

// Only channels 0-3 get this set-up, and only when a window holds the channel with a port in 0-5;
// otherwise nothing is written.
void c331_manage::set_ip(int chip, int ich)
{
    if (ich < 0 || ich > 3)
        return;
    const int p = ichPort(ich);
    if (p < 0 || p > 5)
        return;
    const int o = 0x10 * ich;
    const bool il = portInterlaced(p);
    const bool anyNr = plan_.PM_HNR[p] || plan_.PM_VNR[p] || plan_.PM_TNR[p] || plan_.PM_BNR[p] || plan_.PM_MNR[p];
    // Progressive ports skip the measurement unless PI_STATE is above 3 and some noise reducer is
    // on; the early path still calls set_nr so the reducer enables follow the current plan.
    if (!(il || (intake_.PI_STATE[p] > 3 && anyNr))) {
        wr(0x157001, 0, o);
        set_nr(chip, ich, p);
        return;
    }
    // Two waits before the measured size is read; the reads sit between writing 0x80 and 0 to
    // 0x002901, the same bracket wait1_pivs uses.
    wait1_pivs(chip, ich);
    wait1_pivs(chip, ich);
    wr(0x002901, 0x80);
    int lines = static_cast<int>(rd(0xA80802 + 0x600 * ich)) + 1;
    const int width = static_cast<int>(rd(0xA80A02 + 0x600 * ich));
    wr(0x002901, 0);
    // Interlaced input counts field lines, rounded up. Example: a read of 1124 gives 1125 lines,
    // 563 per field, L = 595, and 0x146D02 gets 596*3/4 = 447 with bit 15 set.
    if (il)
        lines = (lines + 1) / 2;
    const int L = lines + 32;
    wr(0x140802, L, o);
    wr(0x140A02, (width + 16) * 2, o);
    wr(0x146D02, (((L + 1) * 3 / 4) & 0x3FFF) | 0x8000, o);
    wr(0x140C01, 1, o);
    wr(0x140F02, intake_.PI_ACT[p].HW, o);
    // Interlaced ports double the active height and start; bit 15 is set on the start value either
    // way.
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
    // Interlaced channels use pair2 with the line count added in bits 10-14, progressive ones
    // pair1 unchanged; the four slots alternate pair[0] and pair[1], each written to both the
    // 0x1708 and 0x1718 banks.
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

// With PI_STATE above 3 the four reducer setters run first and the enable written last replaces
// the value set_nr_block put in 0x150801; interlaced ports end with 0 there. Example: progressive,
// BNR off, TNR 2 gives 1; BNR on gives 3.
void c331_manage::set_nr(int chip, int ich, int port)
{
    const int o = 0x10 * ich;
    if (intake_.PI_STATE[port] > 3) {
        set_nr_block(chip, ich, port);
        set_nr_tpx(chip, ich, port);
        set_nr_hvpx(chip, ich, port);
        set_nr_mosq(chip, ich, port);
        uint32_t v = 0;
        if (!portInterlaced(port))
            v = plan_.PM_BNR[port] ? 3 : ((plan_.PM_HNR[port] || plan_.PM_VNR[port] || plan_.PM_TNR[port] || plan_.PM_MNR[port]) ? 1 : 0);
        wr(0x150801, v, o);
        return;
    }
    // PI_STATE 3 or below clears every reducer enable whatever the plan levels are.
    wr(0x153902, 0, o);
    wr(0x120801, 0, o);
    wr(0x156B01, 0, o);
    wr(0x150901, 0, o);
    wr(0x150801, 0, o);
}

void c331_manage::set_nr_block(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_BNR[port];
    // Level 0 writes only the block enable off; an active height other than 240, 480, 540, 720 or
    // 1080, or a level outside 1-3, returns before any register is written.
    if (!level) {
        wr(0x153902, 0, o);
        return;
    }
    static const BnrMember k1080i{0, 384, 96, 384, 96, 48}, k480i{0, 64, 16, 64, 16, 8},
        k1080p{3, 384, 96, 768, 192, 36}, k480p{3, 64, 16, 128, 32, 6}, k720p{3, 171, 43, 342, 86, 16};
    const BnrMember *m = nullptr;
    // The active height picks the row: 240 takes k480i and 540 k1080i, both with r08 0; 480, 720
    // and 1080 take rows whose r08 is 3.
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
    // Each group writes three byte registers from its start offset, then two 02-suffixed ones at
    // +3 and +5, the offset OR-ed into bits 8-15. For 0x4A: 0x154A01, 0x154B01, 0x154C01,
    // 0x154D02, 0x154F02.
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

void c331_manage::set_nr_tpx(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_TNR[port];
    // Levels 1-3 enable with 3 and pick a row of eight curve points; any other level, 0 included,
    // only turns the enable off.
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

void c331_manage::set_nr_hvpx(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    static const uint32_t lv[4][2] = {{0, 0}, {0x42, 0x96}, {0x75, 0xC9}, {0xA8, 0xFC}};
    auto idx = [](int l) { return (l >= 1 && l <= 3) ? l : 0; };
    // The enable byte puts VNR in bit 4 and HNR in bit 0 for any non-zero level, while the
    // threshold pairs come from lv only for levels 1-3, others taking the zero row. Example: HNR
    // 2, VNR 0 writes 0x01, then 0x75 and 0xC9 for H and zeros for V.
    wr(0x156B01, 16 * (plan_.PM_VNR[port] ? 1 : 0) + (plan_.PM_HNR[port] ? 1 : 0), o);
    wr(0x156E01, lv[idx(plan_.PM_HNR[port])][0], o);
    wr(0x156F01, lv[idx(plan_.PM_HNR[port])][1], o);
    wr(0x156C01, lv[idx(plan_.PM_VNR[port])][0], o);
    wr(0x156D01, lv[idx(plan_.PM_VNR[port])][1], o);
}

void c331_manage::set_nr_mosq(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_MNR[port];
    // Levels 1-3 all write the same values; any other level only clears the enable.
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

void c331_manage::set_comb(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_COMB[port];
    // Off when PI_STATE is 3 or below or the level is outside 1-3; otherwise level n takes row n-1
    // of v.
    if (intake_.PI_STATE[port] <= 3 || level < 1 || level > 3) {
        wr(0x143B01, 0, o);
        return;
    }
    static const uint32_t v[3][2] = {{16, 128}, {20, 128}, {112, 160}};
    wr(0x143B01, 1, o);
    wr(0x143C01, v[level - 1][0], o);
    wr(0x143D01, v[level - 1][1], o);
}

void c331_manage::set_diag(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    const int level = plan_.PM_DIAG[port];
    // Sixteen registers 0x1450-0x145F take the level's row and 0x1460-0x1463 are cleared; the off
    // path clears only the sixteen.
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

void c331_manage::set_mvflt(int chip, int ich, int port)
{
    (void)chip;
    const int o = 0x10 * ich;
    // PI_STATE below 4 clears the enable and the eight tap registers 0x141A-0x1421. Otherwise a
    // non-zero level enables with 31, and levels 0-4 write their row to two groups of four,
    // 0x141A-0x141D and 0x141E-0x1421.
    if (intake_.PI_STATE[port] < 4) {
        wr(0x141501, 0, o);
        for (int a = 0x1A; a <= 0x21; ++a)
            wr(0x140001 | a << 8, 0, o);
        return;
    }
    const int level = plan_.PM_MVFLT[port];
    wr(0x141501, level ? 31 : 0, o);
    static const uint32_t taps[5][4] = {{0, 0, 0, 0}, {4, 4, 8, 8}, {8, 8, 8, 16}, {8, 8, 16, 24}, {16, 16, 24, 31}};
    if (level < 0 || level > 4)
        return;
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 4; ++i)
            wr(0x141A01 + 0x400 * g + 0x100 * i, taps[level][i], o);
}

void c331_manage::set_ipregs(int chip, int ich, int port)
{
    (void)chip;
    const int st = intake_.PI_STATE[port];
    // Only PI_STATE 5-8 write anything; states 5 and 6 clear 0x1445-0x1446 and add 1 to 0x142C01,
    // states 7 and 8 clear through 0x1447 and add 0.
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
    // Base 50, plus 64 when PM_22PD is set, 128 when PM_23PD is set, plus the row's odd bit.
    // Example: state 5 with PM_22PD on and PM_23PD off gives 115.
    wr(0x142C01, 50 + 64 * (plan_.PM_22PD[port] ? 1 : 0) + 128 * (plan_.PM_23PD[port] ? 1 : 0) + r.odd, o);
    wr(0x142D01, plan_.PM_24SF[port] ? 25 : 9, o);
    // PM_22PDSQTH goes in the high nibble and PM_23PDSQTH in the low one, cut to eight bits; 3 and
    // 5 give 0x35.
    wr(0x143001, (plan_.PM_23PDSQTH[port] + 16 * plan_.PM_22PDSQTH[port]) & 0xFF, o);
}

void c331_manage::set_mct(int chip, int win, int hold)
{
    (void)chip;
    if (win < 0 || win > 5)
        return;
    const int mode = plan_.PM_WIN_DBD_MODE[win];
    int p;
    // The port whose state drives the settings: the window's own input for modes up to 1, port 2
    // for 22 and 23, port 4 for 50 and 51, port 0 for any other mode.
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
    // Ports 4 and 5 skip the reducer logic: every channel gets the base code, the first is mode 1
    // and the rest point at it with c0 + 8.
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
    const bool needBlock = plan_.PM_BNR[p] || (il && hold == 0) || otherNr;
    // Block noise reduction, any other reducer, or interlaced input with hold 0 needs the block;
    // the first channel then gets base + 14 if it is in 0-3 and the mode is up to 1. Example:
    // non-zero PI_STATE with BNR on gives 31.
    const bool boost = c0 <= 3 && mode <= 1 && needBlock;
    wr(0x000801 + 0x100 * c0, boost ? base + 14 : base);
    wr(0x100901, (il && hold == 0) ? 0 : 1, 0x10 * c0);
    const int nren = plan_.PM_BNR[p] ? 2 : (otherNr ? 1 : 0);
    // nren_old keeps the last enable per port so 0x150801 is written only on a change; the cache
    // updates even when the write is skipped for interlaced input without hold or a first channel
    // above 3.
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

void c331_manage::set_iscwct(int chip, int win)
{
    (void)chip;
    if (win < 0 || win > 5)
        return;
    static const uint32_t codes[4] = {0, 128, 1, 17};
    const int m = PM_MEM_WMODE[win];
    // One code for every channel of the window, stopping at the -1 after the last; PM_MEM_WMODE 1,
    // 2, 3 give 128, 1, 17 and anything else 0.
    const uint32_t code = (m >= 1 && m <= 3) ? codes[m] : 0;
    for (int i = 0; i < 8 && ich_.channels(win)[i] >= 0; ++i)
        wr(0x007101 + 0x100 * ich_.channels(win)[i], code);
}

void c331_manage::set_lut_hshrnk(int chip, int ratio, int ich, int dual)
{
    (void)chip;
    if (ich < 0 || ich > 7)
        return;
    static const int limits[12] = {1, 13108, 26215, 32769, 39322, 45876, 49153, 52429, 55706, 58983, 62260, 65001};
    static const int sets[12] = {44, 1, 2, 4, 6, 8, 12, 17, 22, 27, 32, 38};
    int set = 44;
    // The first limit above ratio chooses the set. Example: 40000 passes 39322 and stops at 45876,
    // set 8. Ratio 0 gives 44, and so does 65001 or more, which includes the 0x10000 no-shrink
    // ratio.
    for (int i = 0; i < 12; ++i)
        if (ratio < limits[i]) {
            set = sets[i];
            break;
        }
    wr(0x007901, static_cast<uint32_t>(set));
    // After the set number, 0x83 + 4*ich goes to 0x007A01, and a dual call repeats it for ich + 1;
    // ich 2 writes 0x8B, then 0x8F.
    wr(0x007A01, static_cast<uint32_t>(0x83 + 4 * ich));
    if (dual && ich < 7)
        wr(0x007A01, static_cast<uint32_t>(0x87 + 4 * ich));
}

void c331_manage::set_lut_vshrnk_4sym(int chip, int ratio, int ich, int dual)
{
    (void)chip;
    if (ich < 0 || ich > 7)
        return;
    int set;
    // The test above 39321 equals 39322 or more. Example: 40000 gives set 5 and 0x10000 gives set
    // 9.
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

void c331_manage::set_lut_vzoom_4sym(int fd, int vzoom, int c)
{
    (void)fd;
    if (c < 0 || c > 7)
        return;
    for (int i = 0; i < 24; ++i) {
        // vzoom below 1 writes 64 at index 0 and zeros after it.
        const int v = vzoom < 1 ? (i == 0 ? 64 : 0) : kVzoom[i];
        wr(0x0A6801 + 0x100 * i, static_cast<uint32_t>(v & 0xFF), 0x10 * c);
    }
}
