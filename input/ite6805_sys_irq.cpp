// Interrupt servicing and event handlers of the receivers of inputs 4 and
// 5. Interrupt registers are bank 0 latches cleared by writing back the
// value read.
#include "input/ite6805_sys.h"
#include "platform/line_log.h"

#include <cstdio>
#include <initializer_list>

// Port 0 and port 1 share portIrq; the port number only picks the register addresses and a few
// checks that apply to one port.
void ite6805_sys::iTE6805_hdmirx_port0_SYS_irq(int rx) { portIrq(0, rx); }
void ite6805_sys::iTE6805_hdmirx_port1_SYS_irq(int rx) { portIrq(1, rx); }

// Reads four latch registers and writes each non-zero one back, then acts on the values it read. A
// bit that latches after the read is kept for the next call. The status registers s1 and s2 are
// read after the clearing, so they show the current link state rather than the latched event.
void ite6805_sys::portIrq(int port, int rx)
{
    iTE6805_DATA &d = data[rx];
    Counters &c = cnt[rx];
    const bool p1 = port == 1;
    drv.chgbank(0, rx);
    const uint8_t A = drv.rd(p1 ? 0x0A : 0x05, rx);
    const uint8_t B = drv.rd(p1 ? 0x0B : 0x06, rx);
    const uint8_t C = drv.rd(p1 ? 0x0D : 0x08, rx);
    const uint8_t D = drv.rd(p1 ? 0x0E : 0x09, rx);
    if (A)
        drv.wr(p1 ? 0x0A : 0x05, A, rx);
    if (B)
        drv.wr(p1 ? 0x0B : 0x06, B, rx);
    if (C)
        drv.wr(p1 ? 0x0D : 0x08, C, rx);
    // Bit 0x04 is not written back. On port 0 this is register 0x09, and iTE6805_hdmirx_common_irq
    // reads and clears that bit as the encryption change.
    if (D & ~0x04)
        drv.wr(p1 ? 0x0E : 0x09, uint8_t(D & ~0x04), rx);
    const uint8_t s1 = drv.rd(p1 ? 0x16 : 0x13, rx);
    const uint8_t s2 = drv.rd(p1 ? 0x17 : 0x14, rx);
    const bool hdmi2 = s2 & 0x40;
    // MHL is tested only on port 0. On MHL the channel 1 and 2 lock counters below never grow, so
    // the forced SCDC write cannot fire.
    const bool mhl = !p1 && (s1 & 0x40);

    // A mode change is handled only while s1 bit 0x08 is set.
    if ((A & 0x10) && (s1 & 0x08))
        iTE6805_INT_HDMI_DVI_Mode_Chg(port, rx);
    if (A & 0x20) {
        platform::LineLog::print("# Port %d ECC Error # \n", port);
        iTE6805_INT_ECC_ERROR(rx);
    }
    if (A & 0x40) {
        ++c.deskewErr;
        platform::LineLog::print("# Port %d Deskew Error #  deskewerrcnt=%d\n", port, c.deskewErr);
        // Each deskew error is counted. On a non-HDMI2 link the seventh error resets the counter
        // and restarts the EQ, and every third restart also resets all logic. So 21 deskew errors
        // give three EQ restarts and one full reset. On an HDMI2 link the counter only grows.
        if (c.deskewErr > 6 && !hdmi2) {
            c.deskewErr = 0;
            iTE6805_EQ_chg(STATEEQ_Start, rx);
            if (++c.deskewRestart >= 3) {
                c.deskewRestart = 0;
                drv.iTE6805_Reset_ALL_Logic(port, rx);
            }
        }
    }
    if (A & 0x80)
        platform::LineLog::print("# Port %d H2VSkew Fail #\n", port);
    // A clock change clears all three symbol-lock counters. If the clock is not stable, the HDCP
    // state is cleared and the EQ is taken to Off before Start, so it begins again from scratch.
    if (A & 0x04) {
        c.symLock[0] = c.symLock[1] = c.symLock[2] = 0;
        if (!(s1 & 0x10)) {
            platform::LineLog::print("# Clock NOT Stable\t#\n");
            d.hdcp = 0;
            iTE6805_EQ_chg(STATEEQ_Off, rx);
            iTE6805_EQ_chg(STATEEQ_Start, rx);
        }
    }
    if (A & 0x02) {
        platform::LineLog::print("# Port %d Rx CKOn Detect #\n", port);
        // Clearing eccErr makes iTE6805_INT_ECC_ERROR start its escalation over. HDCP start and
        // encryption off below do the same.
        c.eccErr = 0;
    }
    if (A & 0x01)
        iTE6805_INT_5VPWR_Chg(port, rx);

    if (B & 0x80)
        platform::LineLog::print("# FSM Error  #\n");
    if ((B & 0x40) && !mhl)
        ++c.symLock[2];
    if ((B & 0x20) && !mhl)
        ++c.symLock[1];
    if (B & 0x10) {
        ++c.symLock[0];
        platform::LineLog::print("# CH0 Symbol lock Rst Count=%d #\n", c.symLock[0]);
        // This applies only to port 0, when the clock changed in the same interrupt and all three
        // lock bits (0x70) are set.
        if (!p1 && (A & 0x04) && (B & 0x70) == 0x70) {
            platform::LineLog::print("# Symbol lock call STATEV_WaitSync #\n");
            iTE6805_vid_chg(STATEV_WaitSync, rx);
        }
        // Each channel needs at least 21 lock resets while the EQ is Off on a non-HDMI2 link. The
        // bits are set in bank 3 for port 0 and bank 7 for port 1, and iTE6805_Port_Select_Body
        // clears them again in both banks.
        if (c.symLock[0] >= 21 && c.symLock[1] >= 21 && c.symLock[2] >= 21 && d.eqstate == STATEEQ_Off && !hdmi2) {
            platform::LineLog::print("# Force set SCDC to 1/40#\n");
            drv.chgbank(p1 ? 7 : 3, rx);
            drv.set(0xE5, 0x1C, 0x1C, rx);
            drv.chgbank(0, rx);
        }
    }
    // The EQ is restarted only while it is Off, and only when any of the s2 bits 0x38 is set.
    if ((B & 0x01) && (s2 & 0x38) && d.eqstate == STATEEQ_Off) {
        iTE6805_EQ_chg(STATEEQ_Off, rx);
        iTE6805_EQ_chg(STATEEQ_Start, rx);
    }
    if (C & 0x01) {
        platform::LineLog::print("# SCDC CLK Ratio Change #\n");
        iTE6805_vid_chg(STATEV_WaitSync, rx);
        iTE6805_EQ_chg(STATEEQ_Off, rx);
        iTE6805_EQ_chg(STATEEQ_Start, rx);
    }
    if (C & 0x80) {
        platform::LineLog::print("HDMI2 detect %d\n", hdmi2 ? 1 : 0);
        drv.set(0x4C, 0x80, 0x80, rx);
    }
    if (D & 0x01) {
        platform::LineLog::print("# Port %d HDCP Authentication Start #\n", port);
        c.eccErr = 0;
    }
    if (D & 0x08) {
        platform::LineLog::print("# Port %d HDCP Encryption Off #\n", port);
        c.eccErr = 0;
    }
}

