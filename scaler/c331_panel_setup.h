#pragma once
// Panel set-up of the scaler: the system parameters (PS_) and the output
// panel (pnl). The chip's register initialisation, the cut of the LED canvas
// into output channels with their timing, the transmitter layout and the
// publication of the output geometry into the parameter block.
//
// The scaler manager owns one and drives it from its set-up states and the
// splice entry; the other stages read the system parameters and the panel
// through a const reference (their tables are public for that), except the
// picture operations, which end the forced start-up background. Scaler thread
// only, except smallCanvas().
#include "scaler/c331_osd.h"
#include "scaler/c331_regs.h"
#include "scaler/c331_types.h"

#include <atomic>
#include <cstdint>

class c331_panel_setup {
public:
    // The output panel: its canvas (width, height) and output channels across
    // and down.
    struct PanelShape {
        int32_t hw, vw, hshape, vshape;
    };
    // A frame-buffer set of the de-interlacer of one input channel.
    struct DeintSet {
        uint32_t pair1[2];
        uint32_t pair2[2];
        uint32_t lines;
        uint32_t addr;
        uint32_t depth;
    };

    // The caption layer is told the panel's geometry whenever it changes.
    c331_panel_setup(c331_regs &regs, c331_osd &osd);
    c331_panel_setup(const c331_panel_setup &) = delete;
    c331_panel_setup &operator=(const c331_panel_setup &) = delete;

    // --- chip initialisation and system parameters ---------------------------
    void load_system_param();
    // The system parameters derived from the loaded ones (output timing
    // starts, panel shape, measurement clock).
    void define_param();
    void write_initial_setting(int fd, int init);
    int vbotxRateClass() const;
    // The forced start-up background: 1 asks for it (the panel state and the
    // input backgrounds then show 0x00FF00 on every channel they touch), 2
    // once the picture operations have ended it, 0 when never asked.
    uint8_t g_force_bkcolor = 0;

    // --- output panel --------------------------------------------------------
    // The panel half of the splice entry: keeps the sizes in range, cuts the
    // LED canvas by the splice mode (pnl) and sets the output channels up
    // (zuvApi_PnlInitOch3).
    void initPanel(int ledW, int ledH, int out1w, int out1h, int splice);
    void zuvApi_PnlInitOch3();
    int zuvApi_PnlInitOch_diff(int *htt, int *vtt, int hblank, int vblank, int width, int height);
    void zuvApi_WriteRam(int addr);
    void zuvApi_c331InitRegPanel();
    // Hands the panel's current geometry to the caption engine.
    void syncOsdPanel();

    // The small-canvas flag: one output channel carries the whole output
    // (width x height at most 19,600,000). Any thread.
    bool smallCanvas() const { return small_canvas_; }
    // The output panel as the set-up last derived it (PS_PANEL_*).
    PanelShape panelShape() const { return PanelShape{PS_PANEL_HW, PS_PANEL_VW, PS_PANEL_HSHAPE, PS_PANEL_VSHAPE}; }

    // --- rules without state -----------------------------------------------------
    // The panel define_param derives from the V-by-One transmit mode and
    // layout for output channels of acthw x actvw.
    static PanelShape panelShapeOf(int vbotxMode, int vbotxLayout, int acthw, int actvw);
    // The timing candidate table: rows {htt, vtt}.
    static int timingTableSize();
    static void timingTableRow(int i, int *htt, int *vtt);
    static const char *spliceName(uint32_t splice);

    // --- system parameters ---------------------------------------------------------
    int32_t PS_ACTHW = 0, PS_ACTVW = 0, PS_HTOTAL = 0, PS_VTOTAL = 0;
    int32_t PS_HSW = 0, PS_HBP = 0, PS_HFP = 0, PS_VSW = 0, PS_VBP = 0;
    int32_t PS_VBOTX_MODE = 0, PS_VBOTX_LAYOUT = 0;
    int32_t PS_ACTHST = 0, PS_ACTVST = 0;
    int32_t PS_OAOIHST = 0, PS_OAOIHED = 0, PS_OAOIVST = 0, PS_OAOIVED = 0;
    int32_t PS_PANEL_HW = 0, PS_PANEL_VW = 0, PS_PANEL_HSHAPE = 0, PS_PANEL_VSHAPE = 0;
    int32_t PS_XTAL_CLK = 0, PS_REF_CLK = 0, PS_SYS_CLK = 0, PS_AUX_CLK = 0, PS_MEAS_CLK = 0;
    int32_t PS_OPLL[5] = {};
    int32_t PS_SPLL[4] = {};
    uint32_t PS_SFL_ADDR = 0, PS_MEM_OSD = 0, PS_MEM_OSD1 = 0, PS_FONT_ADDR = 0;
    uint32_t PS_MEM_SC[8][5] = {};
    uint32_t PS_MEM_GRP[5] = {};
    DeintSet PS_DEINT[4] = {};
    uint32_t PS_DEINT_FLAG[6] = {}, PS_DEINT_WORD[6] = {};
    uint32_t PS_MEM_EXTRA[2] = {};
    int32_t PS_MEM_WMODE[6] = {};
    int32_t PS_MEM_PITCH = 64;

    // --- the output panel ------------------------------------------------------------
    ST_PANEL pnl = {};

private:
    void wr(uint32_t code, uint32_t value, int bank_add = 0) { regs_.wr(code, value, bank_add); }
    // Output channel c's timing: totals, the two active-area copies and the
    // active window, with `activeWidth` written as the active width.
    void writeOutputChannelTiming(int c, uint32_t activeWidth);
    c331_regs &regs_;
    c331_osd &osd_;
    std::atomic<bool> small_canvas_{false};
};
