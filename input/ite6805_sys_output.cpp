// V-by-One transmitter, colour-space conversion and audio output of the
// receivers of inputs 4 and 5.
#include "input/ite6805_sys.h"
#include "platform/line_log.h"

#include <cstdio>

namespace {

// YCbCr to RGB images of bank 1 registers 0x70-0x85.
const uint8_t kCscItu601[22] = {0x04, 0x00, 0xa7, 0x4f, 0x09, 0x81, 0x39, 0xdd, 0x3c, 0x4f, 0x09,
                                0xc4, 0x0c, 0x01, 0x00, 0x4f, 0x09, 0xfd, 0x3f, 0x1f, 0x10, 0x00};
const uint8_t kCscItu709[22] = {0x04, 0x00, 0xa7, 0x4f, 0x09, 0xba, 0x3b, 0x4b, 0x3e, 0x4f, 0x09,
                                0x57, 0x0e, 0x02, 0x00, 0x4f, 0x09, 0xfe, 0x3f, 0xe8, 0x10, 0x00};
const uint8_t kCscBt2020[22] = {0x04, 0x00, 0xa7, 0x4f, 0x09, 0xcc, 0x3a, 0x7e, 0x3e, 0x4f, 0x09,
                                0x69, 0x0d, 0x0b, 0x00, 0x4f, 0x09, 0xfe, 0x3f, 0x1d, 0x11, 0x00};

// Used by the lane check below: lane value 2 needs every horizontal parameter to be a multiple of
// 4.
bool div4(uint32_t v) { return v % 4 == 0; }

} // namespace

// Searches the inclusive ranges in order. Values in the gaps (below 26, 203 to 224, above 1324)
// return -1. For example, fs 48 falls in 46 to 58 and gives 0x02, and 44 gives 0x00.
int ite6805_sys::samplingCode(uint32_t fs)
{
    struct Row {
        uint32_t lo, hi;
        uint8_t code;
    };
    static const Row kRows[] = {{26, 38, 0x03},    {39, 45, 0x00},    {46, 58, 0x02},    {59, 78, 0x0B},
                                {79, 91, 0x08},    {92, 106, 0x0A},   {107, 166, 0x2B},  {167, 182, 0x0C},
                                {183, 202, 0x0E},  {225, 320, 0x1B},  {321, 448, 0x05},  {449, 638, 0x3B},
                                {639, 894, 0x09},  {895, 1324, 0x35}};
    for (const Row &r : kRows) {
        if (fs >= r.lo && fs <= r.hi)
            return r.code;
    }
    return -1;
}