// The bulk write-back leaves bit 0x40 of 0x11 and bits 0xA0 of 0x12 latched. Bit 0x80 of 0x12 is
// cleared further down, after its change is logged.
void ite6805_sys::iTE6805_hdmirx_common_irq(int rx)
{
    iTE6805_DATA &d = data[rx];
    Counters &c = cnt[rx];
    drv.chgbank(0, rx);
    // Only the encryption-change bit is taken, which is the one portIrq leaves in register 0x09.
    const uint8_t r09 = drv.rd(0x09, rx) & 0x04;
    const uint8_t r10 = drv.rd(0x10, rx);
    const uint8_t r11 = drv.rd(0x11, rx);
    const uint8_t r12 = drv.rd(0x12, rx);
    const uint8_t r1d = drv.rd(0x1D, rx);
    const uint8_t rd4 = drv.rd(0xD4, rx);
    const uint8_t rd5 = drv.rd(0xD5, rx);
    if (r09)
        drv.wr(0x09, r09, rx);
    if (r10)
        drv.wr(0x10, r10, rx);
    if (r11 & ~0x40)
        drv.wr(0x11, uint8_t(r11 & ~0x40), rx);
    if (r12 & ~0xA0)
        drv.wr(0x12, uint8_t(r12 & ~0xA0), rx);
    if (r1d)
        drv.wr(0x1D, r1d, rx);
    if (rd4)
        drv.wr(0xD4, rd4, rx);
    if (rd5)
        drv.wr(0xD5, rd5, rx);

    // On chips with ID below 0xE0 other than 0x10, an SCDT change writes 0x79 to 0xC9.
    // iTE6805_INT_SCDT_Chg later looks for that 0x79 in 0xC9 after chgbank(5) and changes it to
    // 0x78.
    if (d.ChipID != 0x10 && d.ChipID < 0xE0 && (r10 & 0x02)) {
        drv.wr(0x0F, 0x05, rx);
        drv.wr(0xC9, 0x79, rx);
        drv.wr(0x0F, 0x00, rx);
    }
    if (r09) {
        if (drv.rd(0xCF, rx) & 0x20) {
            platform::LineLog::print("HDCP Encryption ON! \n");
            // hdcp becomes 256 when any bit of 0xC0 in register 0xD6 is set, 1 otherwise, and 0
            // when encryption is off.
            d.hdcp = (drv.rd(0xD6, rx) & 0xC0) ? 256 : 1;
        } else {
            platform::LineLog::print("HDCP Encryption OFF !\n");
            d.hdcp = 0;
        }
    }
    // Audio is reset and set up again only while the video machine is in VidStable.
    if ((r10 & 0x80) && d.vstate == STATEV_VidStable) {
        drv.iTE6805_Reset_Audio_Logic(rx);
        iTE6805_Enable_Audio_Output(rx);
    }
    // Mute packets are obeyed only once the video-stable work is done. Before that, the AV mute is
    // left as it is.
    if (d.Flag_VidStable_Done) {
        if (r10 & 0x20) {
            platform::LineLog::print("# PKT Left Mute #\n");
            drv.iTE6805_Set_AVMute(false, rx);
        }
        if (r10 & 0x10) {
            platform::LineLog::print("# Set Mute PKT Received #\n");
            drv.iTE6805_Set_AVMute(true, rx);
        }
    }
    if (r10 & 0x02)
        iTE6805_INT_SCDT_Chg(rx);
    if (r11 & 0x02)
        drv.wr(0x11, 0x02, rx);
    if (r11 & 0x01)
        drv.wr(0x11, 0x01, rx);
    if (r12 & 0x80) {
        platform::LineLog::print("# Video Parameters Change # 0x1A=%02X 0x1B=%02X\n", drv.rd(0x1A, rx),
                                 drv.rd(0x1B, rx));
        drv.wr(0x12, 0x80, rx);
    }
    // Until video is stable, only a snapshot of AVI byte 0x15 from bank 2 is kept. After that,
    // each AVI interrupt rechecks the colour fields. newAvi is raised only when the byte differs
    // from the snapshot; for example, 0x10 followed by 0x50 raises it once.
    if (r12 & 0x01) {
        drv.chgbank(2, rx);
        const uint8_t db1 = drv.rd(0x15, rx);
        drv.chgbank(0, rx);
        if (d.Flag_VidStable_Done != 1) {
            c.prevAVIDB = db1;
        } else {
            iTE6805_Check_ColorChange_Update(rx);
            if (db1 != c.prevAVIDB) {
                c.prevAVIDB = db1;
                c.newAvi = 1;
            }
        }
    }
    // Encryption change on an HDMI 1.x link: the EQ is checked again once.
    if ((r1d & 0x08) && !drv.iTE6805_Check_HDMI2(rx) && c.hdcpChange == 1) {
        // hdcpChange is consumed here, so one encryption change gives at most one recheck. The EQ
        // restarts only when the recheck fails.
        c.hdcpChange = 0;
        if (!eq.iTE6805_BitErr_Check_Again(rx))
            iTE6805_EQ_chg(STATEEQ_Start, rx);
    }
}

