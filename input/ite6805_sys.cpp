/*
 * Brings up and runs the two V-by-One receivers of inputs 4 and 5. Each pass of iTE6805_FSM
 * identifies the chip, then initialises it and waits once, and from then on runs the main body.
 * The main body handles port requests and interrupts, then runs the EQ, video and audio state
 * machines in that order. These share per-receiver state in data[rx], cnt[rx] and timing[rx] with
 * the drivers. Entering VidStable requests audio, and turning audio on publishes the timing to the
 * HDMI info record and the input summary.
 */
#include "input/ite6805_sys.h"

#include "core/bring_up.h"
#include "core/hdminfo.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "platform/line_log.h"

#include <cstdio>

ite6805_sys::ite6805_sys()
{
    // The driver is attached here without a delay source; attach() attaches it again with one.
    drv.attach(&io, data, timing, nullptr);
    drv.setOwner(this);
    eq.attach(&drv, data);
    cecDrv.attach(&io, cec.block);
    cecFeature.attach(&cec, &cecDrv, cec.block);
    cec.attach(&io, &cecDrv, &cecFeature, data, drv.CEC_timeunit);
}

void ite6805_sys::attach(Drv_I2C0 *bus, int fd, SourceDelay *delay)
{
    i2c_fd = fd;
    io.attach(bus, fd);
    drv.attach(&io, data, timing, delay);
}

void ite6805_sys::ite6805_sys_reset_init()
{
    // After a chip reset the cached bank register is no longer valid, and each receiver restarts
    // from identification.
    io.forgetBank();
    for (int rx = 0; rx < 2; ++rx) {
        initState[rx] = 0;
        identFail[rx] = 0;
        cnt[rx] = Counters{};
        lastScdt[rx] = 0;
    }
}

// --- state machine -------------------------------------------------------------

void ite6805_sys::iTE6805_FSM(int rx)
{
    if (rx < 0 || rx > 1)
        return;
    // initState 0 retries identification every pass and counts failures; 2 is a single 1 s wait
    // after init; 1 and any other value run the main body.
    switch (initState[rx]) {
    case 0:
        if (iTE6805_Identify_Chip(rx)) {
            if (ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config)
                m->ram_reg_bits(37, rx == 0 ? 0x20 : 0x40, true);
            drv.iTE6805_Init_fsm(rx);
            initState[rx] = 2;
        } else {
            if (ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config)
                m->ram_reg_bits(37, rx == 0 ? 0x20 : 0x40, false);
            ++identFail[rx];
        }
        break;
    case 2:
        delay1ms(1000);
        initState[rx] = 1;
        break;
    default:
        iTE6805_MainBody(rx);
        break;
    }
}

bool ite6805_sys::iTE6805_Identify_Chip(int rx)
{
    uint8_t id[4] = {0, 0, 0, 0};
    if (io.hdmirxbrd(0x00, id, 4, rx) != 0)
        return false;
    // Byte 2 is compared with bit 1 masked off, so both 0x05 and 0x07 match.
    return id[0] == 0x54 && id[1] == 0x49 && (id[2] & 0xFD) == 0x05 && id[3] == 0x68;
}

