// Display windows per channel: the input side (capture, shrink, frame-buffer
// writes) of one window and the output side (frame-buffer reads, zoom,
// active areas) of every output channel that shows a piece of it.
#include "scaler/c331_manage.h"

#include "scaler/c331_debug.h"

#include <algorithm>

namespace {
// Holds the 24 vertical-zoom coefficients. set_lut_vzoom_4sym uses them only when the zoom value
// is at least 1.
const int kVzoom[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -3, -4, -4, -3, 0, 5, 13, 24, 35, 46, 56, 62, 64};

struct MemFactor {
    int factor, divisor;
};
// Gives the ratio that turns pixel positions into memory units for a PM_MEM_WMODE value. Mode 1
// gives 16/5, mode 2 gives 8/3, mode 3 gives 2/1 and any other value gives 4/1. For example,
// position 100 in mode 2 becomes 100*8/3 = 266 after integer division.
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

// Returns early for a channel outside 0..7 or for a channel whose window is outside 0..5. The
// write mode comes from the left window of a stitched pair. Modes outside 1..3 select code 0, and
// the register code steps by 0x100 per channel.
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
    const int m = inputs_.PM_MEM_WMODE[L];
    wr(0x006901 + 0x100 * c, (m >= 1 && m <= 3) ? codes[m] : 0);
}

// Builds the per-window state once: memory bases, pitch, the active areas from calc_oact, the
// scaling from calc_scaling and the input start offsets. It then walks the PM_WIN_SHAPE grid row
// by row and programs each cell that has an output channel.
void c331_manage::set_display_window_och(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w)
{
    if (w < 0 || w > 5)
        return;
    int L = w, other = -1;
    plan_.check_stitching_win(&L, &other);
    const int p = plan_.PM_INPUT[L];
    // The window uses its own dbd memory and pitch unless its mode is 0 or less, or its mode is 1
    // and check_dbd_input rejects port p. Otherwise it uses the panel memory of its first input
    // channel, or of channel 0 when it has none.
    const bool ownDbd = !(plan_.PM_WIN_DBD_MODE[L] <= 0 || (plan_.PM_WIN_DBD_MODE[L] == 1 && !ich_.check_dbd_input(fd, p)));
    const int firstIch = ich_.first(w) >= 0 ? ich_.first(w) : 0;
    uint32_t bases[5];
    for (int b = 0; b < 5; ++b)
        bases[b] = ownDbd ? ich_.dbdMemory(w)[b] : panel_.PS_MEM_SC[firstIch][b];
    const int pitch = ownDbd ? ich_.dbdPitch(w) : panel_.PS_MEM_PITCH;
    // With vertical mirroring the pitch is stored as 256 - pitch. Since only the low byte is
    // passed on, this is -pitch in 8-bit two's complement; pitch 30 becomes 226.
    const int pitchReg = plan_.PM_WIN_VMIRROR[L] ? 256 - pitch : pitch;

    _ImageWindowDef2_St oact[8];
    plan_.calc_oact(owin, oact, w);
    _ScalingSt s{};
    c331_window_plan::calc_scaling(iwin, owin, &s);
    const uint32_t hz = s.hzoom, vz = s.vzoom;
    const MemFactor mf = memFactor(inputs_.PM_MEM_WMODE[L]);
    const int64_t lineUnit = static_cast<int64_t>(pitch) * 1024;
    // This is the horizontal start in memory units. In shrink mode 1 the shrunk position
    // ((hshrink*(HST-1))>>16) is scaled and one more pixel's worth is added. For example, hshrink
    // 0x8000, HST 11 and ratio 4/1 give (5*4+4)/1 = 24; without shrink, HST 10 gives 40.
    const int64_t hStart = (s.hmode == 1 ? ((static_cast<int64_t>(s.hshrink) * (iwin.HST - 1)) >> 16) * mf.factor + mf.factor
                                         : static_cast<int64_t>(iwin.HST) * mf.factor) / mf.divisor;
    // Vertical counterpart of hStart, using lineUnit = pitch*1024 per line in place of the
    // horizontal ratio.
    const int64_t vStart = s.vmode == 1 ? ((static_cast<int64_t>(s.vshrink) * (iwin.VST - 1)) >> 16) * lineUnit + lineUnit
                                        : static_cast<int64_t>(iwin.VST) * lineUnit;

    // Both grid sizes are clamped to 0..8. The loop below still stops at 8 cells, so a 3x3 grid
    // programs only its first eight.
    const int cols = std::clamp(plan_.PM_WIN_SHAPE[w][0], 0, 8), rows = std::clamp(plan_.PM_WIN_SHAPE[w][1], 0, 8);
    // Memory start and starting phase of each column and row.
    struct Piece {
        int64_t mem;
        int phase;
    };
    // Accumulates the output sizes of the pieces before each one in total. When zooming, the
    // output offset maps to a source position through scl*total in 16.16 fixed point, rounded up
    // when the fraction is at least scl. Positions below 5 start at memory 0 with phase 0.
    // Otherwise memory starts 4 back, and the phase is the rounded 8-bit fraction. For example,
    // scl 0x8000 and total 960 give pos 480, mem 476 and phase 0.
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
                // Under horizontal mirroring the pieces are laid out from the right edge. With
                // iwin.HW 1920, a 960-wide piece at offset 0 starts at 960, and a negative result
                // clamps to 0.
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
    // If any cell's start plus the panel offset falls below 10 horizontally or 3 vertically, every
    // cell gets 0 for its width (or height) instead of its size.
    bool anyLowH = false, anyLowV = false;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < cols; ++i) {
            anyLowH = anyLowH || oact[i].HST + panel_.PS_ACTHST < 10;
            anyLowV = anyLowV || oact[r].VST + panel_.PS_ACTVST < 3;
        }
    // The first channel found gets firstIch in bits 8 and up. Each later channel instead gets
    // 0x1000 plus the first channel's number. The low byte is 1 for channel 0 and 0x11 for any
    // other.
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
            // Each cell's memory offset is its column offset scaled by the mode ratio plus its row
            // offset times lineUnit. All five bases get the same offset plus the window start.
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
            // The value is 199 when the cell has a width and 71 when it is empty.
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

// Passes 24 coefficients to wr, at register steps of 0x100 with channel offset 0x10*c. A vzoom
// below 1 gives 64 for the first entry and 0 for the rest; otherwise kVzoom is used. Values are
// masked to a byte, so -4 goes out as 252.
void c331_manage::set_lut_vzoom_4sym(int fd, int vzoom, int c)
{
    (void)fd;
    if (c < 0 || c > 7)
        return;
    for (int i = 0; i < 24; ++i) {
        const int v = vzoom < 1 ? (i == 0 ? 64 : 0) : kVzoom[i];
        wr(0x0A6801 + 0x100 * i, static_cast<uint32_t>(v & 0xFF), 0x10 * c);
    }
}
