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
//   c331_ich_capture.cpp     input channel source selection, dual split, dot-by-dot capture
//   c331_ich_blocks.cpp      input channel processing blocks and shrink filters
//   c331_display_window.cpp  input and output side of each window
//   c331_output_apply.cpp    layers, overlay, freeze, fade and the output apply
//   c331_window_layer.cpp    window operations
//
// Parts with their own state are classes the manager owns: the chip's
// registers (c331_regs), the input channel allocation (c331_ich_alloc), the
// caption layer (c331_osd), the serial flash and fonts (c331_sflash), the OSD
// menu file (c331_osd_menu) and the debug dumps and test sequences
// (c331_dump). The rest of the picture state (the system parameters PS_, the
// window parameters PM_, the ports PI_, the panel and the window set) is
// shared by every stage of the window apply and stays private here: other
// threads reach the engine only through the hand-off and the services below,
// tests through the chip's registers and the read-only inspection calls.
//
// The operations below run on the scaler thread only (or on a test's thread
// while no scaler thread runs).
//
// Window numbering: the block's window number w is taken to the engine's
// window place k (its place among the enabled windows) by winPlace(w) at
// every entry point; all PM_ tables and flags are indexed by k.
//
// Lock order on the scaler thread: para_mutex, then the FPGA engine's
// hand-shake and request locks (through FpgaRequests), Utils::_test_signal_mutex,
// Utils::_c331_bnk_mutex -> SpiBus::mutex() (inside every register access). The thread never waits for
// another thread's progress while it holds para_mutex.
#include "scaler/c331_dump.h"
#include "scaler/c331_ich_alloc.h"
#include "scaler/c331_osd.h"
#include "scaler/c331_osd_menu.h"
#include "scaler/c331_regs.h"
#include "scaler/c331_sflash.h"
#include "scaler/c331_types.h"

#include <QMutex>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>


struct HDMI_INFO;

class c331_manage {
    friend class c331_dump;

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
    c331_manage(const c331_manage &) = delete;
    c331_manage &operator=(const c331_manage &) = delete;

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

    // --- thread and set-up states ------------------------------------------
    int initialize();
    // Stops the thread (tests; the program never stops it).
    void stop();
    static void Sleep(int ms);
    static void *c331manageThread(void *arg);
    // One pass of the current set-up state.
    void setupPass();
    void c331managerdeal(void *arg = nullptr);

    // --- services for the other subsystems ------------------------------------
    // The small-canvas flag: the panel set-up found that one output channel
    // carries the whole output (width x height at most 19,600,000).
    bool smallCanvas() const { return small_canvas_; }

    // The scaler's serial flash (32 MiB), for the flash commands and the USB
    // upgrade. `chip` is c331Fd(). Each call is one whole sequence under the
    // flash-sequence lock (callable from any thread); 0 when done, 1 when
    // the range leaves the flash (nothing is done), the chip is not open yet,
    // or the controller timed out.
    int write_flash(int chip, int address, int length, const char *data)
    {
        return sflash_.write_flash(chip, address, length, data);
    }
    int read_flash(int chip, int address, int length, char *buffer)
    {
        return sflash_.read_flash(chip, address, length, buffer);
    }
    // `count` units from first x 4096: kind 0 4 KiB sectors, 1 32 KiB blocks,
    // any other 64 KiB blocks.
    int erase_flash(int chip, int first, int count, char kind) { return sflash_.erase_flash(chip, first, count, kind); }
    // Re-read the OSD font headers (presence into controller register 43);
    // copy the fonts into the chip's OSD memory; both as one sequence (what a
    // font change asks for). Any thread.
    void read_c331_font(int fd) { sflash_.read_c331_font(fd); }
    void update_font(int fd) { sflash_.update_font(fd); }
    int font_reload(int fd) { return sflash_.font_reload(fd); }
    // Prints every register of the chip's register list (any thread).
    void c331_print() { dump_.c331_print(); }

    // Caption settings and text (scaler thread only).
    int zuvApi_OsdSet(int type, int value) { return osd_.zuvApi_OsdSet(type, value); }
    int zuvApi_OsdSetUnicode(int lines, const int *lengths, const unsigned int (*text)[c331_osd::kLineChars])
    {
        return osd_.zuvApi_OsdSetUnicode(lines, lengths, text);
    }
    // OSD refresh: redraws the caption plane and shows it.
    void update_osd(int fd);

