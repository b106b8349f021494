#pragma once
// Video and audio mode of the SDI path's transmitter and its device loop.
// The loop (hot-plug, sink EDID, HDCP, audio) is not part of this system:
// its enable flag is 0 for the life of the process and it returns at once.
#include <cstdint>

class it66121_hdmitx_drv;

class it66121_hdmitx_sys {
public:
    // Input mode flags: bit 4 BT.709 colorimetry, bit 5 limited range.
    static constexpr uint32_t kInputModeStart = 0x1801;

    uint32_t input_mode = kInputModeStart;
    uint8_t output_colour = 0;      // 0 RGB
    uint32_t pixel_clock = 0;       // Hz
    uint32_t vic = 0;               // pixel repetition in bits 8 and up
    bool aspect_16_9 = false;
    bool bt709 = false;
    uint32_t audio_rate = 48000;
    uint8_t audio_channels = 2;
    uint8_t audio_type = 0;
    bool mode_change_pending = false;
    bool audio_change_pending = false;
    bool loop_enabled = false;
    uint8_t loop_state = 0;

    // Instance record into the driver, loop state cleared.
    void InitHDMITX_Variable(it66121_hdmitx_drv &drv);
    // Records the mode of `vic` and raises the mode-change flag; a VIC the
    // table does not know leaves the mode and clears the flag.
    void HDMITX_ChangeDisplayOption(int vic, int outputColour);
    // Returns at once while the loop is disabled (always).
    void HDMITX_DevLoopProc();
};