// With 5V gone, HPD is lowered on the port and then on port 0. The video machine goes to Unplug,
// and eqstate is set to Off before the EQ change. With 5V present, video waits for sync, HPD is
// raised and hpdPulse follows.
void ite6805_sys::iTE6805_INT_5VPWR_Chg(int port, int rx)
{
    if (!drv.iTE6805_Check_5V_State(port, rx)) {
        platform::LineLog::print("# Power 5V OFF #\n");
        drv.iTE6805_Set_HPD_Ctrl(port, 0, rx);
        delay1ms(100);
        drv.iTE6805_Set_HPD_Ctrl(0, 0, rx);
        delay1ms(100);
        iTE6805_vid_chg(STATEV_Unplug, rx);
        data[rx].eqstate = STATEEQ_Off;
        iTE6805_EQ_chg(STATEEQ_Off, rx);
        return;
    }
    platform::LineLog::print("# Power 5V ON #\n");
    iTE6805_vid_chg(STATEV_WaitSync, rx);
    drv.iTE6805_Set_HPD_Ctrl(port, 1, rx);
    delay1ms(100);
    hpdPulse(rx);
}

// Only an edge against lastScdt drives the machines. Losing SCDT stops video and audio, publishes
// no signal, pulses HPD and reinitialises the FSM. A repeated level only clears latch bits.
void ite6805_sys::iTE6805_INT_SCDT_Chg(int rx)
{
    iTE6805_DATA &d = data[rx];
    platform::LineLog::print("# SCDT Chg #\n");
    const uint8_t now = drv.iTE6805_Check_SCDT(rx) ? 1 : 0;
    const bool second = iTE6805_SecondLayout(d.ChipID);
    // Bit 0x80 of 0x1C is written back only when it reads set.
    auto clear1c = [&] {
        if (drv.rd(0x1C, rx) & 0x80)
            drv.set(0x1C, 0x80, 0x80, rx);
    };
    if (now != lastScdt[rx]) {
        lastScdt[rx] = now;
        if (!now) {
            platform::LineLog::print("# SCDT OFF #\n");
            iTE6805_vid_chg(STATEV_WaitSync, rx);
            iTE6805_aud_chg(STATEA_Off, rx);
            drv.publishNoSignal(rx, false);
            hpdPulse(rx);
            drv.iTE6805_Init_fsm(rx);
        } else {
            platform::LineLog::print("# SCDT ON #\n");
            if (second)
                clear1c();
            iTE6805_vid_chg(STATEV_CheckSync, rx);
        }
        return;
    }
    if (second || d.ChipID >= 0xE0) {
        clear1c();
    } else if (now) {
        drv.chgbank(5, rx);
        if (drv.rd(0xC9, rx) == 0x79) {
            platform::LineLog::print("# SCDT ON - should keep VB1 output #\n");
            drv.wr(0xC9, 0x78, rx);
        }
        drv.chgbank(0, rx);
    }
}

