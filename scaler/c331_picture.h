#pragma once
// Picture operations of the scaler: brightness, contrast, saturation, colour
// temperature and sharpness of the output channels, the chip's test
// patterns, and the forced start-up background. Output-channel writes are
// bracketed by the register-update hold so the chip takes them together.
//
// No state of its own: it reads the window plan and the input intake, shows
// or clears a test pattern through the output apply, and ends the panel
// set-up's forced background. Scaler thread only.
#include "scaler/c331_input_intake.h"
#include "scaler/c331_output_apply.h"
#include "scaler/c331_panel_setup.h"
#include "scaler/c331_regs.h"
#include "scaler/c331_window_plan.h"

#include <cstdint>

class c331_picture {
public:
    c331_picture(c331_regs &regs, c331_panel_setup &panel, const c331_window_plan &plan,
                 const c331_input_intake &intake, c331_output_apply &output);
    c331_picture(const c331_picture &) = delete;
    c331_picture &operator=(const c331_picture &) = delete;

    void c331_SetBrightness(unsigned short v);
    void c331_SetContrast(int v);
    void c331_SetSaturation(int v);
    void c331_SetColorTemp(int packed);
    void c331_SetSharpness(int v);
    // Test pattern n (0 off): 0, or -1 while more than one window is shown.
    int c331_SetPattern(int n);
    void zuvApi_forceColorDisable(int fd);

private:
    void wr(uint32_t code, uint32_t value, int bank_add = 0) { regs_.wr(code, value, bank_add); }
    void wrMask(uint32_t code, uint32_t value, uint32_t mask, int bank_add = 0)
    {
        regs_.wrMask(code, value, mask, bank_add);
    }

    c331_regs &regs_;
    c331_panel_setup &panel_;
    const c331_window_plan &plan_;
    const c331_input_intake &intake_;
    c331_output_apply &output_;
};
