#pragma once
// On-screen text engine: the caption layer that the scaler chip draws over
// the LED canvas from its OSD memory. Here live the OSD parameter set, the
// Unicode text store with its per-line layout, the chip's drawing engine
// (paint, copy, character runs), the palette and the per-output-channel OSD
// window and scroll registers. The setters only change parameters and raise
// requests; the scaler thread serves the requests (a redraw through the
// manager's update_osd, a window re-program here).
//
// Files: c331_osd.cpp (settings, text store, alignment), c331_osd_draw.cpp
// (drawing engine, text drawing, palette), c331_osd_window.cpp (caption
// window, tiles, window and scroll registers).
//
// Only the scaler thread calls these (a test's thread while no scaler thread
// runs). The drawing operations run inside a flash sequence (the caller holds
// c331_sflash's lock): the engine shares its registers with the flash DMA.
#include "scaler/c331_regs.h"
#include "scaler/c331_sflash.h"

#include <atomic>
#include <cstdint>

class c331_osd {
public:
    static constexpr int kLines = 64;
    static constexpr int kLineChars = 128;
    // Longest one poll of the drawing engine may run (ms).
    static constexpr int kEngineMs = 100;

    // What the output panel set-up decided, as the caption layer uses it.
    struct Panel {
        int32_t hw = 0, vw = 0;           // PS_PANEL_HW, PS_PANEL_VW
        int32_t hshape = 0, vshape = 0;   // PS_PANEL_HSHAPE, PS_PANEL_VSHAPE
        int32_t acthw = 0, actvw = 0;     // PS_ACTHW, PS_ACTVW
        int32_t acthst = 0, actvst = 0;   // PS_ACTHST, PS_ACTVST
        uint32_t memOsd = 0, memOsd1 = 0; // PS_MEM_OSD, PS_MEM_OSD1
        int32_t originX = 0;              // picture offset across the canvas (block word 1382)
    };
    struct Window {
        int32_t HST, HW, VST, VW;
    };
    // One column's and one row's piece of the caption window (calc_osd):
    // column j uses hst/hw, row r uses vst/vh.
    struct Tile {
        int32_t hst, hw, vst, vh;
        int32_t firstCol, lastCol, firstRow, lastRow;
    };
    // The OSD parameter set, under the names the parameter dump prints.
    struct Params {
        int32_t PS_BMP_ADDR = 0, PS_BMP_HACT = 0, PS_BMP_VACT = 0, PS_BMPCP_ADDR = 0;
        uint32_t PS_SFL_ADDR = 0;
        int32_t PS_BG_HACT = 0, PS_BG_VACT = 0;
        int32_t PS_BG_COLOR = 0, PS_BG_TRANS = 0;
        int32_t PS_CHAR_HST = 0, PS_CHAR_VST = 0, PS_CHAR_COLOR = 0;
        int32_t PM_OSD_EN = 0, PM_OSD_HZOOM_EN = 0, PM_OSD_VZOOM_EN = 0, PM_OSD_DATA_MODE = 0;
        int32_t PM_OSD_UPDATE_BUTTON = 0, PM_OSD_SCROLL_MODE = 0, PM_OSD_SCROLL_SPEED = 0;
        int32_t PM_OSD_OUTPUT_OFFSET[4] = {};
        int32_t PM_OSD_INPUT_OFFSET[4] = {};
        int32_t PM_OSD_CHAR_64DOT = 0;
        int32_t osd_char_double = 0, osd_layer_bottom = 0;
        int32_t g_osd_mwi = 0, g_osd_mwi_shift = 0;
        Window OSD_WIN = {0, 0, 0, 0};
        int32_t g_unicode_line = 0;
        // Characters two bytes each, high byte first.
        uint8_t osd_unicode_text[kLines][kLineChars * 2] = {};
        int32_t g_osd_h_alignment_vardo = 0, g_osd_v_alignment_value_vardo = 0;
        int32_t g_osd_max_line_x_vardo[kLines] = {};
        int32_t g_osd_hmargin_vardo[kLines] = {};
        int32_t osd_line_remainder[kLines] = {};
        int32_t osd_line_wide_count[kLines] = {};
        int32_t osd_line_narrow_count[kLines] = {};
        int32_t osd_line_char_count[kLines] = {};
        Tile tiles[8] = {};
    };
    // Cell sizes of the current font choice: narrow (half-width), wide
    // (full-width) and the zoom factor z.
    struct Cells {
        int32_t narrow, wide, z;
    };

