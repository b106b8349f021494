#pragma once
// Touch idle handling. No thread of its own: the tick calls
// auto_timeout_back() once per tick. Any touch record read from the touch
// device, and any press the GUI itself receives, resets the idle count; past
// g_back_to_mainwindow_time idle ticks the open pages are closed back to the
// main menu, past g_auto_lock_time the status screen is shown.
//
// The board's panel driver turns touches into presses itself; on the host the
// start-up installs an injector that follows the records read here (the
// hooks below) and presses what they report. The board build leaves these
// hooks unset: they are optional.
#include "core/hook.h"
#include "platform/touch_source.h"

#include <atomic>
#include <cstdint>

// Ticks since the last touch (stops counting above 100000).
extern std::atomic<uint32_t> g_untouched_time;

class lcd_touch {
public:
    static lcd_touch *pInstance();
    static lcd_touch *p_lcd_touch;
    ~lcd_touch();

    // Opens the touch device (non-blocking); -1 kept when absent.
    void lcd_touch_init();
    // Reads what is pending: 0 when a touch record (EV_ABS, ABS_X or ABS_Y)
    // was among the records read now, -1 otherwise (also when none was read).
    int lcd_touch_detect();
    // The per-tick step.
    void auto_timeout_back();
    int initialize() { return 0; }
    // Closes and opens the device again (the root changed; tests).
    void reopen();
    bool deviceOpen() const;

    // Every record read from the device, in order.
    static Hook<void(const platform::TouchRecord &)> record_read;
    // Once a tick, after the idle count has seen the records read in it.
    static Hook<void()> records_counted;
    // The device was opened again: records read before belong to no report.
    static Hook<void()> device_reopened;

private:
    lcd_touch();
    void closePages();
    void showLockScreen();
};