// Errors are counted. The first six calls only count. The next five set 0xD9 bit 0x04 at counts 6
// and 9. The twelfth call without a reset escalates and clears the count.
void ite6805_sys::iTE6805_INT_ECC_ERROR(int rx)
{
    Counters &c = cnt[rx];
    if (c.eccErr < 6) {
        ++c.eccErr;
        return;
    }
    if (c.eccErr <= 10) {
        if (c.eccErr % 3 == 0)
            drv.set(0xD9, 0x04, 0x04, rx);
        ++c.eccErr;
        return;
    }
    c.eccErr = 0;
    const int port = data[rx].port;
    // The first two escalations keep the EQ state until 5V goes off and bounce HPD with a 300 ms
    // pulse on bit 0x02 of 0x23 (0x2B for port 1). The third clears eccTimeout, turns the EQ off
    // and resets all logic.
    if (++c.eccTimeout != 3) {
        platform::LineLog::print(
            "++++++++++++++ECC ERROR TIMEOUT ++++++++++++++ Force EQ STATEEQ_KeepEQStateUntil5VOff \n");
        data[rx].eqstate = STATEEQ_KeepEQStateUntil5VOff;
        drv.iTE6805_Set_HPD_Ctrl(port, 0, rx);
        delay1ms(100);
        const uint8_t reg = port == 1 ? 0x2B : 0x23;
        // If the bit already reads set, it is left set and only the wait is done.
        if (!(drv.rd(reg, rx) & 0x02)) {
            drv.set(reg, 0x02, 0x02, rx);
            delay1ms(300);
            drv.set(reg, 0x02, 0x00, rx);
        } else {
            delay1ms(300);
        }
        drv.iTE6805_Set_HPD_Ctrl(port, 1, rx);
        delay1ms(100);
        return;
    }
    c.eccTimeout = 0;
    platform::LineLog::print("++++++++++++++ECC ERROR TIMEOUT ++++++++++++++ Force EQ STATEEQ_Off \n");
    data[rx].eqstate = STATEEQ_Off;
    iTE6805_EQ_chg(STATEEQ_Off, rx);
    drv.iTE6805_Reset_ALL_Logic(port, rx);
}

