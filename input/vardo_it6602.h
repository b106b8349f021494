#pragma once
// Driver of the four HDMI receivers of inputs 0-3. One object serves all
// four chips: the source manager selects a chip on the receiver multiplexer
// before each call, and each call names the chip index 0-3 whose state
// record it uses. The driver identifies and brings up a chip, follows the
// link through the video and audio state machines on each poll, tunes the
// equaliser while the link shows errors, programs the 3D timing when the
// source announces frame packing, and publishes the measured timing in the
// source manager's hdminfo record and the input's video summary.
//
// Timing registers (bank 0), as the driver reads them:
//   pixel clock     31620 / 0x9A / 10 MHz (0x9A = 0: no clock)
//   H total         0x9C | (0x9D & 0x3F) << 8
//   H active        0x9E | (0x9F & 0x3F) << 8
//   H sync          0xA0 | (0xA1 & 0x01) << 8
//   H front porch   0xA2 | (0xA1 & 0xF0) << 4
//   V total         0xA3 | (0xA4 & 0x0F) << 8
//   V active        (0xA4 >> 4) | 0xA5 << 4
//   V sync          0xA6 & 0x1F,   V front porch 0xA7 & 0x3F
//   flags           0x99 bit 1 interlaced, 0xA8 bit 3 V and bit 2 H polarity
#include "drivers/drv_i2c.h"
#include "input/source_delay.h"

#include <cstdint>
#include <string>

class vardo_it6602 {
public:
    static constexpr int kChips = 4;
    static constexpr uint8_t kAddress90 = 0x90;
    static constexpr uint8_t kAddress94 = 0x94;
    static constexpr uint8_t kEqIdle = 255;
    // The chip's oscillator in kHz when it cannot be measured or measures
    // outside 40-60 MHz.
    static constexpr uint32_t kNominalOscillator = 48696;

    enum _Video_State_Type : uint8_t {
        VSTATE_Off, VSTATE_TerminationOff, VSTATE_TerminationOn, VSTATE_5VOff, VSTATE_SyncWait,
        VSTATE_SWReset, VSTATE_SyncChecking, VSTATE_HDCPSet, VSTATE_HDCP_Reset, VSTATE_ModeDetecting,
        VSTATE_VideoOn, VSTATE_ColorDetectReset, VSTATE_HDMI_OFF, VSTATE_Reserved
    };
    enum _Audio_State_Type : uint8_t {
        ASTATE_AudioOff, ASTATE_RequestAudio, ASTATE_ResetAudio, ASTATE_WaitForReady, ASTATE_AudioOn,
        ASTATE_Reserved
    };

    struct IT6602_REG_INI {
        uint8_t reg, mask, value;
    };

    struct IT6602_eq_data {
        uint8_t step = kEqIdle;
        uint8_t port = 0;
        uint8_t running = 0;
        uint8_t errorCount = 0;
        uint8_t flags = 0;
        uint8_t consecutiveErrors = 0;
        uint8_t trialErrors[3] = {10, 10, 10};
        uint8_t noSyncPolls = 0;  // watch steps: polls with 5 V and clock but no sync
        uint8_t errorHits = 0;    // watch steps: polls showing the error bits
        uint8_t errorBits = 0;    // error bits 6-7 seen during the watch
    };

    // The 3D source configuration the set-up prints.
    struct SourceConfig3D {
        uint8_t Format = 0;
        uint8_t LR_Reference = 0, FrameDominance = 0, LR_Encoding = 0, TB_Reference = 0, OE_Reference = 0;
        uint8_t NumActiveBlankLines = 0, NumberOfEncodedLines = 0;
        uint32_t LeftEncodedLineLocation = 0, RightEncodedLineLocation = 0;
        uint8_t BlankingColor = 0;
    };

    struct Timing {
        uint16_t hActive = 0, vActive = 0, hTotal = 0, vTotal = 0;
        uint32_t pixelClock = 0;  // MHz
        uint8_t flags = 0;        // bit 0 interlaced, bit 1 V polarity, bit 2 H polarity
        uint16_t hFront = 0, hSync = 0, hBack = 0, vFront = 0, vSync = 0, vBack = 0;
    };

