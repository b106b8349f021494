// On-screen text engine: the caption window, its tiles over the output
// channels, and the per-channel OSD window and scroll registers (bank 0x09 +
// 0x10 n for output channel n).
#include "scaler/c331_osd.h"

#include <algorithm>

namespace {
// One axis of calc_osd: the piece of the window [start, start + size) that
// output channel j (of `unit` dots) holds: its start in the channel and size.
void piece(int32_t start, int32_t size, int32_t unit, int j, int32_t &outStart, int32_t &outSize)
{
    // Channel j covers window positions [e, colEnd], and E is the window end, one past its last
    // dot. Example: start 100, size 300, unit 192 gives pieces (100, 92), (0, 192) and (0, 16).
    // Their sizes add up to 300.
    const int32_t e = j * unit;
    const int32_t colEnd = e + unit - 1;
    const int32_t E = start + size;
    const int32_t s = start - e;
    // The window starts at or past this channel's end, so the channel holds nothing.
    if (s >= unit) {
        outStart = 0;
        outSize = 0;
    } else if (s >= 0) {
        outStart = s;
        // The window starts inside this channel. It runs to the channel end when it reaches past
        // colEnd; otherwise the whole window fits here.
        outSize = colEnd < E ? unit - s : size;
    } else {
        outStart = 0;
        // The window starts before this channel. The channel is either fully covered or covered up
        // to E; it is empty when the window ended before e.
        outSize = E > colEnd ? unit : std::max(E - e, 0);
    }
}
} // namespace

void c331_osd::calc_osd(Tile *tiles)
{
    // A non-zero data mode takes its size from the character background plane; zero takes it from
    // the bitmap plane.
    const bool chars = p_.PM_OSD_DATA_MODE != 0;
    const int32_t planeW = chars ? p_.PS_BG_HACT : p_.PS_BMP_HACT;
    const int32_t planeH = chars ? p_.PS_BG_VACT : p_.PS_BMP_VACT;
    // The visible source is the plane less its input crop margins, floored at 0, then doubled on
    // each axis whose zoom is on.
    int32_t visW = std::max(planeW - p_.PM_OSD_INPUT_OFFSET[0] - p_.PM_OSD_INPUT_OFFSET[1], 0);
    int32_t visH = std::max(planeH - p_.PM_OSD_INPUT_OFFSET[2] - p_.PM_OSD_INPUT_OFFSET[3], 0);
    if (p_.PM_OSD_HZOOM_EN)
        visW *= 2;
    if (p_.PM_OSD_VZOOM_EN)
        visH *= 2;
    Window &win = p_.OSD_WIN;
    win.HST = p_.PM_OSD_OUTPUT_OFFSET[0];
    // The window width is the smaller of the panel width less the output margins and the visible
    // width, and never negative. The height is worked out the same way.
    win.HW = std::max(std::min(panel_.hw - p_.PM_OSD_OUTPUT_OFFSET[0] - p_.PM_OSD_OUTPUT_OFFSET[1], visW), 0);
    win.VST = p_.PM_OSD_OUTPUT_OFFSET[2];
    win.VW = std::max(std::min(panel_.vw - p_.PM_OSD_OUTPUT_OFFSET[2] - p_.PM_OSD_OUTPUT_OFFSET[3], visH), 0);
    // All eight tiles are cleared, so columns or rows past the panel shape stay zero.
    for (int i = 0; i < 8; ++i)
        tiles[i] = Tile{0, 0, 0, 0, 0, 0, 0, 0};
    int firstCol = -1, lastCol = -1, firstRow = -1, lastRow = -1;
    // Tile j carries column j's horizontal piece, and tile r carries row r's vertical piece, in
    // the same array. At most 8 of each are taken.
    for (int j = 0; j < std::min(panel_.hshape, 8); ++j) {
        piece(win.HST, win.HW, panel_.acthw, j, tiles[j].hst, tiles[j].hw);
        if (tiles[j].hw > 0) {
            firstCol = firstCol < 0 ? j : firstCol;
            lastCol = j;
        }
    }
    for (int r = 0; r < std::min(panel_.vshape, 8); ++r) {
        piece(win.VST, win.VW, panel_.actvw, r, tiles[r].vst, tiles[r].vh);
        if (tiles[r].vh > 0) {
            firstRow = firstRow < 0 ? r : firstRow;
            lastRow = r;
        }
    }
    // The edge flags go on the first and last column and row that hold any of the window. No flag
    // is set when the window is empty.
    if (firstCol >= 0) {
        tiles[firstCol].firstCol = 1;
        tiles[lastCol].lastCol = 1;
    }
    if (firstRow >= 0) {
        tiles[firstRow].firstRow = 1;
        tiles[lastRow].lastRow = 1;
    }
}

