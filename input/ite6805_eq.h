#pragma once
// The receive equaliser of the V-by-One receivers' current HDMI port
// (receiver rx is input 4 + rx). HDMI 1.x links start the chip's automatic
// EQ, HDMI 2.0 links (or clocks above 1 GHz) its successive-approximation EQ
// with decision-feedback tuning. A result that still shows bit errors is
// replaced by four fixed values per channel, keeping the one with the fewest
// errors; once tuned, the error counters are looked at again every 33
// passes and a degraded link starts over.
//
// A state change runs its actions at once, and some of them ask for the next
// state (reading the result asks for the bit-error check, a failed check for
// the next manual trial, ...). Those follow-up changes are run one after the
// other by a loop, not by calls nested in each other.
#include "input/ite6805_data.h"

#include <cstdint>

class ite6805_drv;

enum STATEEQ_Type : uint32_t {
    STATEEQ_Off = 0,
    STATEEQ_Start = 1,
    STATEEQ_WaitResult = 2,
    STATEEQ_ReadResult = 3,
    STATEEQ_CheckBitErr = 4,
    STATEEQ_ManualTrial = 5,
    STATEEQ_ManualRetry = 6,
    STATEEQ_KeepEQStateUntil5VOff = 7,
    STATEEQ_EQDone = 9,
};

class ite6805_eq {
public:
    static constexpr int kTrials = 5;  // index 0 is the automatic result
    static constexpr uint8_t kRsValues[14] = {127, 126, 63, 62, 31, 30, 15, 14, 7, 6, 3, 2, 1, 0};
    static constexpr uint8_t iTE6805_EQ_Table_Hdmi20[4] = {0x01, 0x07, 0x0F, 0x3F};
    static constexpr uint8_t iTE6805_EQ_Table_Hdmi10[4] = {0x01, 0x3F, 0x07, 0x0F};
    // A passing sample: high byte exactly 0x80, low byte below this.
    static constexpr uint8_t kPassLimit = 240;
    static constexpr uint8_t kRecheckLimit = 241;
    static constexpr int kResultWaitPasses = 31;

    struct Receiver {
        uint8_t irq4 = 0, irq5 = 0, irq6 = 0, irq7 = 0;
        uint8_t rsSkew = 0, dfeRequest = 0, saturated = 0, dfeApply = 0;
        uint8_t hdmi1 = 0, hdmi2 = 0, highRate = 0;
        uint32_t errorSum[3] = {0, 0, 0};
        uint8_t eqValue[3] = {0, 0, 0};
        uint8_t passed[3] = {0, 0, 0};
        // Trial index at which CH0+CH1, CH1 and CH2 first passed (0xFF: not yet).
        uint8_t firstPass[3] = {0xFF, 0xFF, 0xFF};
        uint8_t waitCount = 0;
        uint8_t doneCount = 0;
        uint8_t doneInterval = 1;
        uint8_t trial = 0;
        const uint8_t *table = iTE6805_EQ_Table_Hdmi10;
        uint8_t samples[kTrials][3][2] = {};
        uint16_t result[3][2] = {};
        uint8_t dfe[14][3][3] = {};
        uint8_t best[3] = {0, 0, 0};
        uint8_t valueIndex = 0;
    };

    void attach(ite6805_drv *drv, iTE6805_DATA *data) { drv_ = drv, data_ = data; }

    Receiver rxs[2];

    void iTE6805_EQ_chg(uint32_t state, int rx);
    void iTE6805_EQ_fsm(int rx);
    void iTE6805_hdmirx_port0_EQ_irq(int rx);
    void iTE6805_hdmirx_port1_EQ_irq(int rx);
    bool iTE6805_BitErr_Check_Again(int rx);

    void iTE6805_Trigger_EQ(int rx);
    void iTE6805_Trigger_SAREQ(int rx);
    void iTE6805_Trigger_RSSKEW_EQ(int rx);
    void iTE6805_Reset_EQ(int rx);
    void iTE6805_Report_EQ(int rx);
    void iTE6805_Report_Skew(int rx);
    void iTE6805_Set_EQResult_Flag(int rx);
    void iTE6805_BitErr_Get(int rx);
    bool iTE6805_BitErr_Check(int rx);
    bool iTE6805_BitErr_Check_For_Parity_Error(int rx);
    void iTE6805_Get_DFE(int channel, int rx);
    void iTE6805_Set_DFE(uint8_t value, int channel, int rx);
    static int iTE6805_Find_indexof_DEF(uint8_t value);
    // The three DFE codes of one RS step from the four readings a-d.
    static void dfeCodes(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t out[3]);
    // Error count of a sample (low, high), -1 when the counter is not valid.
    static int sampleCount(const uint8_t s[2]);

private:
    // The actions of one state; returns the state asked for next, or -1.
    int enter(uint32_t state, int rx);
    int readResult(int rx);
    int checkBitErr(int rx);
    int manualTrial(int rx);
    void chooseBest(int rx);
    void portPulse(int rx, uint32_t ms);
    uint8_t analogBank(int rx) const;
    void toAnalog(int rx);

    ite6805_drv *drv_ = nullptr;
    iTE6805_DATA *data_ = nullptr;
};