    // --- inspection (tests and benchmarks) --------------------------------------
    // Read-only figures that no chip register shows. counters() and
    // setupState() may be read from any thread; the others read the picture
    // state and are for the scaler thread or a test whose scaler thread is
    // stopped.
    struct Counters {
        uint64_t passes;     // dispatcher passes
        uint64_t applies;    // first halves that applied a change
        uint32_t outputs;    // output applies (set_output runs)
        uint32_t panelInits; // zuvApi_PnlInit2 runs
        uint32_t relayouts;  // full window re-layouts
        uint32_t idFailures; // chip-id reads that were not 0x24
    };
    Counters counters() const;
    // The set-up state: 0-4 chip-id reads, 5 chip initialisation, 6 panel,
    // 7 picture values, 8 the dispatcher runs.
    uint8_t setupState() const { return setup_state; }
    // True while new input records wait for the next pass to take them up.
    bool recordsPending() const { return records_changed_; }
    // The chip descriptor the set-up opened (-1 before): the device argument
    // of the chip operations.
    int c331Fd() const { return regs_.fd(); }
    // Place of block window w among the enabled windows (the engine's window
    // number), or -1 when w is not shown.
    int winPlace(int w) const;
    // What the input intake made of chip port p (0-5): the chip's measurement,
    // the port state (0 no signal, 1 and 3 two pixels per clock, 4 one pixel
    // per clock, 5-8 interlaced formats), the frame rate, and the active
    // window with its unhalved copy.
    struct PortIntake {
        PI_PORT_REC measure;
        int32_t state;
        double fieldRate;
        _ImageWindowDef_st act;
        _ImageWindowDef_st actFull;
    };
    PortIntake portIntake(int port) const;
    // The output panel: its canvas (width, height) and output channels across
    // and down.
    struct PanelShape {
        int32_t hw, vw, hshape, vshape;
    };
    // The output panel as the set-up last derived it (PS_PANEL_*), which the
    // caption layer lays its window out on.
    PanelShape panelShape() const { return PanelShape{PS_PANEL_HW, PS_PANEL_VW, PS_PANEL_HSHAPE, PS_PANEL_VSHAPE}; }
    // The caption engine (its parameters and layout) and the parsed menu file.
    const c331_osd &osd() const { return osd_; }
    const OSD_LIST &osdList() const { return osd_menu_.list(); }
    // The font addresses and presence mask (any thread).
    c331_sflash::Fonts fonts() { return sflash_.fonts(); }
    // The change flag that load_param raised for window w's parameters, or
    // the global one for w < 0 (the next output apply re-applies them).
    int32_t paramChangeFlag(int w) const { return w < 0 ? global_chg : (w < 6 ? win_chg[w] : 0); }

    // --- rules without state ---------------------------------------------------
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
    // The panel define_param derives from the V-by-One transmit mode and
    // layout for output channels of acthw x actvw.
    static PanelShape panelShapeOf(int vbotxMode, int vbotxLayout, int acthw, int actvw);
    // The timing candidate table: rows {htt, vtt}.
    static int timingTableSize();
    static void timingTableRow(int i, int *htt, int *vtt);
    static int zuvApi_inputCvtC331(int port);
    static int zuvApi_GetPortDevId(int port);
    static const char *spliceName(uint32_t splice);
    static int dbdCodeOf(int value);
    // The active areas of a window of `cols` x `rows` pieces over output
    // channels of unitW x unitH (calc_oact with the panel's channel size).
    static void activeAreas(_ImageWindowDef_st owin, int cols, int rows, int unitW, int unitH,
                            _ImageWindowDef2_St *oact);
    static void calc_scaling(_ImageWindowDef_st in, _ImageWindowDef_st out, _ScalingSt *s);
    // check_stitching_win over a given stitch table (entry w: the leader of
    // window w).
    static int check_stitching_win(const int32_t (&table)[6], int *win, int *other);

    // --- chip initialisation and system parameters --------------------------
    void load_system_param();
    void define_param();
    void load_param();
    void write_initial_setting(int fd, int init);
    int vbotxRateClass() const;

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

    // --- window environment and splice entry --------------------------------
    void zuvApi_PnlInit2(int ledW, int ledH, int out1w, int out1h, int splice);
    void zuvApi_initEnvC331();
    void zuvApi_initEnvC331Default();
    int zuvApi_IsPatternGen() const;

    // --- output channel allocation -------------------------------------------
    void zuvApi_MultiWinChAlloc(char init);
    void zuvApi_MultiWinChOverlay();
    void zuvApi_MultiWinChInit();
    void zuvApi_MultiWinGet(ST_MWIN *out);
    void zuvApi_PreviewCh();