// Resets the video path, then chooses two-section mode, lane value and byte mode, waits for the
// transmitter clock and resets the video logic when the lane value crosses between 0 and non-zero.
void ite6805_sys::iTE6807_Video_Output_Setting(int rx)
{
    iTE6805_DATA &d = data[rx];
    const iTE6805_VTiming &t = timing[rx];
    platform::LineLog::print("iTE6807_Video_Output_Setting called \nstart 6807 VBO output setting ! \n");
    d.downscaleActive = 0;
    drv.chgbank(0, rx);
    drv.set(0x64, 0x04, 0x00, rx);
    drv.set(0x64, 0x02, 0x02, rx);
    drv.set(0x64, 0x02, 0x00, rx);
    drv.chgbank(5, rx);
    drv.set(0x20, 0x40, 0x40, rx);
    drv.set(0xCB, 0x01, 0x00, rx);
    drv.set(0xD3, 0x80, 0x80, rx);
    drv.set(0xD3, 0x80, 0x00, rx);
    // PCLK is in kHz here, so 30000 splits at 30 MHz.
    drv.wr(0xC7, t.PCLK >= 30000 ? 0x00 : 0x49, rx);
    drv.chgbank(1, rx);
    drv.set(0xC0, 0x01, 0x00, rx);
    drv.chgbank(0, rx);

    d.downscale = 1;
    // Two-section mode is used when HActive exceeds 2176 or PCLK reaches 160000. For example, 1920
    // at 148500 leaves it off, and 3840 turns it on.
    d.EnableTwoSectionMode = (t.HActive <= 2176 && t.PCLK < 160000) ? 0 : 1;
    platform::LineLog::print(
        "\t iTE6807_Video_Output_Setting:dev_id:%d hact:%d,pclk=%d,_iTE6807_EnableTwoSectionMode_=%d\n", 4 + rx,
        t.HActive, int(t.PCLK), d.EnableTwoSectionMode);
    if (d.EnableTwoSectionMode) {
        platform::LineLog::print("!! Enable _iTE6807_EnableTwoSectionMode_ !!\n");
        drv.chgbank(5, rx);
        drv.set(0xCB, 0x01, 0x01, rx);
        drv.chgbank(0, rx);
        drv.set(0x64, 0x04, 0x04, rx);
        drv.set(0x33, 0x02, 0x02, rx);
        drv.set(0x33, 0x02, 0x00, rx);
    } else {
        platform::LineLog::print("!! _iTE6807_EnableTwoSectionMode_ Disabled !!\n");
        drv.chgbank(5, rx);
        drv.set(0xCB, 0x01, 0x00, rx);
        drv.chgbank(0, rx);
        drv.set(0x64, 0x04, 0x00, rx);
    }

    // Lanes: eight for 4K-class clocks, four or two in the middle, one up
    // to 80 MHz.
    const bool is4k = drv.iTE6805_Check_4K_Resolution(rx);  // measures PCLK again
    const uint32_t pclk = t.PCLK;
    // For example, 1920 wide at 148500 gives 1, 3840 wide at the same clock gives 2, and 74250
    // gives 0.
    if (is4k || pclk > 320000)
        d.VBO_LaneCount = 3;
    else if (pclk > 80000 && pclk <= 160000)
        d.VBO_LaneCount = t.HActive > 2176 ? 2 : 1;
    else if (pclk > 160000)
        d.VBO_LaneCount = 2;
    else
        d.VBO_LaneCount = 0;
    platform::LineLog::print("VBO_LaneCount = %d\n", d.VBO_LaneCount);
    // For example, an HFrontPorch of 110 is not a multiple of 4, so a value of 2 falls back to 1.
    if (d.VBO_LaneCount == 2 &&
        !(div4(t.HTotal) && div4(t.HActive) && div4(t.HBackPorch) && div4(t.HFrontPorch) && div4(t.HSyncWidth))) {
        d.VBO_LaneCount = 1;
        platform::LineLog::print("!!!!!! Set VBO_LaneCount = 2 Lan because of H parameter need devided by 4!!!!!!\n");
    }
    drv.chgbank(1, rx);
    drv.set(0xBD, 0x30, d.VBO_LaneCount ? 0x10 : 0x00, rx);
    d.VBO_ByteMode = 1;
    platform::LineLog::print("Force ByteMode = 4B (variable iTE6805_DATA.VBO_ByteMode = 1)\n");
    drv.chgbank(5, rx);
    // The field gets ByteMode*64 + lane*16. With byte mode 1 and lane value 2, this writes 0x60
    // under mask 0xF0.
    drv.set(0xC0, 0xF0, uint8_t(d.VBO_ByteMode * 64 + d.VBO_LaneCount * 16), rx);
    drv.set(0xD2, 0x10, 0x00, rx);
    drv.set(0xD2, 0x10, 0x10, rx);
    delay1ms(10);
    uint8_t db = drv.rd(0xDB, rx);
    // Bit 0xD2 0x10 is toggled again every 10 ms, up to 500 times, until 0xDB bit 0x10 sets.
    // Set-up continues even if it never does.
    for (int i = 0; !(db & 0x10) && i < 500; ++i) {
        drv.set(0xD2, 0x10, 0x00, rx);
        drv.set(0xD2, 0x10, 0x10, rx);
        delay1ms(10);
        db = drv.rd(0xDB, rx);
        platform::LineLog::print("Wait VBOTX Clock Stable! i = %d\n", i);
    }
    // Bits 3:2 of 0xDB below 3 select 3, otherwise 4.
    drv.set(0xC6, 0x07, ((db >> 2) & 3) < 3 ? 3 : 4, rx);
    drv.set(0xC1, 0x04, 0x00, rx);
    if (iTE6805_SecondLayout(d.ChipID))
        drv.secondLayoutOutputGroup(rx);
    // A stored 7 always forces the reset. Otherwise only a move between value 0 and non-zero does:
    // 0 to 1 resets, 1 to 2 does not. prevLaneCount is updated only when a reset happens.
    const bool wasOne = d.prevLaneCount == 0;
    const bool isOne = d.VBO_LaneCount == 0;
    if (d.prevLaneCount == 7 || wasOne != isOne) {
        d.prevLaneCount = d.VBO_LaneCount;
        platform::LineLog::print("Lane Count Changed, need reset video logic \r");
        drv.iTE6805_Reset_Video_Logic(rx);
        delay1ms(1);
        drv.chgbank(5, rx);
    }
    drv.set(0xC9, 0x01, 0x00, rx);
    drv.chgbank(0, rx);
}

