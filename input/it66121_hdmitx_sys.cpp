/*
 * Keeps the transmitter's video mode. A fixed table maps a VIC to its pixel clock, the stored code
 * with pixel repetition, the aspect and the colorimetry. HDMITX_ChangeDisplayOption copies the
 * matching row into the public fields and raises mode_change_pending. The device loop returns at
 * once while loop_enabled is false.
 */
#include "input/it66121_hdmitx_sys.h"

#include "input/it66121_hdmitx_drv.h"

namespace {

struct Mode {
    int vic;
    uint32_t clock;
    uint32_t code;
    bool wide;
    bool bt709;
};

// The 13.5 MHz rows (VICs 6, 7, 21, 22) carry 0x100 in their code, the pixel-repetition bits.
// Codes are matched by VIC, and the first matching row wins.
constexpr Mode kModes[] = {
    {1, 25000000, 1, false, false},          {2, 27000000, 2, false, false},
    {17, 27000000, 17, false, false},        {3, 27000000, 3, true, false},
    {18, 27000000, 18, true, false},         {4, 74250000, 4, true, true},
    {5, 74250000, 5, true, true},            {19, 74250000, 19, true, true},
    {20, 74250000, 20, true, true},          {32, 74250000, 32, true, true},
    {33, 74250000, 33, true, true},          {34, 74250000, 34, true, true},
    {6, 13500000, 6 + 0x100, false, false},  {21, 13500000, 21 + 0x100, false, false},
    {7, 13500000, 7 + 0x100, true, false},   {22, 13500000, 22 + 0x100, true, false},
    {16, 148500000, 16, true, true},         {31, 148500000, 31, true, true},
    {61, 74250000, 0, true, true},
};

} // namespace

void it66121_hdmitx_sys::InitHDMITX_Variable(it66121_hdmitx_drv &drv)
{
    drv.setInstance(it66121_hdmitx_drv::kInstance);
    loop_state = 0;
}

void it66121_hdmitx_sys::HDMITX_ChangeDisplayOption(int v, int outputColour)
{
    for (const Mode &m : kModes) {
        if (m.vic != v)
            continue;
        pixel_clock = m.clock;
        vic = m.code;
        aspect_16_9 = m.wide;
        bt709 = m.bt709;
        output_colour = static_cast<uint8_t>(outputColour & 3);
        // Only bits 4-5 are rewritten: bit 4 for BT.709 rows, bit 5 for every VIC but 1. For
        // example, VIC 16 turns 0x1801 into 0x1831.
        input_mode = (input_mode & ~0x30u) | (m.bt709 ? 0x10u : 0u) | (v != 1 ? 0x20u : 0u);
        mode_change_pending = true;
        return;
    }
    // A VIC that is not in the table leaves every mode field as it was.
    mode_change_pending = false;
}

void it66121_hdmitx_sys::HDMITX_DevLoopProc()
{
    if (!loop_enabled)
        return;
}
