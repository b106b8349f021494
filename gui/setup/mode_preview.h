#pragma once
// The texts of the user-mode page's preview: one row per window of a mode
// image (source with its crop, on or off, rectangle), the window colours, and
// the caption lines of the mode's caption file.
#include "scaler/c331_osd_menu.h"

#include <QString>
#include <cstdint>

class ModePreview {
public:
    // The colour style of window `index` (0..5; grey for anything else).
    static QString colorStyle(int index);
    // "HDMI1 ON", "HDMI2_Crop3 OFF" ... of window `w` of a mode image (block
    // byte 896 first).
    static QString sourceLine(const uint8_t *image, int w);
    // "[x,y]wxh" of window `w`.
    static QString rectLine(const uint8_t *image, int w);
    // The caption's layout values, two lines.
    static QString captionValues(const OMENU_PARA &caption);
    // The caption's text: its first three lines at most.
    static QString captionText(const OMENU_PARA &caption);
    // The caption's colours as a style; a colour that is not six hex digits
    // after its two-character prefix is left out.
    static QString captionStyle(const OMENU_PARA &caption);
};