void ite6805_sys::iTE6805_MainBody(int rx)
{
    iTE6805_DATA &d = data[rx];
    iTE6805_Port_Reset_Body(d.portToReset, rx);
    iTE6805_Port_Select_Body(d.requestedPort, rx);
    // Interrupts are serviced only while video is past Unplug, and only for the selected port.
    if (d.vstate > STATEV_Unplug) {
        if (d.port == 1) {
            iTE6805_hdmirx_port1_SYS_irq(rx);
            eq.iTE6805_hdmirx_port1_EQ_irq(rx);
        } else {
            iTE6805_hdmirx_port0_SYS_irq(rx);
            eq.iTE6805_hdmirx_port0_EQ_irq(rx);
        }
        iTE6805_hdmirx_common_irq(rx);
    }
    cec.iTE6805_hdmirx_CEC_irq(rx);
    eq.iTE6805_EQ_fsm(rx);
    iTE6805_vid_fsm(rx);
    iTE6805_aud_fsm(rx);
    // V-by-One output guard.
    if (d.Flag_VidStable_Done == 1)
        d.avMute = drv.iTE6805_Check_AVMute(rx) ? 1 : 0;
    // Except for chip ID 0x10 and IDs from 0xE0 up, bit 0 of bank 5 register 0xC9 follows video
    // stability. Stable video with the bit set writes 0x78; unstable video outside VidStable with
    // the bit clear writes 0x79.
    if (d.ChipID != 0x10 && d.ChipID < 0xE0) {
        drv.chgbank(5, rx);
        const uint8_t c9 = drv.rd(0xC9, rx);
        if (d.Flag_VidStable_Done == 1 && (c9 & 0x01)) {
            platform::LineLog::print("Video Stable Done but VB1 output off, need to turn on! \r");
            drv.wr(0xC9, 0x78, rx);
        } else if (d.Flag_VidStable_Done != 1 && d.vstate != STATEV_VidStable && !(c9 & 0x01)) {
            platform::LineLog::print("Video is not stable, need to turn of VB1 otuput! \r");
            drv.wr(0xC9, 0x79, rx);
        }
    }
    drv.chgbank(0, rx);
}

void ite6805_sys::iTE6805_vid_chg(uint32_t state, int rx)
{
    iTE6805_DATA &d = data[rx];
    Counters &c = cnt[rx];
    d.vstate = state;
    switch (state) {
    case STATEV_Off:
        drv.iTE6805_Set_HPD_Ctrl(0, 0, rx);
        delay1ms(100);
        drv.iTE6805_Set_HPD_Ctrl(1, 0, rx);
        delay1ms(100);
        break;
    case STATEV_Unplug:
        drv.chgbank(d.port == 1 ? 7 : 3, rx);
        // Clears bits 2-4 of analog 0xE5, the field the EQ bit-error check toggles, so a new link
        // starts with it cleared.
        drv.set(0xE5, 0x1C, 0x00, rx);
        drv.chgbank(0, rx);
        d.Flag_VidStable_Done = 0;
        d.downscaleActive = 0;
        d.yuv420 = 0;
        c.prevAVIDB = 0;
        c.audSnapshot[0] = c.audSnapshot[1] = c.audSnapshot[2] = 0;
        c.deskewErr = 0;
        c.symLock[0] = c.symLock[1] = c.symLock[2] = 0;
        c.clkStable = 0;
        c.hdcpChange = 1;
        drv.wr(0x08, 0x04, rx);
        drv.wr(0x0D, 0x04, rx);
        drv.wr(0x22, 0x12, rx);
        drv.wr(0x22, 0x10, rx);
        // 0x23 and 0x2B, the registers the equaliser pulses for its reset, are set to 0xAD and
        // then back to 0xA0 under mask 0xFD.
        drv.set(0x23, 0xFD, 0xAD, rx);
        drv.set(0x23, 0xFD, 0xA0, rx);
        drv.set(0x2B, 0xFD, 0xAD, rx);
        drv.set(0x2B, 0xFD, 0xA0, rx);
        iTE6805_CEC_INIT(rx);
        drv.iTE6805_Set_Video_Tristate(true, rx);
        platform::LineLog::print("VidState change to STATEV_Unplug state\n");
        break;
    case STATEV_WaitSync:
        d.Flag_VidStable_Done = 0;
        c.deskewErr = 0;
        c.clkStable = 0;
        drv.iTE6805_Set_Video_Tristate(true, rx);
        break;
    case STATEV_CheckSync:
        c.Current_SCDTCheck_Count = 6;
        break;
    case STATEV_VidStable:
        drv.chgbank(0, rx);
        drv.wr(0x90, 0x8F, rx);
        drv.iTE6805_Get_AVIInfoFrame_Info(rx);
        drv.iTE6805_Get_VID_Info(rx);
        iTE6805_Check_ColorChange_Update(rx);
        iTE6807_Video_Output_Setting(rx);
        drv.iTE6805_Set_1B0_By_PixelClock(rx);
        iTE6805_Enable_Video_Output(rx);
        drv.iTE6805_Set_AVMute(true, rx);
        iTE6805_aud_chg(STATEA_RequestAudio, rx);
        drv.iTE6805_Set_Video_Tristate(false, rx);
        d.Flag_VidStable_Done = 1;
        // The equaliser's change function drops every request while in the keep state, so eqstate
        // is moved to EQDone before EQDone is requested.
        if (d.eqstate == STATEEQ_KeepEQStateUntil5VOff) {
            platform::LineLog::print(
                "Release state STATEEQ_KeepEQStateUntil5VOff to normal state(STATEEQ_EQDone)!!!\n");
            d.eqstate = STATEEQ_EQDone;
            iTE6805_EQ_chg(STATEEQ_EQDone, rx);
        }
        break;
    default: platform::LineLog::print("ERROR: VidState change to Unknown state !!!\n"); break;
    }
}