    struct IT6602_dev_data {
        uint8_t videoState = VSTATE_Reserved;
        uint8_t audioState = ASTATE_Reserved;
        uint16_t videoCountDown = 0;
        uint16_t audioCountDown = 0;
        uint8_t scdtWait = 0;
        uint8_t eccCount[2] = {0, 0};
        uint8_t deskewCount[2] = {0, 0};
        uint8_t port = 0;
        uint8_t colourMode = 0, dataRate = 0, syncMode = 0;  // output configuration 0
        uint8_t audioFlags = 0, audioChannels = 0, audioRate = 0;
        uint8_t eventBits = 0;
        uint8_t eventCountDown[2] = {0, 0};
        SourceConfig3D config3D;
        uint8_t vsif[12] = {};  // AVI VIC byte, HB0-HB2, PB0-PB7
        uint8_t lastFramePackingVic = 0;
        uint8_t vicInHand = 0;
        uint8_t done3D = 0;
        uint8_t formatFlags = 0;  // bit 0 3D taken, 1 frame packing, 2 top-and-bottom, 3 side-by-side
        IT6602_eq_data eq[2];
        uint8_t lastAvi[2] = {0xFF, 0xFF};
        uint8_t flags = 0;  // bit 3 HDMI mode, bit 5 output to be reconfigured, bit 6 source AV mute
        uint8_t eqFailures[2] = {0, 0};
        uint8_t colourDepth = 0, inputColourMode = 0, outputColourMode = 0;
        uint8_t colorimetry709 = 0;   // 1 BT.709, 0 BT.601
        uint8_t limitedRange = 0;     // the input uses the limited range
        uint8_t rgbQuantization = 0;  // the AVI RGB range: 1 limited, 2 full
    };

    struct PortRecord {
        uint8_t ipllCheck = 0;
        uint8_t amplitudeValid = 0;
        uint8_t amplitude[3] = {0, 0, 0};
        uint8_t eqForced = 0;
    };

    // --- what the source manager gives the driver -------------------------
    int i2c_fd = -1;
    Drv_I2C0 *i2c = nullptr;
    // The source thread's waits; without them the oscillator is not measured.
    SourceDelay *delay = nullptr;

    uint8_t ident_fail[kChips] = {0, 0, 0, 0};

    IT6602_dev_data &get_IT6602_dev_data(int chip) { return dev_[chip & 3]; }
    PortRecord &portRecord(int chip, int port) { return ports_[chip & 3][port & 1]; }
    const Timing &timing(int chip) const { return timing_[chip & 3]; }
    uint8_t address(int chip) const { return address_[chip & 3]; }
    uint32_t oscillatorKHz(int chip) const { return oscillator_[chip & 3]; }

    // --- register access at the chip's address ----------------------------
    uint8_t hdmirxrd_it6602(uint8_t reg);
    // n consecutive registers from reg in one transfer (the chip steps its
    // register pointer); false, with `out` zeroed, when the chip did not answer.
    bool hdmirxbrd_it6602(uint8_t reg, int n, uint8_t *out);
    bool hdmirxwr_it6602(uint8_t reg, uint8_t value);
    bool hdmirxset_it6602(uint8_t reg, uint8_t mask, uint8_t value);
    bool hdmirxbwr_it6602(uint8_t reg, int n, const uint8_t *data);
    // Selects a register bank. The driver keeps the chip's register 0x0F as
    // last read or written, so a bank already in force costs no transfer; a
    // failed transfer or a new bring-up makes it unknown again.
    void chgbank_it6602(uint8_t bank);
    void hdimrx_write_init_it6602(const IT6602_REG_INI *table);