void ite6805_sys::iTE6805_Enable_Video_Output(int rx)
{
    iTE6805_DATA &d = data[rx];
    drv.chgbank(0, rx);
    if (drv.iTE6805_Check_HDMI_OR_DVI_Mode(d.port, rx) == 2) {
        d.inputType = 2;
        platform::LineLog::print("---- CSC DVI mode ----\n");
        drv.set(0x6B, 0x30, 0x10, rx);
        drv.set(0x6B, 0x01, 0x01, rx);
        drv.chgbank(d.port == 1 ? 4 : 0, rx);
        const uint8_t count = drv.rd(0x48, rx);
        drv.chgbank(0, rx);
        // In DVI mode colorimetry comes from the 0x48 reading. Below 52 it gives 2, which selects
        // kCscItu709 further down when the colour format is non-zero.
        d.colorimetry = count < 52 ? 2 : 1;
    } else {
        platform::LineLog::print("---- CSC HDMI mode ----\n");
        drv.iTE6805_Get_AVIInfoFrame_Info(rx);
        d.inputType = uint8_t(drv.iTE6805_GET_InputType(rx));
        drv.set(0x6B, 0x30, uint8_t(d.AVIInfoFrame_Input_ColorFormat << 4), rx);
        drv.set(0x6B, 0x01, 0x00, rx);
    }
    if (d.ttl == 1) {
        d.US_Output_ColorFormat = d.AVIInfoFrame_Input_ColorFormat;
        drv.iTE6805_Set_TTL_Video_Path(rx);
    }
    drv.wr(0x6E, 0xE0, rx);
    drv.chgbank(1, rx);
    drv.wr(0x86, 0x00, rx);
    drv.chgbank(0, rx);
    platform::LineLog::print("US_Output_ColorFormat = %d \n", int(d.US_Output_ColorFormat));
    platform::LineLog::print("AVIInfoFrame_Input_ColorFormat = %d \n", int(d.AVIInfoFrame_Input_ColorFormat));
    // Format 0 bypasses the conversion. Otherwise 22 bytes go to bank 1 from 0x70: kCscItu601 by
    // default, kCscItu709 for colorimetry 2, and kCscBt2020 for colorimetry 3 with extended value
    // 5 or 6. The table number is only logged.
    if (d.AVIInfoFrame_Input_ColorFormat == 0) {
        platform::LineLog::print("---- YUV to YUV or RGB to RGB ----\n");
        drv.set(0x6C, 0x03, 0x00, rx);
        drv.chgbank(1, rx);
        drv.wr(0x85, 0x00, rx);
        drv.chgbank(0, rx);
    } else {
        platform::LineLog::print("---- input YUV to output RGB ----\n");
        drv.set(0x6C, 0x03, 0x03, rx);
        int table = 5;
        const uint8_t *m = kCscItu601;
        if (d.colorimetry == 2) {
            table = 7;
            m = kCscItu709;
        } else if (d.colorimetry == 3 && (d.extColorimetry == 5 || d.extColorimetry == 6)) {
            table = 8;
            m = kCscBt2020;
        }
        platform::LineLog::print("--- Using CSC_TABLE = %d --- \n", table);
        drv.chgbank(1, rx);
        io.hdmirxbwr(0x70, m, 22, rx);
        drv.chgbank(0, rx);
    }
    drv.iTE6805_Set_ColorDepth(rx);
}