void ite6805_sys::iTE6805_vid_fsm(int rx)
{
    iTE6805_DATA &d = data[rx];
    Counters &c = cnt[rx];
    switch (d.vstate) {
    case STATEV_Off:
        break;
    case STATEV_Unplug:
        if (drv.iTE6805_Check_5V_State(d.port, rx))
            iTE6805_INT_5VPWR_Chg(d.port, rx);
        break;
    case STATEV_WaitSync:
        if (drv.iTE6805_Check_SCDT(rx)) {
            iTE6805_vid_chg(STATEV_CheckSync, rx);
        } else if (drv.iTE6805_Check_CLK_Stable(rx) && ++c.clkStable > 6) {
            c.clkStable = 0;
            drv.iTE6805_Set_47_By_TMDS(rx);
        }
        break;
    case STATEV_CheckSync: {
        // The first pass (count 6) always counts. Later passes count only when the AVI byte at
        // bank 2 0x15 equals the previous pass's, and a mismatch does not restore the count. Count
        // 0 moves to VidStable on the following pass.
        if (c.Current_SCDTCheck_Count == 0) {
            iTE6805_vid_chg(STATEV_VidStable, rx);
            break;
        }
        drv.chgbank(2, rx);
        const uint8_t db1 = drv.rd(0x15, rx);
        drv.chgbank(0, rx);
        if (c.Current_SCDTCheck_Count == 6 || db1 == c.prevAVIDB) {
            c.prevAVIDB = db1;
            --c.Current_SCDTCheck_Count;
        } else {
            c.prevAVIDB = db1;
        }
        break;
    }
    case STATEV_VidStable:
        if (c.newAvi) {
            drv.iTE6805_Get_AVIInfoFrame_Info(rx);
            iTE6805_Check_ColorChange_Update(rx);
            drv.iTE6805_Get_VID_Info(rx);
            iTE6807_Video_Output_Setting(rx);
            drv.iTE6805_Set_1B0_By_PixelClock(rx);
            iTE6805_Enable_Video_Output(rx);
            c.newAvi = 0;
            drv.iTE6805_Set_Video_Tristate(false, rx);
            platform::LineLog::print("!!! New AVI InfoFrmae in STATEV_VidStable !!!\n");
        }
        if ((drv.rd(0x4F, rx) & 0x20) && !drv.iTE6805_Check_AVMute(rx))
            drv.iTE6805_Set_AVMute(false, rx);
        // Every 50 passes, a sampling-frequency error count below 6 is forgotten; 6 or more is
        // kept.
        if (++c.stablePasses >= 50) {
            c.stablePasses = 0;
            if (c.Current_AudioSamplingFreq_ErrorCount < 6)
                c.Current_AudioSamplingFreq_ErrorCount = 0;
        }
        if (!(drv.rd(0x81, rx) & 0x40)) {
            const uint8_t v = drv.rd(0xB5, rx);
            // Bits 6-7 of 0xB5 move to bits 4-5 and bits 0-3 stay, so 0xC3 gives 0x33. This is
            // read only while bit 6 of 0x81 is clear.
            d.Audio_CH_Status = uint8_t(((v >> 2) & 0x30) | (v & 0x0F));
        }
        break;
    default: platform::LineLog::print("Video State Error !!!\n"); break;
    }
}

