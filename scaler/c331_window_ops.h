#pragma once
// Window operations of the scaler, as the change dispatcher applies a changed
// window record: priorities, mirror attribute, black/freeze/fade/dot-by-dot
// flags, dot-by-dot mode, crop source and crop rectangle; and the take-up of
// a new window set's channel allocation into the window tables.
//
// Every entry point that takes a window number takes the block's window
// number w and reaches the plan's tables through winPlace(w) (the place of w
// among the enabled windows, -1 when w is off). No state of its own: it
// updates the window plan, asks the input intake to measure a new source and
// has the output apply program the change. Scaler thread only.
#include "scaler/c331_input_intake.h"
#include "scaler/c331_output_apply.h"
#include "scaler/c331_regs.h"
#include "scaler/c331_window_plan.h"

#include <cstdint>

class c331_window_ops {
public:
    c331_window_ops(c331_regs &regs, c331_window_plan &plan, c331_input_intake &intake, c331_output_apply &output);
    c331_window_ops(const c331_window_ops &) = delete;
    c331_window_ops &operator=(const c331_window_ops &) = delete;

    void c331_SetWinPriority(int win, int value);
    void c331_SetWinAttr(int win, int value);
    int c331_SetInputsourceCrop(int win, int value);
    void c331_SetCrop(int win, int on, const uint16_t rect[4]);
    void c331_SetInputsource(int win, int input);
    void c331_SetWinOutput(int fd, int win, int flags);
    void c331_SetWinDbdMode(int fd, int win, int value);
    // The window set's pieces into the window tables (inputs, shapes,
    // offsets, channel owners), the layers, and the used output channels
    // switched on.
    void zuvApi_MultiWinChInit();

    // The dot-by-dot code of the block's dot-by-dot value (0-9; others 1).
    static int dbdCodeOf(int value);

private:
    void wrMask(uint32_t code, uint32_t value, uint32_t mask, int bank_add = 0)
    {
        regs_.wrMask(code, value, mask, bank_add);
    }
    // The block's dot-by-dot value of window w.
    int dbdValueOf(int win) const;

    c331_regs &regs_;
    c331_window_plan &plan_;
    c331_input_intake &intake_;
    c331_output_apply &output_;
};
