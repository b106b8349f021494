#pragma once
// The host's touch panel driver. The host has no touch controller driver in
// Qt: a complete report in the touch FIFO (ABS_X, ABS_Y, BTN_TOUCH 1, SYN ...
// BTN_TOUCH 0, SYN) becomes a press where the finger went down and a release
// where it came up, in 800x480 screen coordinates, delivered on the GUI
// thread to the window in front at that point, as the panel's own driver
// delivers it on the board. The records come from the touch idle handling
// (lcd_touch), which reads the device; the presses are posted once the idle
// count has seen the records.
//
// Host build only: the start-up sets lcd_touch's hooks to the three
// functions below, and the board build neither compiles nor links it.
#include "platform/touch_source.h"

#include <cstdint>

class HostTouchInjector {
public:
    // lcd_touch::record_read: one record read from the touch device.
    static void recordRead(const platform::TouchRecord &record);
    // lcd_touch::records_counted: posts the presses and releases the records
    // read so far asked for.
    static void recordsCounted();
    // lcd_touch::device_reopened: forgets the report in progress.
    static void deviceReopened();

    // Touches (press and release) delivered since start, counted at the
    // finger's release, and how many of them a notice on screen took. Any
    // thread.
    static uint32_t tapCount();
    static uint32_t tapsTakenByNotice();
};
