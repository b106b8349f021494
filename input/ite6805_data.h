#pragma once
// Per-receiver records of the V-by-One receivers (inputs 4 and 5).
#include <cstdint>

enum STATEV_Type : uint32_t { STATEV_Off = 0, STATEV_Unplug, STATEV_WaitSync, STATEV_CheckSync, STATEV_VidStable };
enum STATEA_Type : uint32_t { STATEA_Off = 0, STATEA_RequestAudio, STATEA_WaitForReady, STATEA_AudioOn };

struct iTE6805_DATA {
    uint16_t hdcp = 0;  // 0 none, 1 HDCP 1.x, 256 HDCP 2.x
    uint8_t eq[3] = {0, 0, 0};
    // Register 0x04 at initialisation. 0x10 and 0xE0 select the second
    // layout of the timing and output registers.
    uint8_t ChipID = 0;
    uint8_t downscale = 0;
    uint8_t EnableTwoSectionMode = 0;
    uint32_t vstate = STATEV_Off;
    uint32_t astate = STATEA_Off;
    uint32_t eqstate = 0;
    uint32_t cecstate = 0;
    uint8_t port = 0;
    uint8_t Force_Sampling_Frequency = 0;
    uint8_t audioChannels = 0;
    uint8_t Audio_CH_Status = 0;
    uint8_t trace = 0;
    uint32_t US_Output_ColorFormat = 0;  // 0 RGB, 1 YUV422, 2 YUV444, 3 YUV420
    uint8_t ttl = 0;
    uint8_t requestedPort = 0;
    uint8_t portSelectRequest = 0;
    uint8_t portToReset = 0;
    uint8_t portResetRequest = 0;
    uint8_t avMute = 0;
    uint32_t AVIInfoFrame_Input_ColorFormat = 0;  // 0 RGB, 1 YUV422, 2 YUV444, 3 YUV420
    uint32_t colorimetry = 0;                     // 0 none, 1 ITU601, 2 ITU709, 3 extended
    uint32_t rgbRange = 0;                        // 0 default, 1 limited, 2 full
    uint32_t yuvRange = 0;
    uint8_t vic = 0;
    uint8_t extColorimetry = 0;
    uint8_t scanInfo = 0;
    uint8_t Flag_VidStable_Done = 0;
    uint8_t downscaleActive = 0;
    uint8_t inputType = 0;  // 0 HDMI, 1 MHL, 2 DVI
    uint8_t Flag_AVI_ColorChange = 0;
    uint8_t yuv420 = 0;
    uint8_t pclkDivisor = 0;
    uint8_t VBO_LaneCount = 0;  // 0 one lane, 1 two, 2 four, 3 eight
    uint8_t VBO_ByteMode = 0;
    uint8_t prevLaneCount = 7;  // 7 = none yet
};

// Measured timing of one receiver. For YUV 4:2:0 input the horizontal values
// are kept as measured (half the width); consumers double them.
struct iTE6805_VTiming {
    uint16_t HActive = 0, VActive = 0, HTotal = 0, VTotal = 0;
    uint32_t PCLK = 0;     // kHz
    uint32_t TMDSCLK = 0;  // kHz
    uint32_t FrameRate = 0;
    uint16_t HFrontPorch = 0, HSyncWidth = 0, HBackPorch = 0;
    uint16_t VFrontPorch = 0, VSyncWidth = 0, VBackPorch = 0;
    uint16_t ScanMode = 0, VSyncPol = 0, HSyncPol = 0;
    uint16_t colorDepth = 0;
    uint32_t N = 0, CTS = 0;
};

// True for the chips using the second register layout.
inline bool iTE6805_SecondLayout(uint8_t chipId)
{
    // Exactly 0x10 and 0xE0, as the layouts are defined; a ChipID of 0xE1 is
    // read with the first layout although the output guard treats 0xE0 and
    // above alike.
    return chipId == 0x10 || chipId == 0xE0;
}