    // --- calls of the source manager --------------------------------------
    int IT6602_Identify_Chip(int chip);
    int IT6602_fsm_init(int chip);
    void IT6602_fsm_init_1(int chip);
    void IT6602_fsm(int chip);
    void IT6602HPDCtrl(int port, int level);
    // The chip the next IT6602HPDCtrl call drives (the one just selected).
    void useChip(int chip);

    // --- internals (public for the tests) ---------------------------------
    void IT6602SwitchVideoState(int chip, uint8_t state);
    void IT6602SwitchAudioState(int chip, uint8_t state);
    void IT6602VideoOutputEnable(int chip, bool on);
    uint8_t IT6602_DE3DFrame(int chip);
    void Dump3DReg();
    // The trial setting (0, 1, 2) the three error counts pick.
    static int JudgeBestEQ(uint8_t first, uint8_t second, uint8_t third);
    void eqStep(int chip, int port);
    void startEq(int chip, int port);
    void get_vid_info(int chip);
    void show_vid_info(int chip);
    void it6602_Get_Hdmi(int chip, bool nosignal);
    // True when the summary the pages read has changed.
    bool it6602_update_vid_info(int chip);
    // Output configuration: HDMI/DVI mode, colour space and conversion.
    void configureOutput(int chip);
    // Measures the chip's oscillator: bank 1 register 0xD0 bit 0 starts and
    // stops its cycle count, which registers 0xD1-0xD3 then hold (24-bit,
    // little endian); the count is taken over 10 ms.
    void calibrateOutputClock(int chip);
    void SetColorSpaceConvert(int chip);

    static const IT6602_REG_INI IT6602_HDMI_INIT_TABLE[];
    static const uint8_t IT6602EQTable[3];
    struct SyncGenRow {
        uint8_t vic;
        uint32_t v_total, v_act_start, v_act_end, v_sync_end, active_lines;
    };
    static const SyncGenRow t_3d_syncgen[14];
    static const char *videoStateName(uint8_t state);

    // The printed debug lines (kept for the tests; the last lines only).
    std::string log;

private:
    void print(const char *fmt, ...);
    void interruptHandler(int chip);
    void videoHandler(int chip);
    void audioHandler(int chip);
    void eventManager(int chip);
    void readAudioStatus(uint8_t &flags, uint8_t &rate);
    void unmuteWhenClear(int chip);
    void fiveVoltChange(int chip, int port);
    void eccTimeOut(int chip, int port);
    void tmdsCheck(int chip, int port);
    void dropEqOverrides(int chip, int port);
    void frontEndReset(int chip, int port);
    bool portClock(int port);
    bool port5V(int port);
    void eccError(int chip, int port);
    void deskewEvent(int chip, int port);
    void writeFramePacking(const SyncGenRow &row, uint32_t lrStart, uint32_t lrEnd);
    void eqWatchStep(int chip, int port);
    void eqErrorStep(int chip, int port);
    void eqJudge(int chip, int port);
    void printConfig3D(const SourceConfig3D &c);
    void measureAndPublish(int chip);
    // Writes input chip's six summary bytes; true when they differ from what was there.
    bool writeSummary(int chip, const uint8_t *summary);
    void eqFail(int chip, int port);
    void readAviInfoFrame(int chip);
    void readAmplitudes(int chip, int port);
    void writeEqSetting(int chip, int port, uint8_t value);

    void selectChip(int chip);
    void noteWrite(uint8_t reg, const uint8_t *data, int n, bool ok);

    IT6602_dev_data dev_[kChips];
    PortRecord ports_[kChips][2];
    Timing timing_[kChips];
    uint8_t address_[kChips] = {kAddress94, kAddress94, kAddress94, kAddress94};
    uint8_t cur_ = kAddress94;  // the address of the chip in hand
    int curChip_ = 0;           // its index
    int16_t bankReg_[kChips] = {-1, -1, -1, -1};  // register 0x0F per chip, -1 unknown
    uint32_t oscillator_[kChips] = {kNominalOscillator, kNominalOscillator, kNominalOscillator, kNominalOscillator};
    bool published_[kChips] = {false, false, false, false};
};
