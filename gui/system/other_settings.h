#pragma once
// What the advanced page's other settings do to the parameter block: the
// switch effect, the audio window, the dot-by-dot switch and the Wi-Fi
// switch. Plain functions of a block, so a page can apply them in one
// hand-off and show their result from its view.
//
// The window switches: records 0..5 are the windows of the audio list; the
// effect and dot-by-dot writes reach all 16 records the block has room for
// (2272 + 26 * w), and the effect all 16 fade pairs (2816 + 4 * w).
#include "core/ram_para_block.h"

class OtherSettings {
public:
    static constexpr int kAudioWindows = 6;
    static constexpr int kAllWindows = 16;
    static constexpr uint8_t kFadeTime = 60;

    // Window w (0..5) is on: its on word is non-zero.
    static bool windowOn(const RAM_PARA_BLOCK &b, int w);
    // The n-th window that is on (counted from 0), -1 when there is none.
    static int nthWindowOn(const RAM_PARA_BLOCK &b, int n);
    // The audio window after the check: the stored index, or 0 when that is
    // 6 or more or names a window that is off.
    static int audioWindow(const RAM_PARA_BLOCK &b);
    // The list position of the audio window among the windows that are on,
    // -1 when the audio window is not on.
    static int audioItem(const RAM_PARA_BLOCK &b);
    static bool audioOn(const RAM_PARA_BLOCK &b, int w);
    // Audio of window w switched to `on`: it becomes the audio window, with
    // volume 255 and the audio bit, or volume 0 and no bit.
    static void setAudio(RAM_PARA_BLOCK &b, int w, bool on);

    // Effect 1 with the fade bit and a fade time of 60 on every window, or
    // effect 0 with the fade bits cleared (the fade times stay).
    static void setFade(RAM_PARA_BLOCK &b, bool fade);
    static bool fadeOn(const RAM_PARA_BLOCK &b);

    // Dot-by-dot shown as on: a record that is on with a non-zero flags high
    // byte, or the dot-by-dot word.
    static bool dotByDotOn(const RAM_PARA_BLOCK &b);
    // The dot-by-dot byte and the flags high byte of every record (1 / 0).
    static void setDotByDot(RAM_PARA_BLOCK &b, bool on);

    // The Wi-Fi switch: true while the access point is on (byte 774 is 0).
    static bool wifiOn(const RAM_PARA_BLOCK &b);
    static void setWifi(RAM_PARA_BLOCK &b, bool on);

    // The refresh must load the sub-page again: a field it shows differs
    // between the block and its shadow.
    static bool differs(const RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow);
};
