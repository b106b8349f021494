#pragma once
// Register-level operations of the V-by-One receivers (inputs 4 and 5):
// hot-plug, oscillator calibration, clock and timing measurement, AVI
// infoframe, status checks, logic resets and the hdminfo record.
// Receiver rx is input 4 + rx.
#include "core/hdminfo.h"
#include "input/ite6805_data.h"
#include "input/ite6805_i2c_rdwr.h"

#include <cstdint>

class SourceDelay;
class ite6805_sys;

class ite6805_drv {
public:
    // Reference clock used when the factory value is missing or implausible.
    static constexpr uint32_t kTypicalRclk = 19000;
    static constexpr uint32_t kRclkMin = 13000;
    static constexpr uint32_t kRclkMax = 27000;
    static constexpr int kPclkSamples = 20;

    ite6805_drv();
    void attach(ite6805_i2c_rdwr *io, iTE6805_DATA *data, iTE6805_VTiming *timing, SourceDelay *delay);
    // The owner, whose event handlers initialisation and logic reset call.
    void setOwner(ite6805_sys *sys) { sys_ = sys; }

    // Complete initialisation, offset calibration and logic reset.
    void iTE6805_Init_fsm(int rx);
    void iTE6805_Init_CAOF(int rx);
    void iTE6805_Reset_ALL_Logic(int port, int rx);
    // Register 0x47 refresh from the WaitSync state.
    void iTE6805_Set_47_By_TMDS(int rx);

    // Output set-up.
    bool iTE6805_Check_4K_Resolution(int rx);
    void iTE6805_Set_1B0_By_PixelClock(int rx);
    void iTE6805_Set_ColorDepth(int rx);
    void iTE6805_Set_Video_Tristate(bool on, int rx);
    void iTE6805_Set_AVMute(bool on, int rx);
    void iTE6805_Init_TTL_VideoOutputConfigure(int rx);
    void iTE6805_Set_TTL_Video_Path(int rx);
    void iTE6805_Show_AUD_Info(int rx);
    // The second-layout transmitter register group (bank 5).
    void secondLayoutOutputGroup(int rx);

    uint8_t CEC_timeunit[2];
    uint8_t SupportedDSTimingCount;
    uint32_t RCLK[2];

    void chgbank(uint8_t bank, int rx);
    void delay1ms(uint32_t ms);

    // Factory reference clock (kHz) from the four readback bytes.
    static uint32_t rclkFromFactory(const uint8_t b[4]);
    void iTE6805_OCLK_Load(int rx);
    void iTE6805_OCLK_Cal(int rx);

    void iTE6805_Set_HPD_Ctrl(int port, int level, int rx);
    uint32_t iTE6805_Get_TMDS(int samples, int rx);
    uint32_t iTE6805_Get_PCLK(int rx);
    uint32_t iTE6805_Get_VID_Info(int rx);
    void iTE6805_Get_AVIInfoFrame_Info(int rx);
    int iTE6805_GET_InputType(int rx);

    void iTE6805_Reset_Video_Logic(int rx);
    void iTE6805_Reset_Audio_Logic(int rx);

    // Status checks (bank 0).
    bool iTE6805_Check_5V_State(int port, int rx);
    bool iTE6805_Check_PORT0_IS_MHL_Mode(int port, int rx);
    int iTE6805_Check_HDMI_OR_DVI_Mode(int port, int rx);
    bool iTE6805_Check_CLK_Vaild(int rx);
    bool iTE6805_Check_CLK_Stable(int rx);
    bool iTE6805_Check_SCDT(int rx);
    bool iTE6805_Check_AUDT(int rx);
    bool iTE6805_Check_AVMute(int rx);
    bool iTE6805_Check_HDMI2(int rx);
    bool iTE6805_Check_TMDS_Bigger_Than_1G(int rx);
    bool iTE6805_Check_Single_Dual_Mode(int rx);

    // The hdminfo record of input 4 + rx from the timing record (run on the
    // record inside SourceHdminfo::update).
    void iTE6805_Get_Hdmi(HDMI_INFO &record, bool nosignal, int rx) const;
    // Marks input 4 + rx as without signal: summary zeroed, record rebuilt
    // (stable left as `stableAfter`). Then, when the summary the pages read
    // did change, announces it (event 12). An input already dark is not
    // announced again: every bring-up without a cable lowers the hot-plug
    // twice, and each announcement puts the done notice over the
    // communication page, where it takes the operator's touches.
    void publishNoSignal(int rx, bool stableAfter);

    // Register helpers on the 0x90 block.
    uint8_t rd(uint8_t reg, int rx) { return io_->hdmirxrd(reg, rx); }
    void wr(uint8_t reg, uint8_t v, int rx) { io_->hdmirxwr(reg, v, rx); }
    void set(uint8_t reg, uint8_t mask, uint8_t v, int rx) { io_->hdmirxset(reg, mask, v, rx); }

private:
    uint8_t portReg(int rx) const;
    uint8_t port2Reg(int rx) const;
    void readFactoryPair(uint8_t sel, uint8_t addr, uint8_t out[2], int rx);

    void pulseBit(uint8_t reg, uint8_t bit, uint32_t ms, int rx);
    bool caofWait(uint8_t doneReg, uint8_t pulseReg, uint8_t bank, int rx);

    ite6805_sys *sys_ = nullptr;
    ite6805_i2c_rdwr *io_ = nullptr;
    iTE6805_DATA *data_ = nullptr;
    iTE6805_VTiming *timing_ = nullptr;
    SourceDelay *delay_ = nullptr;
};
