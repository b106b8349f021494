#pragma once
// Owner of the V-by-One receivers of inputs 4 and 5 (receiver rx is input
// 4 + rx): per-receiver records, the state machine the source thread runs
// once per pass, interrupt servicing, output set-up and publication of the
// measured timing into hdminfo and the video summary.
#include "input/ite6805_cec_drv.h"
#include "input/ite6805_cec_feture.h"
#include "input/ite6805_cec_sys.h"
#include "input/ite6805_data.h"
#include "input/ite6805_drv.h"
#include "input/ite6805_eq.h"
#include "input/ite6805_i2c_rdwr.h"

#include <cstdint>

class Drv_I2C0;
class SourceDelay;

class ite6805_sys {
public:
    ite6805_sys();
    ite6805_sys(const ite6805_sys &) = delete;
    ite6805_sys &operator=(const ite6805_sys &) = delete;
    void attach(Drv_I2C0 *bus, int fd, SourceDelay *delay);

    // Per-receiver counters and flags.
    struct Counters {
        uint8_t prevAVIDB = 0;
        uint8_t audSnapshot[3] = {0, 0, 0};
        uint8_t deskewErr = 0;
        uint8_t deskewRestart = 0;
        uint8_t newAvi = 0;
        uint8_t audFirst = 1;
        uint8_t hdcpChange = 0;
        uint8_t symLock[3] = {0, 0, 0};
        uint8_t stablePasses = 0;
        uint8_t clkStable = 0;
        uint8_t eccTimeout = 0;
        uint8_t eccErr = 0;
        uint8_t Current_SCDTCheck_Count = 0;
        uint8_t audWait = 0;
        uint8_t Current_AudioCheck_TryCount = 0;
        uint8_t audSnapCountdown = 0;
        uint8_t Current_AudioSamplingFreq_ErrorCount = 0;
    };
    struct Colour {
        uint8_t format = 0, colorimetry = 0, rgbRange = 0, yuvRange = 0, ext = 0;
    };

    int i2c_fd = -1;
    uint8_t identFail[2] = {0, 0};
    iTE6805_DATA data[2];
    iTE6805_VTiming timing[2];
    Counters cnt[2];
    uint8_t initState[2] = {0, 0};  // 0 identify, 2 wait, 1 running
    Colour applied[2];
    uint8_t lastScdt[2] = {0, 0};

    ite6805_i2c_rdwr io;
    ite6805_drv drv;
    ite6805_cec_sys cec;
    ite6805_eq eq;
    ite6805_cec_drv cecDrv;
    ite6805_cec_feture cecFeature;

    // One pass for receiver rx (the multiplexer shows it).
    void iTE6805_FSM(int rx);
    // After the board pulsed the receivers' reset line.
    void ite6805_sys_reset_init();

    bool iTE6805_Identify_Chip(int rx);
    void iTE6805_MainBody(int rx);
    void iTE6805_vid_fsm(int rx);
    void iTE6805_aud_fsm(int rx);
    void iTE6805_vid_chg(uint32_t state, int rx);
    void iTE6805_aud_chg(uint32_t state, int rx);
    // EQ state change (the equaliser's machine).
    void iTE6805_EQ_chg(uint32_t state, int rx) { eq.iTE6805_EQ_chg(state, rx); }
    void iTE6805_CEC_INIT(int rx) { cec.iTE6805_CEC_INIT(rx); }

    // Publication.
    void iTE6805_Set_Stable(int rx, int v);
    void iTE6805_update_hdmi(int rx);
    void iTE6805_Show_VID_Info(int rx, int hold);
    // The six summary bytes of the measured timing: width (doubled for
    // 4:2:0 input), height, refresh (55 or more as 60), 0.
    void summaryOf(int rx, uint8_t out[6]) const;

    // Output set-up.
    void iTE6807_Video_Output_Setting(int rx);
    void iTE6805_Enable_Video_Output(int rx);
    void iTE6805_Enable_Audio_Output(int rx);
    void iTE6805_Set_Audio_Tristate(bool on, int rx);
    // Sampling-frequency code of a computed fs in kHz; -1 for none.
    static int samplingCode(uint32_t fsKhz);

    // Interrupts and events.
    void iTE6805_hdmirx_port0_SYS_irq(int rx);
    void iTE6805_hdmirx_port1_SYS_irq(int rx);
    void iTE6805_hdmirx_common_irq(int rx);
    void iTE6805_INT_5VPWR_Chg(int port, int rx);
    void iTE6805_INT_SCDT_Chg(int rx);
    void iTE6805_INT_ECC_ERROR(int rx);
    void iTE6805_INT_HDMI_DVI_Mode_Chg(int port, int rx);
    void iTE6805_Check_ColorChange_Update(int rx);
    void iTE6805_Port_Select_Body(int port, int rx);
    void iTE6805_Port_Reset_Body(int port, int rx);
    void iTE6805_Port_Select(int port, int rx);
    void iTE6805_Port_Reset(int port, int rx);

    void delay1ms(uint32_t ms) { drv.delay1ms(ms); }

private:
    void portIrq(int port, int rx);
    void writeSummary(int rx);
    void hpdPulse(int rx);
};
