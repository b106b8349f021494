// Output channel allocation: every window is cut into the panel positions it
// crosses, each piece gets an output channel of its own (a free one is
// borrowed where two windows share a position), and the used channels are
// switched on in the chip.
#include "platform/line_log.h"
#include "scaler/c331_manage.h"

#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <cstring>

namespace {

// Splits each window into the panel positions it crosses and gives every piece an output channel,
// then builds the chip's per-channel tables from those pieces. layoutFor turns the panel
// arrangement into a grid of positions, and zuvApi_MultiWinChAlloc fills each window's ochLst,
// ochPosLst, totalh and totalv from that grid. zuvApi_MultiWinChInit must run after the
// allocation: it first calls zuvApi_MultiWinChOverlay, which moves a later window's piece onto a
// free channel where two windows share a position, and then fills PM_WIN_NUM and PM_AREA_NUM and
// writes one enable bit per channel.
struct Cell {
    int col, row;
};

// Panel positions of an arrangement in position order, in channel units.
struct Layout {
    int count;
    Cell cells[8];
    int cols, rows;
    // When false, that axis matches every cell. Case 5 (2x1) ignores Y and case 8 (1x2) ignores X.
    bool testX, testY;
};

// Cells are laid out row by row, so cols*rows is never more than 8. Example: arrangement 10 gives
// fourChannel(1), which is grid(1,4): four cells in column 0, rows 0 to 3. Values such as 15 fall
// to the default, a logged 4x1.
Layout layoutFor(uint32_t arrang)
{
    Layout l{};
    l.testX = l.testY = true;
    auto grid = [&](int cols, int rows) {
        l.cols = cols;
        l.rows = rows;
        l.count = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                l.cells[l.count++] = Cell{c, r};
    };
    auto fourChannel = [&](int index) {
        if (index == 1)
            grid(1, 4);
        else if (index == 2)
            grid(2, 2);
        else
            grid(4, 1);
    };
    switch (arrang) {
    case 0: grid(8, 1); break;
    case 1: grid(4, 2); break;
    case 2: case 3: case 4: fourChannel(static_cast<int>(arrang) - 2); break;
    case 5: grid(2, 1); l.testY = false; break;
    case 6: grid(4, 1); break;
    case 7: grid(2, 2); break;
    case 8: grid(1, 2); l.testX = false; break;
    case 9: case 10: case 11: fourChannel(static_cast<int>(arrang) - 9); break;
    case 12: case 13: case 14: fourChannel(static_cast<int>(arrang) - 12); break;
    case 16: case 17: case 18: fourChannel(static_cast<int>(arrang) - 16); break;
    default:
        platform::LineLog::print("[zuvApi_MultiWinChAlloc] arrangement %u has no layout, taken as 4x1\n", arrang);
        fourChannel(0);
        break;
    }
    return l;
}

void red(const char *text)
{
    platform::LineLog::print("\033[1;31m%s\033[0m\n", text);
}

} // namespace

// Every gWininfo entry is reset first; init is only logged. A window that matches no cell keeps
// 0xFF lists and zero totals.
void c331_manage::zuvApi_MultiWinChAlloc(char init)
{
    C331_DBG("[zuvApi_MultiWinChAlloc] init:%d wincnt:%d\n", init, wincnt);
    for (ST_WIN_INFO &wi : gWininfo) {
        std::memset(wi.ochLst, 0xFF, sizeof wi.ochLst);
        std::memset(wi.ochPosLst, 0xFF, sizeof wi.ochPosLst);
        wi.totalh = wi.totalv = 0;
    }
    const Layout l = layoutFor(pnl.arrang);
    // Positions beyond the panel's channel grid are never used.
    const int positions = std::min<int>(l.count, pnl.och_HCnt * pnl.och_VCnt);
    const int cw = pnl.och.width, ch = pnl.och.height;
    for (int i = 0; i < wincnt && i < 6; ++i) {
        ST_WIN_INFO &wi = gWininfo[i];
        const int x1 = wi.x, y1 = wi.y, x2 = wi.x + wi.w, y2 = wi.y + wi.h;
        int start = -1, end = -1;
        for (int p = 0; p < positions; ++p) {
            const int px = l.cells[p].col * cw, py = l.cells[p].row * ch;
            // The start test is half-open and the end test includes the right and bottom edges.
            // Example: with cw 1920, a window at x 0 and width 1920 has x2 1920, which still
            // matches cell 0, so it takes one piece, not two.
            const bool inX1 = !l.testX || (px <= x1 && x1 < px + cw);
            const bool inY1 = !l.testY || (py <= y1 && y1 < py + ch);
            if (inX1 && inY1)
                start = p;
            const bool inX2 = !l.testX || (px <= x2 && x2 <= px + cw);
            const bool inY2 = !l.testY || (py <= y2 && y2 <= py + ch);
            if (inX2 && inY2) {
                end = p;
                // Stops at the first cell holding the far corner, so start is the last matching
                // cell up to that point.
                break;
            }
        }
        if (start < 0 || end < 0 || start > end)
            continue; // no pieces
        // Pieces: the grid rectangle from the start cell to the end cell, row by row.
        const Cell s = l.cells[start], e = l.cells[end];
        const int c0 = std::min(s.col, e.col), c1 = std::max(s.col, e.col);
        const int r0 = std::min(s.row, e.row), r1 = std::max(s.row, e.row);
        const int th = std::min(c1 - c0 + 1, l.cols);
        const int tv = r1 - r0 + 1;
        char line[64];
        // Returns at once, so windows after this one keep their reset lists.
        if (th > 8 || tv > 8 || th * tv > 8) {
            snprintf(line, sizeof line, "totalh(%d)*totalv(%d)=%d > 8", th, tv, th * tv);
            red(line);
            snprintf(line, sizeof line, "win%d alloc och FAIL", i);
            red(line);
            return;
        }
        int k = 0;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c < c0 + th; ++c)
                for (int p = 0; p < positions; ++p)
                    if (l.cells[p].col == c && l.cells[p].row == r) {
                        // Channel and position start out equal; the overlay step may later change
                        // ochLst while ochPosLst keeps the position.
                        wi.ochLst[k] = wi.ochPosLst[k] = static_cast<uint8_t>(p);
                        ++k;
                    }
        wi.totalh = static_cast<uint8_t>(th);
        // Equals tv only when every cell of the rectangle was found among the positions.
        wi.totalv = static_cast<uint8_t>(k / (th > 0 ? th : 1));
    }
}

