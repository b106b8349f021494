#pragma once
// Scaler manager: the c331 scaler engine. One process-wide object that owns
// the scaler's SPI link and its picture state and applies the parameter
// block's changes. Writers of the block hold a ParaHandoff (core),
// change ram_para and raise para_changed (1 apply, 2 apply and re-save the
// user-mode slots); the scaler thread applies what differs from ram_para_shadow.
//
// The class is split over several files by concern:
//   c331_manage.cpp          object, thread and set-up states
//   c331_managerdeal.cpp     change dispatcher
//   c331_chip_init.cpp       chip initialisation and system parameters
//   c331_channel_timing.cpp  register-update hold, backgrounds, sync waits
//   c331_panel.cpp           output panel set-up and its timing table
//   c331_window_env.cpp      window environment intake and splice entry
//   c331_och_alloc.cpp       output channel allocation
//   c331_picture.cpp         picture operations
//   c331_input_intake.cpp    input measurement and port intake
//   c331_geometry.cpp        window geometry, scaling, stitching, input background
//   c331_ich_alloc.cpp       input channel allocation, dot-by-dot memory and capture
//   c331_ich_blocks.cpp      input channel processing blocks and shrink filters
//   c331_display_window.cpp  input and output side of each window
//   c331_output_apply.cpp    layers, overlay, freeze, fade and the output apply
//   c331_window_layer.cpp    window operations (and the caption and dump entries)
//
// Window numbering: the block's window number w is taken to the engine's
// window place k (its place among the enabled windows) by winPlace(w) at
// every entry point; all PM_ tables and flags are indexed by k.
//
// Lock order on the scaler thread: para_mutex, then Utils::_led_para_init_mutex,
// Utils::_bri_set_mutex, Utils::_test_signal_mutex, Utils::_c331_bnk_mutex ->
// Utils::_spi_mutex (inside every register access). The thread never waits for
// another thread's progress while it holds para_mutex.
#include <QMutex>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>

class c331_drv;

struct ST_RECT {
    int32_t x, y, w, h;
};

struct ST_MWIN {
    int32_t wincnt;
    ST_RECT *pwin;
};

struct ST_OCH {
    int32_t width, height, HTT, HSW, HFP, VTT, VSW, VFP;
};

struct ST_PANEL {
    uint16_t width, height;
    uint16_t hsize1, hsize2;
    uint16_t vsize1, vsize2;
    uint16_t xoffs, yoffs;
    uint8_t och_HCnt, och_VCnt;
    uint32_t splice;
    uint32_t ochBW;
    uint32_t arrang;
    ST_OCH och;
    uint8_t use1och;
};

struct ST_WIN_INFO {
    int16_t x, y, w, h;
    uint8_t rotate;
    uint8_t flags;
    uint8_t on;
    uint8_t input;
    uint8_t crop;
    uint8_t layer;
    uint8_t ochLst[8];
    uint8_t ochPosLst[8];
    uint8_t totalh;
    uint8_t totalv;
};
static_assert(sizeof(ST_WIN_INFO) == 32, "window record is 32 bytes");

struct _ImageWindowDef_st {
    int32_t HST, HW, VST, VW;
};

// Output active area of one piece column (horizontal half) or row (vertical half).
struct _ImageWindowDef2_St {
    int32_t HST, HW, VST, VW;
    int32_t first_col, last_col, first_row, last_row;
};

// Scaling set-up: modes 0 none, 1 shrink, 2 zoom; ratios unsigned 16.16.
struct _ScalingSt {
    uint32_t hmode, vmode, hshrink, vshrink, hzoom, vzoom;
};

// The scaler's copy of one receiver record of the source manager.
struct PI_HDMI_REC {
    int32_t Hact, Hsync, Hback, Hpol, Htotal, Vact, Vsync, Vback, Vpol, Vtotal;
    float pfreq;
    int32_t type, datamode, lane, ip, nosignal;
};

// The chip's own measurement of one input port.
struct PI_PORT_REC {
    int32_t htt, vtt, FHW, FVM, ACTHW, state, nosig, IP;
};

enum SpliceMode { SPLICE_NONE = 0, SPLICE_HV = 1, SPLICE_V = 2, SPLICE_H = 3, SPLICE_CP12 = 4, SPLICE_CP21 = 5 };

