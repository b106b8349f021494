#pragma once
// Window plan of the scaler: the window parameters (PM_), the window set the
// parameter block asks for (gMwin, gWininfo, the rectangles and presets), the
// cut of each window into output channels and the geometry rules over them,
// and the change flags that tell the output apply what to program again.
//
// The plan reads the panel set-up (the output panel and channel size) and
// writes no register. The input intake, the channel programming and the
// window operations read and update its tables through the reference the
// scaler manager hands them (the tables are public for that); everything
// else sees the plan through the manager's inspection calls. Scaler thread
// only.
//
// Window numbering: the block's window number w is taken to the plan's
// window place k (its place among the enabled windows) by winPlace(w); all
// PM_ tables and flags are indexed by k.
#include "scaler/c331_panel_setup.h"
#include "scaler/c331_types.h"

#include <cstdint>

class c331_window_plan {
public:
    explicit c331_window_plan(const c331_panel_setup &panel);
    c331_window_plan(const c331_window_plan &) = delete;
    c331_window_plan &operator=(const c331_window_plan &) = delete;

    // --- window parameters ---------------------------------------------------
    // The reset values of the window parameters.
    void define_param();
    // The default window parameter set; a value that differs raises its change
    // flag.
    void load_param();
    // The change flag that load_param raised for window w's parameters, or the
    // global one for w < 0 (the next output apply re-applies them).
    int32_t paramChangeFlag(int w) const { return w < 0 ? global_chg : (w < 6 ? win_chg[w] : 0); }

    // --- window set -------------------------------------------------------------
    // Takes the block's six window records in (a bad one falls back to the
    // default window set).
    void zuvApi_initEnvC331();
    void zuvApi_initEnvC331Default();
    void zuvApi_MultiWinInit();
    void fillPresetTable();
    void zuvApi_MultiWinGet(ST_MWIN *out);
    void zuvApi_PreviewCh();
    // Place of block window w among the enabled windows, or -1 when w is not
    // shown.
    int winPlace(int w) const;

    // --- output channel allocation ----------------------------------------------
    void zuvApi_MultiWinChAlloc(char init);
    void zuvApi_MultiWinChOverlay();
    // Output channels of window place k (count, channels).
    int windowChannels(int k, uint8_t out[8]) const;
    // Output channel of each piece k of window w (-1 none), eight entries.
    void get_och(int w, int *och) const;
    int zuvApi_OchGetWinOffset1(const ST_WIN_INFO &win, int i);
    int zuvApi_GetWinDbdMultiPort(int win, int *list) const;

    // --- geometry ------------------------------------------------------------------
    void calc_oact(_ImageWindowDef_st owin, _ImageWindowDef2_St *oact, int w);
    int check_stitching_win(int *win, int *other);
    int check_stitching_chg();
    // Every window's change flags back to none (the output apply took them).
    void changesApplied();

    // --- rules without state ---------------------------------------------------------
    // Copies n default values into dst; a value that differs raises the
    // change flag of its window (index / per) or, with per 0, the global one.
    template <typename T>
    static void takeDefaults(T *dst, const int32_t *src, int n, int per, int32_t *winChg, int32_t *globalChg)
    {
        for (int i = 0; i < n; ++i) {
            if (dst[i] == static_cast<T>(src[i]))
                continue;
            dst[i] = static_cast<T>(src[i]);
            if (per > 0 && i / per < 6)
                winChg[i / per] = 1;
            else
                *globalChg = 1;
        }
    }
    // The active areas of a window of `cols` x `rows` pieces over output
    // channels of unitW x unitH (calc_oact with the panel's channel size).
    static void activeAreas(_ImageWindowDef_st owin, int cols, int rows, int unitW, int unitH,
                            _ImageWindowDef2_St *oact);
    static void calc_scaling(_ImageWindowDef_st in, _ImageWindowDef_st out, _ScalingSt *s);
    // check_stitching_win over a given stitch table (entry w: the leader of
    // window w).
    static int check_stitching_win(const int32_t (&table)[6], int *win, int *other);

