#pragma once
// What the scaler thread asks of the FPGA engine. The two engines sit side by
// side and neither includes the other: the start-up points these hooks at the
// engine of the moment (fpga_manage's request methods, which wake its
// thread). Unset, a request does nothing and a question answers false;
// resetProcessGlobals() unsets them with every other hook.
#include "core/hook.h"

struct FpgaRequests {
    // Apply the block's brightness; apply the block's black-out word.
    static Hook<void()> brightness;
    static Hook<void()> output;
    // The LED hand-shake: true while its FPGA side still runs (word 1), so
    // the scaler waits before it sets up its panel; then the scaler reports
    // its panel set up (word 2) and the FPGAs restart.
    static Hook<bool()> led_pending;
    static Hook<void()> led_panel_ready;
};