class c331_manage {
public:
    // The object, made on the first call, with its thread started (once).
    static c331_manage *pInstance();
    // The object, made on the first call, without starting anything.
    static c331_manage *instance();
    static c331_manage *p_c331_manage;

    // A manager without a thread; initialize() opens the chip and starts it.
    // The program uses pInstance(); tests build their own.
    c331_manage();
    ~c331_manage();

    // --- hand-off with the writers ---------------------------------------
    // The parameter hand-off's mutex and change byte, which live in core
    // (ParaHandoff): every manager refers to the same two.
    QMutex &para_mutex;
    std::atomic<uint8_t> &para_changed;
    // Wakes the scaler thread for a pass at once (the hand-off's raise does;
    // the thread also looks every kIdlePollMs).
    void wake();
    // The source manager changed an input record: take the records up in the
    // next pass rather than at the next intake period.
    void recordsChanged();
    // The same two for the manager of the moment (p_c331_manage), if any:
    // what the start-up hands to ParaHandoff::on_raise and g_hdminfo_listener.
    static void wakeCurrent();
    static void recordsChangedCurrent();

    // Requests for the source manager (read and cleared by its thread).
    std::atomic<uint8_t> edid_write_request[6];
    std::atomic<uint8_t> edid_write_hold[6];
    std::atomic<uint8_t> audio_reselect_request{0};

    // --- thread and set-up states ------------------------------------------
    int initialize();
    // Stops the thread (tests; the program never stops it).
    void stop();
    static void Sleep(int ms);
    static void *c331manageThread(void *arg);
    // One pass of the current set-up state; false when the state asks for a pause.
    void setupPass();
    void c331managerdeal(void *arg = nullptr);

    std::atomic<uint8_t> setup_state{0};
    int c331_fd = -1;
    c331_drv *p_c331_drv = nullptr;

    // --- chip initialisation and system parameters --------------------------
    void load_system_param();
    void define_param();
    void load_param();
    void write_initial_setting(int fd, int init);
    int vbotxRateClass() const;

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
    struct DeintSet {
        uint32_t pair1[2];
        uint32_t pair2[2];
        uint32_t lines;
        uint32_t addr;
        uint32_t depth;
    } PS_DEINT[4] = {};
    uint32_t PS_DEINT_FLAG[6] = {}, PS_DEINT_WORD[6] = {};
    uint32_t PS_MEM_EXTRA[2] = {};

    // Window parameters (per window unless said otherwise).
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
    // Picture processing levels per input port (0 off, 1-3 strength).
    int32_t PM_HNR[6] = {}, PM_VNR[6] = {}, PM_BNR[6] = {}, PM_MNR[6] = {}, PM_TNR[6] = {};
    int32_t PM_COMB[6] = {}, PM_IPEN[6] = {}, PM_DIAG[6] = {}, PM_MVFLT[6] = {};
    int32_t PM_22PD[6] = {}, PM_23PD[6] = {}, PM_22PDSQTH[6] = {}, PM_23PDSQTH[6] = {}, PM_24SF[6] = {};
    int32_t PM_WINCNT_LIMIT = 0, PM_WINCNT_LIMIT_EN = 0;
    int32_t vbo_rearm_count[2] = {};
    int32_t win_chg[6] = {};   // per-window change flags of the parameter set
    int32_t global_chg = 0;    // global change flag of the parameter set

    // Per-window flags read by the output apply.
    int32_t g_chg_input[6] = {};
    int32_t g_chg_dbd[6] = {};
    int32_t win_enable[6] = {};
    int32_t overlay_pending = 0;
    int32_t och_alloc_error = 0;

    // Per input port.
    PI_HDMI_REC PI_HDMI_INFO[6] = {};
    PI_PORT_REC PI_PORT_INFO[7] = {};
    int32_t PI_STATE[7] = {};
    int32_t PI_UPDATE[6] = {};
    _ImageWindowDef_st PI_ACT[6] = {};
    _ImageWindowDef_st PI_ACT_FULL[6] = {};
    double PI_FV[6] = {};
    int32_t g_chg_hdmi[6] = {};
    int32_t PI_HTOTAL[6] = {};
    int32_t PI_VTOTAL[6] = {};
    // Dot-by-dot picture size of each port (width, height): its full active size.
    int32_t PI_DBD_SIZE[6][2] = {};
    // Per-port check word: bit 7 check the port, bit 0 no signal
    // (Utils::_check_nosig_mutex).
    uint8_t port_check[6] = {};
    // Input and output windows of each window.
    _ImageWindowDef_st IWIN[6] = {};
    _ImageWindowDef_st OWIN[6] = {};
    // First input channel of each window (-1 none); kept equal to win_ich[w][0].
    int32_t win_first_ich[6] = {-1, -1, -1, -1, -1, -1};

