#pragma once
// On-screen text engine: the caption layer that the scaler chip draws over
// the LED canvas from its OSD memory. This class is where the OSD parameter
// set, the Unicode text store, the chip's drawing engine (paint, copy,
// character runs), the per-output-channel window and scroll registers and the
// palette live. The setters only change parameters and raise requests; the
// scaler thread serves the requests on its next input intake.
//
// Not built yet: every entry changes nothing, and the setter answers 0, its
// answer for a type it does not know.
#include <atomic>
#include <cstdint>

class c331_osd {
public:
    // Caption setting `type` := `value` (type 0: caption on or off). 1 for a
    // known type, 0 for an unknown one.
    int zuvApi_OsdSet(int type, int value);
    // Redraws the whole plane and shows it.
    void update_osd(int fd);
    // Per-channel OSD window registers, showing plane `on`.
    void set_osd(int fd, int on);
    // Per-channel scroll registers.
    void set_scroll(int fd);
    // Defaults of the OSD parameter set.
    void load_char();

    // True while a redraw or window request waits.
    bool requestPending() const;
    // Serves the waiting request: a redraw, else a window re-program.
    void serveRequests(int fd);

private:
    std::atomic<uint32_t> osd_window_request{0};
    std::atomic<uint32_t> osd_redraw_request{0};
};