void ite6805_sys::iTE6805_aud_chg(uint32_t state, int rx)
{
    iTE6805_DATA &d = data[rx];
    Counters &c = cnt[rx];
    // Asking for the current state does nothing, so repeated requests do not restart audio.
    if (d.astate == state)
        return;
    d.astate = state;
    switch (state) {
    case STATEA_Off:
    case STATEA_RequestAudio:
        c.Current_AudioSamplingFreq_ErrorCount = 0;
        drv.set(0x81, 0x40, 0x00, rx);
        iTE6805_Set_Audio_Tristate(true, rx);
        platform::LineLog::print("AudState change to STATEA_RequestAudio state !!!\n");
        break;
    case STATEA_WaitForReady:
        // Bit 4 of 0x8C is pulsed, then four passes go by before the first readiness check.
        drv.set(0x8C, 0x10, 0x10, rx);
        drv.set(0x8C, 0x10, 0x00, rx);
        c.audWait = 4;
        c.Current_AudioCheck_TryCount = 0;
        break;
    case STATEA_AudioOn:
        drv.iTE6805_Show_AUD_Info(rx);
        iTE6805_Enable_Audio_Output(rx);
        iTE6805_Set_Audio_Tristate(false, rx);
        iTE6805_update_hdmi(rx);
        // With g_source_online at 2 the timing is always shown and summarised. Otherwise it is
        // shown only when source 4 + rx is not on, and g_source_online then becomes 1.
        if (BringUp::g_source_online.load() == 2) {
            iTE6805_Show_VID_Info(rx, 0);
        } else {
            ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config;
            if (m && m->ZuvSourceId_is_on(4 + rx) == 0)
                iTE6805_Show_VID_Info(rx, 0);
            BringUp::g_source_online = 1;
        }
        break;
    default: platform::LineLog::print("ERROR: AudState change to Unknown state !!!\n"); break;
    }
}

void ite6805_sys::iTE6805_aud_fsm(int rx)
{
    iTE6805_DATA &d = data[rx];
    Counters &c = cnt[rx];
    switch (d.astate) {
    case STATEA_Off:
        break;
    case STATEA_RequestAudio:
        c.audFirst = 1;
        c.audSnapshot[0] = c.audSnapshot[1] = c.audSnapshot[2] = 0;
        iTE6805_aud_chg(STATEA_WaitForReady, rx);
        break;
    case STATEA_WaitForReady: {
        if (c.audWait) {
            --c.audWait;
            break;
        }
        drv.chgbank(d.port == 1 ? 4 : 0, rx);
        const uint8_t b9 = drv.rd(0xB9, rx);
        drv.chgbank(0, rx);
        // Either of bits 6-7 of 0xB9 (bank 4 for port 1) resets the audio logic before the checks.
        if (b9 & 0xC0)
            drv.iTE6805_Reset_Audio_Logic(rx);
        // Missing SCDT or audio gets at most two more tries, each after four passes; after that
        // audio is turned on regardless.
        if ((!drv.iTE6805_Check_SCDT(rx) || !drv.iTE6805_Check_AUDT(rx)) && c.Current_AudioCheck_TryCount < 2) {
            ++c.Current_AudioCheck_TryCount;
            platform::LineLog::print("Current_AudioCheck_TryCount = %d !!!\n", c.Current_AudioCheck_TryCount);
            c.audWait = 4;
        } else {
            iTE6805_aud_chg(STATEA_AudioOn, rx);
            c.audSnapCountdown = 0;
        }
        break;
    }
    case STATEA_AudioOn: {
        if (c.audSnapCountdown) {
            --c.audSnapCountdown;
            break;
        }
        // Setting the countdown to 3 after each snapshot means one is taken every fourth pass.
        c.audSnapCountdown = 3;
        const uint8_t snap[3] = {uint8_t(drv.rd(0xB0, rx) & 0xF0), drv.rd(0xB1, rx), uint8_t(drv.rd(0xB2, rx) & 0x02)};
        // The first snapshot after a request becomes the reference and sets bit 3 of 0x8C. Any
        // later change in 0xB0 bits 4-7, 0xB1 or 0xB2 bit 1 requests audio again.
        if (c.audFirst) {
            c.audFirst = 0;
            for (int i = 0; i < 3; ++i)
                c.audSnapshot[i] = snap[i];
            drv.set(0x8C, 0x08, 0x08, rx);
        } else if (snap[0] != c.audSnapshot[0] || snap[1] != c.audSnapshot[1] || snap[2] != c.audSnapshot[2]) {
            iTE6805_aud_chg(STATEA_RequestAudio, rx);
        }
        break;
    }
    default: platform::LineLog::print("Audio State Error !!!\n"); break;
    }
}