    // --- channel timing controls --------------------------------------------
    void set_rtct(int chip, int mode);
    void set_input_bkg(int chip, int port, int on);
    void set_pict(int chip, int on, int group);
    void set_VBORXfrange(int chip, int rx, int mode, double pclk);
    void set_sypol(int chip, int vbo, int port);
    void set_VBOInput(int chip, int rx);
    void wait1_pivs(int chip, int ich);
    void wait1_pivs2(int chip);

    // --- output panel set-up -------------------------------------------------
    void zuvApi_PnlInitOch3();
    int zuvApi_PnlInitOch_diff(int *htt, int *vtt, int hblank, int vblank, int width, int height);
    void zuvApi_WriteRam(int addr);
    void zuvApi_c331InitRegPanel();
    void zuvApi_MultiWinInit();
    static int zuvApi_inputCvtC331(int port);
    // The timing candidate table: rows {htt, vtt}.
    static int timingTableSize();
    static void timingTableRow(int i, int *htt, int *vtt);

    ST_PANEL pnl = {};

    // --- window environment and splice entry --------------------------------
    void zuvApi_PnlInit2(int ledW, int ledH, int out1w, int out1h, int splice);
    void zuvApi_initEnvC331();
    void zuvApi_initEnvC331Default();
    int zuvApi_IsPatternGen() const;
    static const char *spliceName(uint32_t splice);
    // Place of block window w among the enabled windows, or -1.
    int winPlace(int w) const;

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
    void fillPresetTable();

    // --- output channel allocation -------------------------------------------
    void zuvApi_MultiWinChAlloc(char init);
    void zuvApi_MultiWinChOverlay();
    void zuvApi_MultiWinChInit();
    void zuvApi_MultiWinGet(ST_MWIN *out);
    void zuvApi_PreviewCh();
    int32_t och_in_use[8] = {};
    int32_t och_borrowed[8] = {};
    // Moves a shared piece to the lowest free output channel (kept when none is free).
    void borrowChannel(uint8_t &och);

    // --- picture operations ---------------------------------------------------
    void c331_SetBrightness(unsigned short v);
    void c331_SetContrast(int v);
    void c331_SetSaturation(int v);
    void c331_SetColorTemp(int packed);
    void c331_SetSharpness(int v);
    int c331_SetPattern(int n);
    void zuvApi_forceColorDisable(int fd);
    int32_t pattern_num = 0;

    // --- window layer, input intake, captions and dumps ----------------------
    void c331_SetWinPriority(int win, int value);
    void c331_SetWinPriority1(int fd);
    void c331_SetWinAttr(int win, int value);
    int c331_SetInputsourceCrop(int win, int value);
    void c331_SetCrop(int win, int on, const uint16_t rect[4]);
    void c331_SetInputsource(int win, int input);
    void c331_SetWinOutput(int fd, int win, int flags);
    void c331_SetWinDbdMode(int fd, int win, int value);
    void set_output(int fd);
    int zuvApi_OchGetWinOffset1(const ST_WIN_INFO &win, int i);
    int zuvApi_CropGetOffset(int port, const uint16_t crop[4], int i);
    void win_freeze_sel(int fd, int win, int freeze);
    void zuvApi_updateCrop(int port);
    static int dbdCodeOf(int value);
    int dbdValueOf(int win) const; // the block's dot-by-dot value of window w

    // --- input measurement and port intake (c331_input_intake.cpp) ----------
    // Takes in the receiver records; true when a record changed.
    bool load_hdmi();
    void check_port_valid(int fd);
    void check_input_port(int fd);
    static int zuvApi_GetPortDevId(int port);
    int zuvApi_GetWinDbdMultiPort(int win, int *list) const;
    bool portInUse(int port) const;
    // Re-arms V-by-One receiver k with the lane mask.
    void vboRearm(int k, uint32_t laneMask, bool frange);

