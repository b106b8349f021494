// Output side of the V-by-One receivers' driver: pixel-clock set-up, colour
// depth, tristate, AV mute, TTL path and the audio report.
#include "input/ite6805_drv.h"
#include "platform/line_log.h"

#include <cstdio>

// Re-measures PCLK, which takes over 2 s with a delay object. 297000 kHz counts as 4K for 4:2:0
// input, where the measured clock is half, but not for RGB.
bool ite6805_drv::iTE6805_Check_4K_Resolution(int rx)
{
    const uint32_t pclk = iTE6805_Get_PCLK(rx);
    const bool is4k = pclk > 320000 || (pclk > 160000 && data_[rx].yuv420);
    platform::LineLog::print(is4k ? "iTE6805_Check_4K_Resolution = TRUE!!!\n"
                                  : "iTE6805_Check_4K_Resolution = FALSE!!!\n");
    return is4k;
}

// The divisor comes from bits 5–4 of 0x1B through {1, 2, 1, 4}; for example, 0x30 gives 4. Bank-1
// 0xB0 bit 0 is set for any lane count above one. Bank-3 0xB0 bit 3 is set only when the 1G bit is
// clear. The 640×480 MHL case uses the last measured timing.
void ite6805_drv::iTE6805_Set_1B0_By_PixelClock(int rx)
{
    iTE6805_DATA &d = data_[rx];
    chgbank(0, rx);
    static const uint8_t kDivisor[4] = {1, 2, 1, 4};
    d.pclkDivisor = kDivisor[(rd(0x1B, rx) >> 4) & 3];
    chgbank(1, rx);
    set(0xB0, 0x01, d.VBO_LaneCount ? 0x01 : 0x00, rx);
    chgbank(0, rx);
    const bool above1g = rd(port2Reg(rx), rx) & 0x01;
    chgbank(3, rx);
    set(0xB0, 0x08, above1g ? 0x00 : 0x08, rx);
    chgbank(0, rx);
    if (d.port == 0 && iTE6805_Check_PORT0_IS_MHL_Mode(0, rx)) {
        const iTE6805_VTiming &t = timing_[rx];
        if (t.HActive == 640 && t.VActive == 480) {
            chgbank(3, rx);
            wr(0xA7, 0x1F, rx);
        }
    }
    chgbank(0, rx);
}

// The caller must have bank 5 selected. Bit 1 of 0xC9 is cleared by the first write and then
// copies bit 3 of 0xDB.
void ite6805_drv::secondLayoutOutputGroup(int rx)
{
    set(0xC9, 0xF7, 0x78, rx);
    wr(0xD5, 0x80, rx);
    wr(0xD7, 0x0C, rx);
    wr(0xDF, 0x87, rx);
    set(0xE1, 0x80, 0x80, rx);
    set(0xC9, 0x02, (rd(0xDB, rx) & 0x08) ? 0x02 : 0x00, rx);
}

// Bank-5 0xC7 gets 0x49, the init table's value, below 30 MHz and 0 otherwise. The low bits of
// 0x6B are set to 1 and VBO_ByteMode is recorded as 1.
void ite6805_drv::iTE6805_Set_ColorDepth(int rx)
{
    iTE6805_DATA &d = data_[rx];
    chgbank(5, rx);
    wr(0xC7, timing_[rx].PCLK < 30000 ? 0x49 : 0x00, rx);
    chgbank(0, rx);
    set(0x6B, 0x03, 0x01, rx);
    d.VBO_ByteMode = 1;
    chgbank(5, rx);
    if (iTE6805_SecondLayout(d.ChipID))
        secondLayoutOutputGroup(rx);
    chgbank(0, rx);
}