// With no windows, only the PM_OVERLAY defaults (channel c maps to c+1) are written.
void c331_manage::zuvApi_MultiWinChOverlay()
{
    for (int c = 0; c < 8; ++c)
        PM_OVERLAY[c] = static_cast<uint32_t>(c + 1);
    if (wincnt <= 0)
        return;
    // 255 marks a channel as free.
    for (int c = 0; c < 8; ++c)
        och_in_use[c] = och_borrowed[c] = 255;
    for (int i = 0; i < wincnt; ++i) {
        const ST_WIN_INFO &wi = gWininfo[i];
        for (int k = 0; k < wi.totalh * wi.totalv && k < 8; ++k)
            if (wi.ochLst[k] < 8)
                och_in_use[wi.ochLst[k]] = wi.ochLst[k];
    }
    // Window pairs (i, j) in order; within a pair every piece of window i,
    // then every piece of window j that sits on its channel.
    for (int i = 0; i < wincnt && wincnt > 1; ++i) {
        const ST_WIN_INFO &a = gWininfo[i];
        for (int j = i + 1; j < wincnt; ++j) {
            ST_WIN_INFO &b = gWininfo[j];
            // Only window b's entry is replaced, so the earlier window keeps the shared channel.
            // The new value is then compared for the remaining pieces. Example: if windows 0 and 1
            // both sit on channel 2, window 1 moves to the lowest free channel.
            for (int ka = 0; ka < a.totalh * a.totalv && ka < 8; ++ka)
                for (int kb = 0; kb < b.totalh * b.totalv && kb < 8; ++kb)
                    if (b.ochLst[kb] == a.ochLst[ka])
                        borrowChannel(b.ochLst[kb]);
        }
    }
    // For every position covered by two or more windows, each window's first piece there gets
    // PM_OVERLAY = position + 1. marked keeps a channel's first assignment.
    bool marked[8] = {};
    for (int p = 0; p < 8; ++p) {
        int covering = 0;
        for (int i = 0; i < wincnt; ++i) {
            const ST_WIN_INFO &wi = gWininfo[i];
            for (int k = 0; k < wi.totalh * wi.totalv && k < 8; ++k)
                if (wi.ochPosLst[k] == p) {
                    ++covering;
                    break;
                }
        }
        if (covering < 2)
            continue;
        for (int i = 0; i < wincnt; ++i) {
            const ST_WIN_INFO &wi = gWininfo[i];
            for (int k = 0; k < wi.totalh * wi.totalv && k < 8; ++k) {
                if (wi.ochPosLst[k] != p)
                    continue;
                const int c = wi.ochLst[k];
                if (c < 8 && !marked[c]) {
                    marked[c] = true;
                    PM_OVERLAY[c] = static_cast<uint32_t>(p + 1);
                }
                break;
            }
        }
    }
    // The change dispatcher does not release held output while this is set.
    overlay_pending = 1;
}