    // --- window geometry and scaling (c331_geometry.cpp) ----------------------
    void calc_iwin2(int w);
    void calc_owin2(int w);
    void calc_oact(_ImageWindowDef_st owin, _ImageWindowDef2_St *oact, int w);
    static void calc_scaling(_ImageWindowDef_st in, _ImageWindowDef_st out, _ScalingSt *s);
    int check_stitching_win(int *win, int *other);
    int check_stitching_chg();
    void set_input_bkg2(int fd, int w, int onoff);
    int32_t PM_WIN_DBD_CLIP[6] = {};

    // --- input channel allocation (c331_ich_alloc.cpp) -------------------------
    int check_ich_all(int win);
    int check_ich(int interlaced, int dual) const;
    int adjust_ich(int interlaced, int dual, int win);
    int set_input(int win, int port);
    void reset_ich(int win);
    // Dual split of the pair holding `ich`: on for a non-zero split mode `enable`.
    void set_idual(int chip, int ich, int enable, int port);
    void set_ichsel(int chip, int win);
    void reset_dbd_mem(int win);
    int check_dbd_input(int chip, int port);
    int set_dbd_mem(int chip, int win);
    void set_display_window_ich_dbd(int chip, int win, int dbd_mode);
    void rebuildIchLists();
    // Channel owners, lists, dot-by-dot blocks and stitch table back to empty.
    void initWindowTables();
    int ichCount(int win) const;
    int32_t ich_owner[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t win_ich[6][8] = {};
    int32_t win_ich_snap[6][8] = {};
    int32_t PM_WIN_NUM_snap[8] = {6, 6, 6, 6, 6, 6, 6, 6};
    int32_t dbd_blk_use[6] = {-1, -1, -1, -1, -1, -1};
    int32_t win_dbd_blk[6][4] = {};
    uint32_t dbd_blk_size = 0x01000000;
    uint32_t win_dbd_mem[6][5] = {};
    int32_t win_dbd_pitch[6] = {};
    int32_t PS_MEM_WMODE[6] = {};
    int32_t PM_MEM_WMODE[6] = {};
    int32_t PM_IACTHST[6] = {};
    int32_t PM_IACTVST[6] = {};
    int32_t PS_MEM_PITCH = 64;

    // --- input channel processing blocks (c331_ich_blocks.cpp) ----------------
    void set_ip(int chip, int ich);
    void set_nr(int chip, int ich, int port);
    void set_nr_block(int chip, int ich, int port);
    void set_nr_tpx(int chip, int ich, int port);
    void set_nr_hvpx(int chip, int ich, int port);
    void set_nr_mosq(int chip, int ich, int port);
    void set_comb(int chip, int ich, int port);
    void set_diag(int chip, int ich, int port);
    void set_mvflt(int chip, int ich, int port);
    void set_ipregs(int chip, int ich, int port);
    void set_mct(int chip, int win, int hold);
    void set_iscwct(int chip, int win);
    void set_lut_hshrnk(int chip, int ratio, int ich, int dual);
    void set_lut_vshrnk_4sym(int chip, int ratio, int ich, int dual);
    int ichPort(int ich) const;
    int32_t nren_old[6] = {}; // last noise-reduction enable written per port
    bool portInterlaced(int port) const;

    // --- display windows per channel (c331_display_window.cpp) ----------------
    void set_display_window_ich(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w);
    void set_display_window_och(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w);
    void get_och(int w, int *och) const;
    void set_oscwct(int fd, int c);
    void set_lut_vzoom_4sym(int fd, int vzoom, int c);

    // --- layers, overlay, freeze and output apply (c331_output_apply.cpp) ------
    void set_freeze(int fd, int on);
    void wait1_povs(int fd, int ch);
    void update_overlay_info();
    void set_overlay(int fd);
    void reset_layer_coef(int fd, int mode);
    void set_layer_coef(int fd, int w, int cnt, int dir);
    void reset_act(int fd, int mode);
    // Coalescing: while held, set_output only notes the request; release
    // runs it once when one was noted.
    void holdOutput();
    void releaseOutput();
    int32_t win_attr_chg[6] = {};
    int32_t win_changed[6] = {};
    int32_t win_stitch_chg[6] = {};
    int32_t win_frozen[6] = {};
    int32_t g_och_layer[8][8] = {};
    int32_t g_och_layer_cnt[8] = {};
    int32_t win_och_list[6][8] = {};
    int32_t output_hold_ = 0;
    bool output_wanted_ = false;
    std::atomic<uint32_t> output_count{0};    // set_output runs
    static constexpr int kPovsPolls = 70000;
    static constexpr int kFreezeRounds = 251;
    int zuvApi_OsdSet(int type, int value);
    void update_osd(int fd);
    void set_osd(int fd, int on);
    void set_scroll(int fd);
    void load_char();
    void read_c331_font(int fd);
    void update_font(int fd);
    void loadCaptions();
    void c331_debugEnv();
    void zuvDbg_c331_param(int group);
    void zuvDbg_c331_print_regGrp(int group);
    void runDebugSequence(int bit);
    void runSyncTest(int bit);
    std::atomic<uint32_t> osd_redraw_request{0};
    std::atomic<uint32_t> osd_window_request{0};

    // --- observation (tests and the benchmark) ---------------------------------
    std::atomic<uint64_t> pass_count{0};       // dispatcher passes
    std::atomic<uint64_t> apply_count{0};      // first halves that applied a change
    std::atomic<uint32_t> panel_init_count{0}; // zuvApi_PnlInit2 runs
    std::atomic<uint32_t> relayout_count{0};   // full window re-layouts
    std::atomic<uint32_t> id_fail_count{0};    // chip-id reads that were not 0x24

private:
    // Register helpers on c331_fd.
    void wr(uint32_t code, uint32_t value, int bank_add = 0);
    // Output channel c's timing: totals, the two active-area copies and the
    // active window, with `activeWidth` written as the active width.
    void writeOutputChannelTiming(int c, uint32_t activeWidth);
    uint32_t rd(uint32_t code, int bank_add = 0);
    void wrMask(uint32_t code, uint32_t value, uint32_t mask, int bank_add = 0);
    // Output channels of window place k (count, channels).
    int windowChannels(int k, uint8_t out[8]) const;

    // Dispatcher groups (under para_mutex).
    bool panelGroup(const uint8_t *cur, const uint8_t *old);
    void pictureGroup(const uint8_t *cur, const uint8_t *old);
    void priorityGroup(const uint8_t *cur, const uint8_t *old);
    void windowGroup(const uint8_t *cur, const uint8_t *old);
    void sourceChange(int w, const uint8_t *cur, const uint8_t *old);
    void fadeGroup(const uint8_t *cur, const uint8_t *old);
    void edidGroup(const uint8_t *cur, const uint8_t *old);
    void outputGroup(const uint8_t *cur, const uint8_t *old);
    void debugRequests();
    void intakePass();

    void stateChipId();
    void stateInitChip();
    void statePanel();
    void statePicture();

    pthread_t thread_{};
    bool thread_started_ = false;
    bool singleton_ = false; // made by instance(), not by a test
    std::atomic<bool> stop_{false};
    std::mutex wake_mutex_;
    std::condition_variable wake_cv_;
    bool wake_flag_ = false;
    uint32_t led_wait_start_ = 0;
    bool led_waiting_ = false;
    uint64_t last_intake_ms_ = 0;
    uint64_t last_measure_ms_ = 0;

public:
    // Longest the panel change waits for the LED hand-shake (ms) before it is
    // applied anyway.
    static constexpr int kLedWaitLimitMs = 30000;
    // Set by recordsChanged(), taken by the next pass.
    std::atomic<bool> records_changed_{false};
    // Pause between passes when nothing is pending (ms). Writers of the block
    // wake the thread at once (ParaHandoff), so this only paces the intake.
    static constexpr int kIdlePollMs = 100;
    // Pause between input intakes (ms): the source thread's round over the
    // six inputs takes about 60 ms; a new record wakes the thread at once.
    static constexpr int kIntakePeriodMs = 100;
    // Pause between the chip's own input measurements while the receiver
    // records stay the same and no window change waits (ms).
    static constexpr int kMeasurePeriodMs = 50;
};