// When turning video on, bit 0 of bank-1 0xC0 selects a 0xC6 write. Otherwise, mode bits 7–6 other
// than 11 select a depth-dependent 0xC5 value, and 11 only clears bit 7 of both registers. For
// example, mode 0x00 at depth 0x20 writes 0x38 to 0xC5.
void ite6805_drv::iTE6805_Set_Video_Tristate(bool on, int rx)
{
    chgbank(0, rx);
    const uint8_t depth = rd(0x98, rx) & 0xF0;
    timing_[rx].colorDepth = depth;
    chgbank(1, rx);
    if (on) {
        wr(0xC5, 0xFF, rx);
        wr(0xC6, 0xFF, rx);
        platform::LineLog::print("---------------- iTE6805_Set_Video_Tristate -> VIDEO_OFF = Tristate on\n");
        chgbank(0, rx);
        return;
    }
    platform::LineLog::print("---------------- iTE6805_Set_Video_Tristate -> VIDEO_ON = Tristate off\n");
    set(0xC5, 0x80, 0x00, rx);
    set(0xC6, 0x80, 0x00, rx);
    const uint8_t mode = rd(0xC0, rx);
    if (mode & 0x01) {
        wr(0xC6, depth == 0x10 ? 0x40 : 0x00, rx);
    } else if ((mode & 0xC0) == 0x80) {
        wr(0xC5, depth == 0x10 ? 0x63 : depth == 0x20 ? 0x23 : 0x03, rx);
    } else if ((mode & 0xC0) != 0xC0) {
        wr(0xC5, depth == 0x10 ? 0x78 : depth == 0x20 ? 0x38 : 0x18, rx);
    }
    chgbank(0, rx);
}

// Muting sets bits 7 and 5 of 0x4F and bit 7 of bank-1 0xC5 together. Unmuting does nothing until
// video is stable. If the source still signals mute, only bit 7 of 0x4F is set. Otherwise bit 0 of
// 0xC5 is pulsed, and left set when bit 0 of 0xC0 is set, before bit 5 of 0x4F is cleared.
void ite6805_drv::iTE6805_Set_AVMute(bool on, int rx)
{
    iTE6805_DATA &d = data_[rx];
    if (on) {
        chgbank(0, rx);
        set(0x4F, 0xA0, 0xA0, rx);
        chgbank(1, rx);
        set(0xC5, 0x80, 0x80, rx);
        chgbank(0, rx);
        platform::LineLog::print("+++++++++++ iTE6805_Set_AVMute -> On\n");
        return;
    }
    platform::LineLog::print("+++++++++++  iTE6805_Set_AVMute -> Off\n");
    if (d.vstate != STATEV_VidStable)
        return;
    if (iTE6805_Check_AVMute(rx)) {
        chgbank(0, rx);
        set(0x4F, 0x80, 0x80, rx);
        return;
    }
    chgbank(1, rx);
    set(0xC5, 0x01, 0x01, rx);
    set(0xC5, 0x01, 0x00, rx);
    if (rd(0xC0, rx) & 0x01)
        set(0xC5, 0x01, 0x01, rx);
    chgbank(0, rx);
    set(0x4F, 0xA0, 0x80, rx);
}

void ite6805_drv::iTE6805_Init_TTL_VideoOutputConfigure(int rx)
{
    data_[rx].US_Output_ColorFormat = 0;
    data_[rx].ttl = 0;
    iTE6805_Set_TTL_Video_Path(rx);
}

// The format value (0–3) goes into bits 3–2 of 0x6B; for example, YUV444 (2) writes 0x08.
void ite6805_drv::iTE6805_Set_TTL_Video_Path(int rx)
{
    chgbank(0, rx);
    set(0x6B, 0x0C, uint8_t(data_[rx].US_Output_ColorFormat * 4), rx);
}

// The audio type is the high nibble of 0xB0 modulo 6, so values 6–15 wrap onto the table. The
// channel count is two per set bit only when the low six bits of 0xB1 form a run starting at bit
// 0. Any other pattern leaves audioChannels unchanged.
void ite6805_drv::iTE6805_Show_AUD_Info(int rx)
{
    chgbank(0, rx);
    const uint8_t b0 = rd(0xB0, rx);
    const uint8_t b1 = rd(0xB1, rx);
    static const char *const kType[] = {"\n Audio Sample ", "\n One Bit Audio ", "\n Multi-Stream Audio ",
                                        "\n One Bit Multi-Stream Audio ", "\n 3D Audio ", "\n One Bit 3D Audio "};
    platform::LineLog::print("%s", kType[(b0 >> 4) % 6]);
    switch (b1 & 0x3F) {
    case 1: data_[rx].audioChannels = 2; break;
    case 3: data_[rx].audioChannels = 4; break;
    case 7: data_[rx].audioChannels = 6; break;
    case 15: data_[rx].audioChannels = 8; break;
    case 31: data_[rx].audioChannels = 10; break;
    case 63: data_[rx].audioChannels = 12; break;
    default: platform::LineLog::print("\r\nAudCh Error !!!\r"); break;
    }
}