    // --- window parameters (per window place unless said otherwise) ---------------
    int32_t PM_WIN_SHAPE[6][2] = {};
    int32_t PM_INPUT[6] = {};
    int32_t PM_WIN_OFFSET[6][4] = {};
    int32_t PM_INPUT_OFFSET[6][4] = {};
    int32_t PM_INPUT_OFFSET_EN[6] = {};
    int32_t PM_WIN_NUM[8] = {};   // per output channel
    int32_t PM_AREA_NUM[8] = {};  // per output channel
    uint32_t PM_OVERLAY[8] = {};  // per output channel
    int32_t PM_OVERLAY_PRI[6] = {};
    int32_t PM_WIN_HMIRROR[6] = {};
    int32_t PM_WIN_VMIRROR[6] = {};
    int32_t PM_WIN_FADE_EN[6] = {};
    int32_t PM_WIN_FADE_IN[6] = {};
    int32_t PM_WIN_FADE_OUT[6] = {};
    int32_t PM_WIN_DBD_MODE[6] = {};
    int32_t PM_WIN_DBD_CLIP[6] = {};
    int32_t PM_WIN_WORDS[6] = {};
    int32_t PM_OUT_WORDS[16] = {};
    int32_t PM_WIN_STITCHING[6] = {};
    int32_t PM_WIN_INDEX[6] = {};
    int32_t PM_WIN_ORDER[6][5] = {};
    int32_t PM_WIN_LAYER[6] = {};
    int32_t PM_WIN_OCH8[6][8] = {};
    int32_t PM_WIN_OCH4[6][4] = {};
    int32_t PM_OCH_ENTRY[8] = {};
    int32_t PM_OCH_INDEX[8] = {};
    int32_t PM_OCH_FLAG[8] = {};
    int32_t PM_GLOBAL2[2] = {};
    int32_t PM_GLOBAL4[4] = {};
    int32_t PM_IACTHST[6] = {};
    int32_t PM_IACTVST[6] = {};
    // Picture processing levels per input port (0 off, 1-3 strength).
    int32_t PM_HNR[6] = {}, PM_VNR[6] = {}, PM_BNR[6] = {}, PM_MNR[6] = {}, PM_TNR[6] = {};
    int32_t PM_COMB[6] = {}, PM_IPEN[6] = {}, PM_DIAG[6] = {}, PM_MVFLT[6] = {};
    int32_t PM_22PD[6] = {}, PM_23PD[6] = {}, PM_22PDSQTH[6] = {}, PM_23PDSQTH[6] = {}, PM_24SF[6] = {};
    int32_t PM_WINCNT_LIMIT = 0, PM_WINCNT_LIMIT_EN = 0;
    int32_t vbo_rearm_count[2] = {};
    int32_t win_chg[6] = {};   // per-window change flags of the parameter set
    int32_t global_chg = 0;    // global change flag of the parameter set

    // --- what the next output apply programs again (per window place) -------------
    int32_t g_chg_input[6] = {};
    int32_t g_chg_dbd[6] = {};
    int32_t win_enable[6] = {};
    int32_t win_attr_chg[6] = {};
    int32_t win_changed[6] = {};
    int32_t win_stitch_chg[6] = {};
    int32_t overlay_pending = 0;
    int32_t och_alloc_error = 0;

    // --- window set and output channels ---------------------------------------------
    ST_MWIN gMwin = {0, nullptr};
    ST_WIN_INFO gWininfo[6] = {};
    ST_RECT win_rects[6] = {};
    ST_RECT default_rects[6] = {};
    int32_t wincnt = 0;
    int32_t win_place[6] = {-1, -1, -1, -1, -1, -1};
    struct Preset {
        int32_t count;
        ST_RECT *rects;
    };
    Preset multi_win_presets[11] = {};
    ST_RECT preset_rects[10][6] = {};
    int32_t och_in_use[8] = {};
    int32_t och_borrowed[8] = {};

private:
    // Moves a shared piece to the lowest free output channel (kept when none is free).
    void borrowChannel(uint8_t &och);

    const c331_panel_setup &panel_;
};