    // --- picture operations ---------------------------------------------------
    void c331_SetBrightness(unsigned short v);
    void c331_SetContrast(int v);
    void c331_SetSaturation(int v);
    void c331_SetColorTemp(int packed);
    void c331_SetSharpness(int v);
    int c331_SetPattern(int n);
    void zuvApi_forceColorDisable(int fd);

    // --- window operations ------------------------------------------------------
    void c331_SetWinPriority(int win, int value);
    void c331_SetWinPriority1(int fd);
    void c331_SetWinAttr(int win, int value);
    int c331_SetInputsourceCrop(int win, int value);
    void c331_SetCrop(int win, int on, const uint16_t rect[4]);
    void c331_SetInputsource(int win, int input);
    void c331_SetWinOutput(int fd, int win, int flags);
    void c331_SetWinDbdMode(int fd, int win, int value);
    int zuvApi_OchGetWinOffset1(const ST_WIN_INFO &win, int i);
    int zuvApi_CropGetOffset(int port, const uint16_t crop[4], int i);
    void win_freeze_sel(int fd, int win, int freeze);
    void zuvApi_updateCrop(int port);

    // --- input measurement and port intake (c331_input_intake.cpp) ----------
    // Takes in the receiver records; true when a record changed.
    bool load_hdmi();
    void check_port_valid(int fd);
    void check_input_port(int fd);
    int zuvApi_GetWinDbdMultiPort(int win, int *list) const;

    // --- window geometry and scaling (c331_geometry.cpp) ----------------------
    void calc_iwin2(int w);
    void calc_owin2(int w);
    void calc_oact(_ImageWindowDef_st owin, _ImageWindowDef2_St *oact, int w);
    int check_stitching_win(int *win, int *other);
    int check_stitching_chg();
    void set_input_bkg2(int fd, int w, int onoff);

    // --- input channel capture set-up (c331_ich_capture.cpp) -----------------
    // Dual split of the pair holding `ich`: on for a non-zero split mode `enable`.
    void set_idual(int chip, int ich, int enable, int port);
    void set_ichsel(int chip, int win);
    void set_display_window_ich_dbd(int chip, int win, int dbd_mode);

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

    // --- display windows per channel (c331_display_window.cpp) ----------------
    void set_display_window_ich(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w);
    void set_display_window_och(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w);
    void get_och(int w, int *och) const;
    void set_oscwct(int fd, int c);
    void set_lut_vzoom_4sym(int fd, int vzoom, int c);

    // --- layers, overlay, freeze and output apply (c331_output_apply.cpp) ------
    void set_output(int fd);
    void set_freeze(int fd, int on);
    void wait1_povs(int fd, int ch);
    void update_overlay_info();
    void set_overlay(int fd);
    void reset_layer_coef(int fd, int mode);
    void set_layer_coef(int fd, int w, int cnt, int dir);
    void reset_act(int fd, int mode);

    // --- constants -------------------------------------------------------------
    // Longest the panel change waits for the LED hand-shake (ms) before it is
    // applied anyway.
    static constexpr int kLedWaitLimitMs = 30000;
    // Pause between passes when nothing is pending (ms). Writers of the block
    // wake the thread at once (ParaHandoff), so this only paces the intake.
    static constexpr int kIdlePollMs = 100;
    // Pause between input intakes (ms): the source thread's round over the
    // six inputs takes about 60 ms; a new record wakes the thread at once.
    static constexpr int kIntakePeriodMs = 100;
    // Pause between the chip's own input measurements while the receiver
    // records stay the same and no window change waits (ms).
    static constexpr int kMeasurePeriodMs = 50;
    static constexpr int kPovsPolls = 70000;
    static constexpr int kFreezeRounds = 251;

private:
    // --- helpers -------------------------------------------------------------------
    // Register helpers on the chip's descriptor.
    void wr(uint32_t code, uint32_t value, int bank_add = 0) { regs_.wr(code, value, bank_add); }
    uint32_t rd(uint32_t code, int bank_add = 0) { return regs_.rd(code, bank_add); }
    void wrMask(uint32_t code, uint32_t value, uint32_t mask, int bank_add = 0)
    {
        regs_.wrMask(code, value, mask, bank_add);
    }
    // Output channel c's timing: totals, the two active-area copies and the
    // active window, with `activeWidth` written as the active width.
    void writeOutputChannelTiming(int c, uint32_t activeWidth);
    // Output channels of window place k (count, channels).
    int windowChannels(int k, uint8_t out[8]) const;