    c331_osd(c331_regs &regs, c331_sflash &flash) : regs_(regs), flash_(flash) {}

    const Params &params() const { return p_; }
    const Panel &panel() const { return panel_; }
    void setPanel(const Panel &panel) { panel_ = panel; }
    Cells cells() const;

    // --- settings ------------------------------------------------------------
    // Caption setting `type` := `value`: 1 for a known type, 0 for an unknown.
    // Positions and sizes in dots (types 5-8, 10, 12, 19-22) are held to
    // +-2^20 first.
    int zuvApi_OsdSet(int type, int value);
    // The scroll speed kept for `value`: its low 8 bits with the sign kept
    // (value & 255, or -((-value) & 255) for a negative value).
    static int32_t scrollSpeedOf(int64_t value);
    // Keeps min(lines, 64) lines (a negative count keeps none), each cut at 128
    // characters (a negative length is 0), reduced to 16 bits; returns 0.
    int zuvApi_OsdSetUnicode(int lines, const int *lengths, const unsigned int (*text)[kLineChars]);
    // The layout counts of line i (the caption renderer sets them).
    void setLineCounts(int line, int chars, int wide, int narrow, int startX);
    void load_char();
    void load_bmp();

    // --- drawing (inside a flash sequence) -------------------------------------
    // Starts a redraw: the drawing engine gets its chance again.
    void beginRedraw() { engine_failed_ = false; }
    void setMemoryWidth(int32_t width);
    void osd_paint(int chip, int x, int w, int y, int h, int colour, uint32_t plane);
    void osd_copy(int chip, uint32_t source, uint32_t destination, int w, int h, int from_bitmap);
    void osd_put_unicode_string(int chip, const uint8_t *text, int x, int y, int fg, int bg, int cell_w, int cell_h,
                                uint32_t plane, int is64);
    void osd_put_unicode_string_1char_vardo(int chip, const uint8_t *text, int first, int count, int x, int y, int fg,
                                            int bg, int cell_w, int cell_h, uint32_t plane, int is64);
    void gen_char(int chip);
    void set_char_color(int chip);

    // --- window and scroll registers -------------------------------------------
    void calc_osd(Tile *tiles);
    void set_osd(int chip, int displayed);
    void set_scroll(int chip);

    // --- requests to the scaler thread -------------------------------------------
    bool requestPending() const { return osd_redraw_request != 0 || osd_window_request != 0; }
    // Takes (reads and clears) one request.
    bool takeRedraw() { return osd_redraw_request.exchange(0) != 0; }
    bool takeWindow() { return osd_window_request.exchange(0) != 0; }

private:
    void horizontalAlignment(int value);
    void verticalAlignment(int value);
    void planeWidthFit(int value);
    int32_t lineWidth(int line, const Cells &c) const;
    // Line stride in 128-byte units (x 4 when counted in 512-byte units).
    int32_t strideUnits() const { return p_.g_osd_mwi_shift ? p_.g_osd_mwi * 4 : p_.g_osd_mwi; }
    // The engine's busy poll and the command's end; false when it ran out.
    bool finishCommand();
    // The five bytes of one character into the character table; the count of
    // entries sent (a full-width character without a glyph takes two blank
    // half-width cells).
    int putEntry(uint16_t code, int fg, int bg, int cell_w, int is64);
    void sendRun(int entries, int x, int y, uint32_t plane, int is64);
    bool osdMessages() const { return regs_.prn(c331_regs::kPrnOsd); }

    c331_regs &regs_;
    c331_sflash &flash_;
    Params p_;
    Panel panel_;
    bool engine_failed_ = false;
    std::atomic<uint32_t> osd_window_request{0};
    std::atomic<uint32_t> osd_redraw_request{0};
};