// Mode value 2 means DVI, which stops audio. In both modes the video output is rebuilt only while
// the video machine is in VidStable, because the colour set-up depends on a measured input.
void ite6805_sys::iTE6805_INT_HDMI_DVI_Mode_Chg(int port, int rx)
{
    const bool stable = data[rx].vstate == STATEV_VidStable;
    if (drv.iTE6805_Check_HDMI_OR_DVI_Mode(port, rx) == 2) {
        platform::LineLog::print("# HDMI/DVI Mode : DVI #\n");
        iTE6805_aud_chg(STATEA_Off, rx);
        if (stable)
            iTE6805_Enable_Video_Output(rx);
        return;
    }
    platform::LineLog::print("# HDMI/DVI Mode : HDMI #\n");
    if (stable) {
        iTE6805_Enable_Video_Output(rx);
        iTE6805_aud_chg(STATEA_RequestAudio, rx);
    }
}

// Flag bits are format 1, colorimetry 2, extended 4, RGB range 8 and YUV range 16. For example, a
// changed RGB range alone gives 0x08. The new values are then copied into applied, so the next
// call reports 0 until something changes again.
void ite6805_sys::iTE6805_Check_ColorChange_Update(int rx)
{
    const iTE6805_DATA &d = data[rx];
    Colour &a = applied[rx];
    uint8_t flag = 0;
    if (a.format != d.AVIInfoFrame_Input_ColorFormat)
        flag |= 1;
    if (a.colorimetry != d.colorimetry)
        flag |= 2;
    if (a.ext != d.extColorimetry)
        flag |= 4;
    if (a.rgbRange != d.rgbRange)
        flag |= 8;
    if (a.yuvRange != d.yuvRange)
        flag |= 16;
    data[rx].Flag_AVI_ColorChange = flag;
    if (!flag)
        return;
    platform::LineLog::print("iTE6805_DATA.Flag_AVI_ColorChange = 0x%02X !\n", flag);
    a.format = uint8_t(d.AVIInfoFrame_Input_ColorFormat);
    a.colorimetry = uint8_t(d.colorimetry);
    a.ext = d.extColorimetry;
    a.rgbRange = uint8_t(d.rgbRange);
    a.yuvRange = uint8_t(d.yuvRange);
}