    // Set-up states.
    void stateChipId();
    void stateInitChip();
    void statePanel();
    void statePicture();

    // Dispatcher groups (under para_mutex) and the input intake of a pass.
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
    // Serves a waiting caption request: a redraw, else a window re-program.
    void serveOsdRequests();
    // Hands the panel's current geometry to the caption engine.
    void syncOsdPanel();
    // Parses the menu file and lays its caption out (LED size from the block).
    void loadCaptions(const uint8_t *block);
    // One receiver record, copied whole under the records' mutex; false when
    // the source manager has no records yet.
    static bool takeRecord(int index, HDMI_INFO &out);

    // Window set and channels.
    void fillPresetTable();
    // Moves a shared piece to the lowest free output channel (kept when none is free).
    void borrowChannel(uint8_t &och);
    // The block's dot-by-dot value of window w.
    int dbdValueOf(int win) const;
    // Channel owners, lists, dot-by-dot blocks and stitch table back to empty.
    void initWindowTables();
    // What the input channel allocation reads of the windows and ports.
    c331_ich_alloc::Windows ichWindows();

    // Ports.
    bool portInUse(int port) const;
    bool portInterlaced(int port) const;
    int ichPort(int ich) const;
    // Re-arms V-by-One receiver k with the lane mask.
    void vboRearm(int k, uint32_t laneMask, bool frange);

    // Coalescing: while held, set_output only notes the request; release
    // runs it once when one was noted.
    void holdOutput();
    void releaseOutput();

    // --- system parameters ------------------------------------------------------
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
    int32_t PS_MEM_WMODE[6] = {};
    int32_t PS_MEM_PITCH = 64;

    // --- window parameters (per window unless said otherwise) --------------------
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
    int32_t PM_MEM_WMODE[6] = {};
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

    // --- per-window flags of the output apply ----------------------------------
    int32_t g_chg_input[6] = {};
    int32_t g_chg_dbd[6] = {};
    int32_t win_enable[6] = {};
    int32_t win_attr_chg[6] = {};
    int32_t win_changed[6] = {};
    int32_t win_stitch_chg[6] = {};
    int32_t win_frozen[6] = {};
    int32_t overlay_pending = 0;
    int32_t och_alloc_error = 0;
    int32_t output_hold_ = 0;
    bool output_wanted_ = false;

    // --- input ports ------------------------------------------------------------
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
    int32_t nren_old[6] = {}; // last noise-reduction enable written per port

    // --- panel, window set and channels ------------------------------------------
    ST_PANEL pnl = {};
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
    // Input and output windows of each window.
    _ImageWindowDef_st IWIN[6] = {};
    _ImageWindowDef_st OWIN[6] = {};
    int32_t PM_WIN_NUM_snap[8] = {6, 6, 6, 6, 6, 6, 6, 6};
    int32_t g_och_layer[8][8] = {};
    int32_t g_och_layer_cnt[8] = {};
    int32_t win_och_list[6][8] = {};
    int32_t pattern_num = 0;

    // --- the parts with their own state -------------------------------------------
    c331_regs regs_;
    c331_ich_alloc ich_{ichWindows()};
    c331_sflash sflash_{regs_};
    c331_osd osd_{regs_, sflash_};
    c331_osd_menu osd_menu_;
    c331_dump dump_{*this};

    // --- thread, set-up and pacing ---------------------------------------------------
    std::atomic<uint8_t> setup_state{0};
    pthread_t thread_{};
    bool thread_started_ = false;
    bool singleton_ = false; // made by instance(), not by a test
    std::atomic<bool> small_canvas_{false};
    std::atomic<bool> stop_{false};
    std::mutex wake_mutex_;
    std::condition_variable wake_cv_;
    bool wake_flag_ = false;
    // Set by recordsChanged(), taken by the next pass.
    std::atomic<bool> records_changed_{false};
    uint32_t led_wait_start_ = 0;
    bool led_waiting_ = false;
    uint64_t last_intake_ms_ = 0;
    uint64_t last_measure_ms_ = 0;

    // --- observation counters (read through counters()) -----------------------------
    std::atomic<uint64_t> pass_count{0};
    std::atomic<uint64_t> apply_count{0};
    std::atomic<uint32_t> output_count{0};
    std::atomic<uint32_t> panel_init_count{0};
    std::atomic<uint32_t> relayout_count{0};
    std::atomic<uint32_t> id_fail_count{0};
};
