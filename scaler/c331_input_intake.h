#pragma once
// Input intake of the scaler: the six input ports (PI_). It takes the source
// manager's receiver records (hdminfo) in, reads the chip's own measurement
// of each port, decides signal and port state, sets the receivers up (sync
// polarity, picture enable, V-by-One lanes and frequency range), routes each
// window's port to its input channels and keeps the window crops in step with
// the port's picture.
//
// It reads the panel set-up and the input channel allocation, and updates the
// window plan (which windows must take their input again, the crop offsets);
// the other stages read the port tables through the reference the scaler
// manager hands them. Scaler thread only.
#include "scaler/c331_ich_alloc.h"
#include "scaler/c331_panel_setup.h"
#include "scaler/c331_regs.h"
#include "scaler/c331_types.h"
#include "scaler/c331_window_plan.h"

#include <QMutex>
#include <cstdint>

class c331_input_intake {
public:
    // The allocation is read only (the channels of a window); it may be made
    // after this object.
    c331_input_intake(c331_regs &regs, const c331_panel_setup &panel, c331_window_plan &plan,
                      const c331_ich_alloc &ich);
    c331_input_intake(const c331_input_intake &) = delete;
    c331_input_intake &operator=(const c331_input_intake &) = delete;

    // --- intake -----------------------------------------------------------------
    // Takes in the receiver records; true when a record changed.
    bool load_hdmi();
    void check_port_valid(int fd);
    void check_input_port(int fd);
    // Every receiver copy back to "no signal" (a new window set takes the
    // records in afresh).
    void resetHdmiInfo();
    // Every port's measurement back to unknown (a new panel measures again).
    void resetPortInfo();

    // --- receivers and routing ------------------------------------------------------
    void set_input_bkg(int chip, int port, int on);
    void set_pict(int chip, int on, int group);
    void set_VBORXfrange(int chip, int rx, int mode, double pclk);
    void set_sypol(int chip, int vbo, int port);
    void set_VBOInput(int chip, int rx);
    // Source of each input channel of window `win`.
    void set_ichsel(int chip, int win);

    // --- crops ---------------------------------------------------------------------------
    // Offset i (left, right, top, bottom) of a crop rectangle inside port's
    // picture.
    int zuvApi_CropGetOffset(int port, const uint16_t crop[4], int i) const;
    // The crop offsets of the windows that show `port` again.
    void zuvApi_updateCrop(int port);

    // --- inspection --------------------------------------------------------------------
    // What the intake made of chip port p (0-5): the chip's measurement, the
    // port state (0 no signal, 1 and 3 two pixels per clock, 4 one pixel per
    // clock, 5-8 interlaced formats), the frame rate, and the active window
    // with its unhalved copy.
    struct PortIntake {
        PI_PORT_REC measure;
        int32_t state;
        double fieldRate;
        _ImageWindowDef_st act;
        _ImageWindowDef_st actFull;
    };
    PortIntake portIntake(int port) const;

    // --- rules without state --------------------------------------------------------------
    // Chip port of input i, or 255.
    static int zuvApi_inputCvtC331(int port);
    // Receiver record of chip port p.
    static int zuvApi_GetPortDevId(int port);

    // --- the ports --------------------------------------------------------------------------
    PI_HDMI_REC PI_HDMI_INFO[6] = {};
    PI_PORT_REC PI_PORT_INFO[7] = {};
    int32_t PI_STATE[7] = {};
    int32_t PI_UPDATE[6] = {};
    _ImageWindowDef_st PI_ACT[6] = {};
    _ImageWindowDef_st PI_ACT_FULL[6] = {};
    double PI_FV[6] = {};
    int32_t g_chg_hdmi[6] = {};
    int32_t PI_HTOTAL[6] = {};
    int32_t PI_VTOTAL[6] = {};
    // Dot-by-dot picture size of each port (width, height): its full active size.
    int32_t PI_DBD_SIZE[6][2] = {};
    // Per-port check word: bit 7 check the port, bit 0 no signal
    // (port_check_mutex).
    uint8_t port_check[6] = {};
    QMutex port_check_mutex;

private:
    void wr(uint32_t code, uint32_t value, int bank_add = 0) { regs_.wr(code, value, bank_add); }
    uint32_t rd(uint32_t code, int bank_add = 0) { return regs_.rd(code, bank_add); }
    bool portInUse(int port) const;
    // Re-arms V-by-One receiver k with the lane mask.
    void vboRearm(int k, uint32_t laneMask, bool frange);

    c331_regs &regs_;
    const c331_panel_setup &panel_;
    c331_window_plan &plan_;
    const c331_ich_alloc &ich_;
};