void ite6805_sys::iTE6805_Port_Select_Body(int port, int rx)
{
    iTE6805_DATA &d = data[rx];
    // The request is consumed even when the port is already current.
    if (!d.portSelectRequest)
        return;
    d.portSelectRequest = 0;
    if (port == d.port)
        return;
    const bool p1 = port == 1;
    drv.chgbank(0, rx);
    drv.set(0x35, 0x01, p1 ? 0x01 : 0x00, rx);
    // HPD is lowered on the port being left, and the 100 ms wait lets the source see it.
    drv.iTE6805_Set_HPD_Ctrl(p1 ? 0 : 1, 0, rx);
    delay1ms(100);
    d.port = uint8_t(port);
    // This undoes, in both port banks, the SCDC bits that portIrq may have forced.
    for (uint8_t bank : {uint8_t(3), uint8_t(7)}) {
        drv.chgbank(bank, rx);
        drv.set(0xE5, 0x1C, 0x00, rx);
    }
    drv.chgbank(0, rx);
    drv.wr(0x25, 0x00, rx);
    drv.wr(0x26, p1 ? 0xFF : 0x00, rx);
    drv.wr(0x27, p1 ? 0xFF : 0x00, rx);
    drv.wr(0x2A, p1 ? 0x3A : 0x01, rx);
    drv.set(0x2D, 0x6F, p1 ? 0x00 : 0x6F, rx);
    drv.wr(0x2E, p1 ? 0x00 : 0xFF, rx);
    drv.wr(0x2F, p1 ? 0x00 : 0xFF, rx);
    drv.wr(0x32, p1 ? 0x01 : 0x3E, rx);
    drv.chgbank(3, rx);
    drv.set(0xA8, 0x08, p1 ? 0x00 : 0x08, rx);
    drv.chgbank(7, rx);
    drv.set(0xA8, 0x08, p1 ? 0x08 : 0x00, rx);
    // Bit 0x10 of 0xC5 is pulsed for 1 ms in the new port's bank: 4 for port 1, 0 for port 0.
    drv.chgbank(p1 ? 4 : 0, rx);
    drv.set(0xC5, 0x10, 0x10, rx);
    delay1ms(1);
    drv.set(0xC5, 0x10, 0x00, rx);
    drv.chgbank(0, rx);
    iTE6805_EQ_chg(STATEEQ_Off, rx);
    // The 5V handler decides whether HPD goes high on the new port.
    iTE6805_INT_5VPWR_Chg(port, rx);
}

void ite6805_sys::iTE6805_Port_Reset_Body(int port, int rx)
{
    iTE6805_DATA &d = data[rx];
    if (!d.portResetRequest)
        return;
    // An invalid port drops the request. A valid port that is not current leaves it pending for a
    // later call.
    if (port != 0 && port != 1) {
        d.portResetRequest = 0;
        platform::LineLog::print(
            "\n\nCustomer PortReset need to setting Current Port to 0/1, can't be other value ! \n");
        return;
    }
    if (port != d.port)
        return;
    d.portResetRequest = 0;
    drv.iTE6805_Set_HPD_Ctrl(port, 0, rx);
    delay1ms(100);
    // The order matters: HPD goes low, video is unplugged and the EQ turned off, then 300 ms pass
    // before the 5V check raises HPD again if power is present.
    iTE6805_vid_chg(STATEV_Unplug, rx);
    iTE6805_EQ_chg(STATEEQ_Off, rx);
    delay1ms(300);
    iTE6805_INT_5VPWR_Chg(port, rx);
}

// Port_Select and Port_Reset only record a request; Port_Select_Body and Port_Reset_Body act on it
// later. Values other than 0 and 1 leave the flags untouched.
void ite6805_sys::iTE6805_Port_Select(int port, int rx)
{
    if (port != 0 && port != 1) {
        platform::LineLog::print("User Setting Current Port Warning !\n");
        return;
    }
    data[rx].requestedPort = uint8_t(port);
    data[rx].portSelectRequest = 1;
}

void ite6805_sys::iTE6805_Port_Reset(int port, int rx)
{
    if (port != 0 && port != 1) {
        platform::LineLog::print("User Setting Current Port Warning !\n");
        return;
    }
    data[rx].portToReset = uint8_t(port);
    data[rx].portResetRequest = 1;
}
