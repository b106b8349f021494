#pragma once
// Output apply of the scaler: set_output takes the inputs of the changed
// windows up, works out their input and output windows, programs their input
// side (c331_input_channels) and their output side (frame-buffer reads, zoom,
// active areas of every output channel that shows a piece), rebuilds the
// layer order and overlay, and hides the change by freezing the output
// channels or by fading the one changed window out and in. Also the windows'
// backgrounds and freeze select, and whether a test pattern is shown.
//
// It reads the panel set-up and the input intake, clears the window plan's
// change flags once a change is applied, and drives the input channel
// programming and the channel allocation. While the dispatcher holds the
// apply (holdOutput), set_output only notes the request; the release runs it
// once. Scaler thread only.
#include "scaler/c331_ich_alloc.h"
#include "scaler/c331_input_channels.h"
#include "scaler/c331_input_intake.h"
#include "scaler/c331_panel_setup.h"
#include "scaler/c331_regs.h"
#include "scaler/c331_types.h"
#include "scaler/c331_window_plan.h"

#include <atomic>
#include <cstdint>

class c331_output_apply {
public:
    // Longest wait for an output channel's vertical sync (1 ms polls).
    static constexpr int kPovsPolls = 70000;
    // Rounds the freeze waits for the other windows' buffers to line up.
    static constexpr int kFreezeRounds = 251;

    c331_output_apply(c331_regs &regs, const c331_panel_setup &panel, c331_window_plan &plan,
                      const c331_input_intake &intake, c331_input_channels &inputs, c331_ich_alloc &ich);
    c331_output_apply(const c331_output_apply &) = delete;
    c331_output_apply &operator=(const c331_output_apply &) = delete;

    // --- the apply --------------------------------------------------------------------
    void set_output(int fd);
    // Coalescing: while held, set_output only notes the request; release
    // runs it once when one was noted.
    void holdOutput();
    void releaseOutput();
    // A set_output was asked for while the apply was held.
    bool outputWanted() const { return output_wanted_; }
    // Output applies run so far (any thread).
    uint32_t outputCount() const { return output_count; }

    // --- window geometry ------------------------------------------------------------------
    void calc_iwin2(int w);
    void calc_owin2(int w);

    // --- output side of a window ----------------------------------------------------------
    void set_display_window_och(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w);
    void set_oscwct(int fd, int c);
    void set_lut_vzoom_4sym(int fd, int vzoom, int c);
    // The background of window w's output channels (no picture, black, test
    // pattern, forced colour).
    void set_input_bkg2(int fd, int w, int onoff);
    void win_freeze_sel(int fd, int win, int freeze);

    // --- layers, overlay, freeze and fade ---------------------------------------------------
    // The windows' layers from their priorities, then the overlay.
    void c331_SetWinPriority1(int fd);
    void update_overlay_info();
    void set_overlay(int fd);
    void reset_layer_coef(int fd, int mode);
    void set_layer_coef(int fd, int w, int cnt, int dir);
    void reset_act(int fd, int mode);
    void set_freeze(int fd, int on);
    // Bounded wait for output channel ch's vertical sync.
    void wait1_povs(int fd, int ch);
    // wait1_pivs on the slowest input among the windows being applied.
    void wait1_pivs2(int chip);
    // The snapshot of the window of each output channel and the freeze marks
    // back to none.
    void resetSnapshot();

    // --- test pattern ----------------------------------------------------------------------
    int zuvApi_IsPatternGen() const { return pattern_num != 0; }

    // --- state ----------------------------------------------------------------------------------
    // Input and output windows of each window.
    _ImageWindowDef_st IWIN[6] = {};
    _ImageWindowDef_st OWIN[6] = {};
    // The window of each output channel as the last apply left it.
    int32_t PM_WIN_NUM_snap[8] = {6, 6, 6, 6, 6, 6, 6, 6};
    // Output channels of each overlay group, bottom first, and their count.
    int32_t g_och_layer[8][8] = {};
    int32_t g_och_layer_cnt[8] = {};
    int32_t win_och_list[6][8] = {};
    int32_t win_frozen[6] = {};
    // Non-zero while a test pattern is shown in place of the windows.
    int32_t pattern_num = 0;

private:
    void wr(uint32_t code, uint32_t value, int bank_add = 0) { regs_.wr(code, value, bank_add); }
    uint32_t rd(uint32_t code, int bank_add = 0) { return regs_.rd(code, bank_add); }

    c331_regs &regs_;
    const c331_panel_setup &panel_;
    c331_window_plan &plan_;
    const c331_input_intake &intake_;
    c331_input_channels &inputs_;
    c331_ich_alloc &ich_;
    int32_t output_hold_ = 0;
    bool output_wanted_ = false;
    std::atomic<uint32_t> output_count{0};
};