void ite6805_sys::iTE6805_Enable_Audio_Output(int rx)
{
    iTE6805_DATA &d = data[rx];
    Counters &c = cnt[rx];
    iTE6805_VTiming &t = timing[rx];
    drv.chgbank(0, rx);
    drv.set(0x86, 0x01, 0x01, rx);
    drv.chgbank(2, rx);
    uint8_t n[5];
    for (int i = 0; i < 5; ++i)
        n[i] = drv.rd(uint8_t(0xBE + i), rx);
    // N is n0<<12 + n1<<4 + the low nibble of n2. CTS is the high nibble of n2 + n3<<12 + n4<<4.
    t.N = (uint32_t(n[0]) << 12) + (uint32_t(n[1]) << 4) + (n[2] & 0x0F);
    t.CTS = uint32_t(n[2] >> 4) + (uint32_t(n[3]) << 12) + (uint32_t(n[4]) << 4);
    drv.chgbank(0, rx);
    drv.iTE6805_Get_TMDS(10, rx);
    platform::LineLog::print("N = %ld \nCTS = %ld \nTMDSCLK = %ld \n", long(t.N), long(t.CTS), long(t.TMDSCLK));
    drv.chgbank(0, rx);
    // A zero CTS would divide by zero. Returning here leaves the status and the error counter as
    // they were.
    if (t.CTS == 0)
        return;
    // TMDSCLK (kHz) times a 20-bit N needs more than 32 bits.
    const uint16_t fs = uint16_t((uint64_t(t.TMDSCLK) * t.N) / (uint64_t(t.CTS) * 128));
    // For example, TMDSCLK 148500, N 6144 and CTS 148500 give 6144/128 = 48, whose code is 0x02.
    platform::LineLog::print("SW caulate SW_Sampling_Frequency = %d \r\n", fs);
    const int code = samplingCode(fs);
    // A result of -1 keeps the previous Force_Sampling_Frequency.
    if (code >= 0)
        d.Force_Sampling_Frequency = uint8_t(code);
    const uint8_t b5 = drv.rd(0xB5, rx);
    // Bits 7:6 of 0xB5 move to bits 5:4, and bits 3:0 stay, to match the code format.
    const uint8_t status = uint8_t(((b5 >> 2) & 0x30) | (b5 & 0x0F));
    platform::LineLog::print("Audio_CH_Status[24:27 - 30:31][bit0~bit5] = %x ,", status);
    platform::LineLog::print("iTE6805_DATA.Force_Sampling_Frequency %x\r\n", d.Force_Sampling_Frequency);
    // On a match, forced mode (0x81 bit 0x40) is left and the audio is reset only if it was set,
    // and the mismatch count restarts.
    if (status == d.Force_Sampling_Frequency) {
        platform::LineLog::print("Audio_CH_Status == iTE6805_DATA.Force_Sampling_Frequency reset Audio \r");
        if (drv.rd(0x81, rx) & 0x40) {
            drv.set(0x81, 0x40, 0x00, rx);
            drv.iTE6805_Reset_Audio_Logic(rx);
        }
        d.Audio_CH_Status = status;
        c.Current_AudioSamplingFreq_ErrorCount = 0;
        return;
    }
    ++c.Current_AudioSamplingFreq_ErrorCount;
    platform::LineLog::print("Current_AudioSamplingFreq_ErrorCount=%d \r\n", c.Current_AudioSamplingFreq_ErrorCount);
    // Any match in between resets the count. The sixteenth consecutive mismatch writes the
    // computed code into 0x8A bits 0x3F and sets 0x81 bit 0x40.
    if (c.Current_AudioSamplingFreq_ErrorCount >= 16) {
        drv.set(0x81, 0x40, 0x40, rx);
        drv.set(0x8A, 0x3F, d.Force_Sampling_Frequency, rx);
        d.Audio_CH_Status = d.Force_Sampling_Frequency;
        c.Current_AudioSamplingFreq_ErrorCount = 0;
        drv.iTE6805_Reset_Audio_Logic(rx);
        platform::LineLog::print("ForceAudio Mode\r");
    }
}

void ite6805_sys::iTE6805_Set_Audio_Tristate(bool on, int rx)
{
    drv.chgbank(1, rx);
    // Register 0xC7 in bank 1 gets 0x7F for tristate on and 0 for off, and bank 0 is selected
    // again afterwards.
    drv.wr(0xC7, on ? 0x7F : 0x00, rx);
    drv.chgbank(0, rx);
}
