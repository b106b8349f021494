#pragma once
// Input channel programming of the scaler: the input side of each window on
// the eight input channels the allocation gave it. The capture window, dual
// split, shrink and frame-buffer writes of a window (set_display_window_ich,
// and its dot-by-dot form over two to four ports), and the processing blocks
// of a channel: de-interlacer with film-mode detection, noise reducers,
// comb, diagonal and motion filters, motion control and the shrink filter
// tables.
//
// It reads the panel set-up (memory map), the window plan and the input
// intake's ports, routes ports through the intake's set_ichsel, takes the
// dot-by-dot memory from the allocation, and drops a window's change when its
// memory cannot be had. Scaler thread only.
#include "scaler/c331_ich_alloc.h"
#include "scaler/c331_input_intake.h"
#include "scaler/c331_panel_setup.h"
#include "scaler/c331_regs.h"
#include "scaler/c331_types.h"
#include "scaler/c331_window_plan.h"

#include <cstdint>

class c331_input_channels {
public:
    c331_input_channels(c331_regs &regs, const c331_panel_setup &panel, c331_window_plan &plan,
                        c331_input_intake &intake, c331_ich_alloc &ich);
    c331_input_channels(const c331_input_channels &) = delete;
    c331_input_channels &operator=(const c331_input_channels &) = delete;

    // --- the input side of a window ------------------------------------------------
    void set_display_window_ich(int fd, _ImageWindowDef_st iwin, _ImageWindowDef_st owin, int w);
    void set_display_window_ich_dbd(int chip, int win, int dbd_mode);
    // Dual split of the pair holding `ich`: on for a non-zero split mode `enable`.
    void set_idual(int chip, int ich, int enable, int port);

    // --- processing blocks of an input channel -------------------------------------------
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
    // Bounded wait for input channel ich's vertical sync.
    void wait1_pivs(int chip, int ich);

    // --- state ---------------------------------------------------------------------------
    // Frame-memory write mode each window's input side took (read by the
    // output side of the window).
    int32_t PM_MEM_WMODE[6] = {};

private:
    void wr(uint32_t code, uint32_t value, int bank_add = 0) { regs_.wr(code, value, bank_add); }
    uint32_t rd(uint32_t code, int bank_add = 0) { return regs_.rd(code, bank_add); }
    bool portInterlaced(int port) const;
    int ichPort(int ich) const;

    c331_regs &regs_;
    const c331_panel_setup &panel_;
    c331_window_plan &plan_;
    c331_input_intake &intake_;
    c331_ich_alloc &ich_;
    int32_t nren_old[6] = {}; // last noise-reduction enable written per port
};