void c331_osd::set_osd(int chip, int displayed)
{
    (void)chip;
    // A panel with no rows gets no OSD registers.
    if (panel_.vshape < 1)
        return;
    calc_osd(p_.tiles);
    // The control word is put together from bits: the window shift, vertical zoom (the add sets a
    // bit that is still clear), horizontal zoom, enable with the data mode, and bottom layer.
    uint32_t ctrl = p_.g_osd_mwi_shift ? 0x6000 : 0x4000;
    if (p_.PM_OSD_VZOOM_EN)
        ctrl += 0x800;
    if (p_.PM_OSD_HZOOM_EN)
        ctrl |= 0x1000;
    if (p_.PM_OSD_EN)
        ctrl |= p_.PM_OSD_DATA_MODE ? 3 : 2;
    if (p_.osd_layer_bottom)
        ctrl |= 0x8000;
    // A displayed plane is read from memOsd1 from its origin. Otherwise memOsd is read past the
    // input crop margins.
    const uint32_t plane = displayed ? panel_.memOsd1 : panel_.memOsd;
    const int32_t left = displayed ? 0 : p_.PM_OSD_INPUT_OFFSET[0];
    const int32_t top = displayed ? 0 : p_.PM_OSD_INPUT_OFFSET[2];
    const int hz = p_.PM_OSD_HZOOM_EN ? 2 : 1, vz = p_.PM_OSD_VZOOM_EN ? 2 : 1;
    // rowsAbove counts the source lines used by earlier rows. That is the rows' heights divided by
    // the vertical zoom.
    int32_t rowsAbove = 0;
    for (int r = 0; r < std::min(panel_.vshape, 8); ++r) {
        int32_t widthsLeft = 0;
        for (int c = 0; c < panel_.hshape; ++c) {
            // Channels are numbered row-major, c + hshape * r. Writing stops at channel 8.
            const int n = c + panel_.hshape * r;
            if (n >= 8 || c >= 8)
                break;
            const int b = 0x10 * n;
            const Tile &col = p_.tiles[c], &row = p_.tiles[r];
            regs_.wr(0x091202, static_cast<uint32_t>(panel_.acthst + col.hst - 4), b);
            regs_.wr(0x091402, static_cast<uint32_t>(col.hw), b);
            regs_.wr(0x091602, static_cast<uint32_t>(panel_.actvst + row.vst + 1), b);
            regs_.wr(0x091802, static_cast<uint32_t>(row.vh), b);
            // The read address is plane + left + stride * lines * 128 + widthsLeft. It points each
            // channel at its own piece of the source.
            const uint32_t lines = static_cast<uint32_t>(top + rowsAbove);
            regs_.wr(0x091A04,
                     plane + static_cast<uint32_t>(left) + static_cast<uint32_t>(strideUnits()) * lines * 128 +
                         static_cast<uint32_t>(widthsLeft),
                     b);
            regs_.wr(0x091E01, static_cast<uint32_t>(p_.g_osd_mwi), b);
            regs_.wr(0x090802, ctrl, b);
            // widthsLeft moves on by this column's source dots, which is half its width under
            // horizontal zoom.
            widthsLeft += col.hw / hz;
        }
        rowsAbove += p_.tiles[r].vh / vz;
    }
}

void c331_osd::set_scroll(int chip)
{
    (void)chip;
    if (panel_.vshape < 1)
        return;
    // In character mode the height is the window height from calc_osd, so set_osd must run first.
    // In bitmap mode it is the plane height less its margins.
    const bool chars = p_.PM_OSD_DATA_MODE != 0;
    const int32_t width = std::max(
        (chars ? p_.PS_BG_HACT : p_.PS_BMP_HACT) - p_.PM_OSD_INPUT_OFFSET[0] - p_.PM_OSD_INPUT_OFFSET[1], 0);
    const int32_t height = std::max(
        chars ? p_.OSD_WIN.VW : p_.PS_BMP_VACT - p_.PM_OSD_INPUT_OFFSET[2] - p_.PM_OSD_INPUT_OFFSET[3], 0);
    // Scroll mode 0 gives 0x80. Mode m from 1 to 8 gives (m - 1) * 16 | 0x81; for example, mode 3
    // gives 0xA1.
    const int32_t mode = p_.PM_OSD_SCROLL_MODE % 9;
    const uint32_t run = mode == 0 ? 0x80 : ((static_cast<uint32_t>(mode - 1) * 16) | 0x81) & 0xFF;
    const int channels = std::min(panel_.hshape * panel_.vshape, 8);
    for (int n = 0; n < channels; ++n) {
        const int b = 0x10 * n;
        // Each channel gets two passes. Both rewrite speed and size, and the run register is
        // written 0 first and the run value second.
        for (int pass = 0; pass < 2; ++pass) {
            regs_.wr(0x093D01, static_cast<uint32_t>(p_.PM_OSD_SCROLL_SPEED) & 0xFF, b);
            regs_.wr(0x094002, static_cast<uint32_t>(width), b);
            regs_.wr(0x094202, static_cast<uint32_t>(height), b);
            regs_.wr(0x093C01, pass == 0 ? 0 : run, b);
        }
    }
}