// --- publication ---------------------------------------------------------------

void ite6805_sys::iTE6805_Set_Stable(int rx, int v)
{
    SourceHdminfo::update(4 + rx, [v](HDMI_INFO &r) { r.stable = v ? 1 : 0; });
}

void ite6805_sys::iTE6805_update_hdmi(int rx)
{
    // Nothing is published unless bit 1 of 0x19 shows stable output.
    if (!(drv.rd(0x19, rx) & 0x02))
        return;
    const bool written = SourceHdminfo::update(4 + rx, [this, rx](HDMI_INFO &r) {
        // stable is 0 while the record is filled and becomes 1 only afterwards.
        r.stable = 0;
        r.nosignal = 0;
        drv.iTE6805_Get_Hdmi(r, false, rx);
        r.stable = 1;
    });
    // hdminfo_published is called only when the update reports a write.
    if (written)
        hdminfo_published();
}

void ite6805_sys::summaryOf(int rx, uint8_t out[6]) const
{
    const iTE6805_VTiming &t = timing[rx];
    // YUV 4:2:0 doubles the width: HActive 1920 gives 3840, stored as 0x00, 0x0F.
    const uint32_t width = data[rx].yuv420 ? 2u * t.HActive : t.HActive;
    out[0] = uint8_t(width);
    out[1] = uint8_t(width >> 8);
    out[2] = uint8_t(t.VActive);
    out[3] = uint8_t(t.VActive >> 8);
    // Rates from 55 up are reported as 60, so 50 stays 50 while 59 and 120 both become 60.
    out[4] = uint8_t(t.FrameRate < 55 ? t.FrameRate : 60);
    out[5] = 0;
}

void ite6805_sys::writeSummary(int rx)
{
    uint8_t s[6];
    summaryOf(rx, s);
    if (ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config) {
        m->set_input_summary(4 + rx, s);
        m->test_signal(12);
    }
}

void ite6805_sys::iTE6805_Show_VID_Info(int rx, int hold)
{
    const iTE6805_VTiming &t = timing[rx];
    platform::LineLog::print("\n\n dev_id:%d -------Video Timing-------%d\n", 4 + rx, hold);
    platform::LineLog::print("TMDSCLK = %lu.%03luMHz\n", static_cast<unsigned long>(t.TMDSCLK / 1000),
                             static_cast<unsigned long>(t.TMDSCLK % 1000));
    platform::LineLog::print("PCLK = %ld.%03ldMHz\n", long(t.PCLK / 1000), long(t.PCLK % 1000));
    platform::LineLog::print("HActive = %d\nHTotal = %d\nVActive = %d\nVTotal = %d\n", t.HActive, t.HTotal, t.VActive,
                             t.VTotal);
    platform::LineLog::print("FrameRate = %ld\n", long(t.FrameRate));
    platform::LineLog::print(t.ScanMode ? "ScanMode = InterLaced\n" : "ScanMode = Progressive\n");
    platform::LineLog::print(t.VSyncPol ? "VSyncPol = Positive\n" : "VSyncPol = Negative\n");
    platform::LineLog::print(t.HSyncPol ? "HSyncPol = Positive\n" : "HSyncPol = Negative\n");
    const uint8_t r19 = drv.rd(0x19, rx);
    // Unstable output pulses HPD and leaves the summary unwritten.
    if (!(r19 & 0x02)) {
        platform::LineLog::print("Video Output Detect Non-Stable   LVPCLK_HS=%d\n", 0);
        hpdPulse(rx);
        return;
    }
    platform::LineLog::print("Video Output Detect Stable   LVPCLK_HS=%d\n", 1);
    // A nonzero hold only logs.
    if (hold == 0)
        writeSummary(rx);
}

void ite6805_sys::hpdPulse(int rx)
{
    drv.iTE6805_Set_HPD_Ctrl(0, 0, rx);
    delay1ms(100);
    drv.iTE6805_Set_HPD_Ctrl(0, 1, rx);
    delay1ms(100);
}