// Takes the lowest free channel and rewrites the caller's entry through the reference. If no
// channel is free, the entry keeps its shared channel and only a debug line is printed.
void c331_manage::borrowChannel(uint8_t &och)
{
    for (int c = 0; c < 8; ++c) {
        if (och_in_use[c] != 255)
            continue;
        och_in_use[c] = c;
        och_borrowed[c] = 1;
        och = static_cast<uint8_t>(c);
        return;
    }
    C331_DBG("not found idle CH, !!!!!why!!!!!\n");
}

// The overlay runs first so that PM_WIN_NUM is built from the final channels. In the tables, 6
// means no input or no window and 8 means no area.
void c331_manage::zuvApi_MultiWinChInit()
{
    zuvApi_MultiWinChOverlay();
    c331_SetWinPriority1(regs_.fd());
    for (PI_HDMI_REC &h : PI_HDMI_INFO) {
        std::memset(&h, 0xFF, sizeof h);
        h.nosignal = 1;
    }
    for (int w = 0; w < 6; ++w) {
        PM_INPUT[w] = 6;
        PM_WIN_SHAPE[w][0] = PM_WIN_SHAPE[w][1] = 0;
        for (int i = 0; i < 4; ++i)
            PM_WIN_OFFSET[w][i] = 0;
        win_enable[w] = g_chg_input[w] = g_chg_dbd[w] = 0;
    }
    const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    for (int w = 0; w < wincnt && w < 6; ++w) {
        const ST_WIN_INFO &wi = gWininfo[w];
        win_enable[w] = g_chg_input[w] = g_chg_dbd[w] = 1;
        PM_WIN_SHAPE[w][0] = wi.totalh;
        PM_WIN_SHAPE[w][1] = wi.totalv;
        const int port = zuvApi_inputCvtC331(wi.input);
        // An unconvertible input (255) is stored as 6, the no-input value.
        PM_INPUT[w] = port == 255 ? 6 : port;
        for (int i = 0; i < 4; ++i)
            PM_WIN_OFFSET[w][i] = zuvApi_OchGetWinOffset1(wi, i);
        // Crop offsets are taken only when offsets are enabled for the window and its crop index
        // is within the crop table.
        if (PM_INPUT_OFFSET_EN[w] && model && wi.crop < RamPara::CROP_COUNT) {
            const size_t rec = RamPara::cropRecord(wi.crop);
            const uint16_t crop[4] = {model->ram_para.u16(rec + RamPara::CROP_X), model->ram_para.u16(rec + RamPara::CROP_Y),
                                      model->ram_para.u16(rec + RamPara::CROP_W), model->ram_para.u16(rec + RamPara::CROP_H)};
            for (int i = 0; i < 4; ++i)
                PM_INPUT_OFFSET[w][i] = zuvApi_CropGetOffset(PM_INPUT[w], crop, i);
        } else {
            for (int i = 0; i < 4; ++i)
                PM_INPUT_OFFSET[w][i] = 0;
        }
    }
    for (int c = 0; c < 8; ++c) {
        PM_WIN_NUM[c] = 6;
        PM_AREA_NUM[c] = 8;
    }
    for (int w = 0; w < wincnt && w < 6; ++w) {
        const ST_WIN_INFO &wi = gWininfo[w];
        for (int k = 0; k < wi.totalh * wi.totalv; ++k) {
            const int c = k < 8 ? wi.ochLst[k] : 0xFF;
            // The bad entry ends this window's channel entries, but later windows are still
            // mapped.
            if (c > 7) {
                C331_DBG("!!!!och:%d OOR", c);
                och_alloc_error = 1;
                break;
            }
            PM_WIN_NUM[c] = w;
            PM_AREA_NUM[c] = k;
        }
    }
    // Each of the eight channels has its bit written as 1 when a window owns it and 0 otherwise.
    for (int c = 0; c < 8; ++c)
        wrMask(0x000801 + 0x100 * c, PM_WIN_NUM[c] != 6 ? 1 : 0, 1);
}

// The count is set even when pwin is null; rectangles are copied only when both pointers are set.
void c331_manage::zuvApi_MultiWinGet(ST_MWIN *out)
{
    if (!out)
        return;
    const Preset &p = multi_win_presets[0];
    out->wincnt = p.count;
    if (out->pwin && p.rects)
        std::memcpy(out->pwin, p.rects, sizeof(ST_RECT) * static_cast<size_t>(p.count));
    zuvApi_PreviewCh();
}

void c331_manage::zuvApi_PreviewCh() {}

// Returns how many valid channels (below 8) window k uses, written to out in piece order.
// Out-of-range k gives 0.
int c331_manage::windowChannels(int k, uint8_t out[8]) const
{
    if (k < 0 || k >= wincnt || k >= 6)
        return 0;
    const ST_WIN_INFO &wi = gWininfo[k];
    int n = 0;
    for (int i = 0; i < wi.totalh * wi.totalv && i < 8; ++i)
        if (wi.ochLst[i] < 8)
            out[n++] = wi.ochLst[i];
    return n;
}
