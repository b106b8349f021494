// Initialisation of the V-by-One receivers: the register table, the analog
// offset calibration and the logic resets.
#include "input/ite6805_drv.h"
#include "input/ite6805_sys.h"
#include "platform/line_log.h"

#include <cstdio>
#include <initializer_list>

namespace {

// The register table of a fresh chip: the opening resets, the V-by-One
// output held off, the protected oscillator group, the transmitter and the
// initial EQ values of both ports. Values not set here keep the chip's own.
const iTE6805_INI_REG kInitTable[] = {
    {0x0F, 0xFF, 0x00},
    {0x22, 0xFF, 0x08}, {0x22, 0xFF, 0x17}, {0x23, 0xFF, 0x1F}, {0x2B, 0xFF, 0x1F}, {0x24, 0xFF, 0xF8},
    {0x22, 0xFF, 0x10}, {0x23, 0xFF, 0xA0}, {0x2B, 0xFF, 0xA0}, {0x24, 0xFF, 0x00},
    {0x0F, 0xFF, 0x01},
    {0xC0, 0xFF, 0x42}, {0xC9, 0xFF, 0x99}, {0xCA, 0xFF, 0x99},
    {0x0F, 0xFF, 0x00},
    {0xF8, 0xFF, 0xC3}, {0xF8, 0xFF, 0xA5},
    {0x0F, 0xFF, 0x01},
    {0x5F, 0xFF, 0x04}, {0x58, 0xFF, 0x12}, {0x58, 0xFF, 0x02}, {0x5F, 0xFF, 0x00},
    {0x0F, 0xFF, 0x00},
    {0xF8, 0xFF, 0xFF},
    {0x0F, 0x07, 0x05},
    {0x20, 0x03, 0x01}, {0xC7, 0xFF, 0x49},
    {0x0F, 0x07, 0x03},
    {0x27, 0xFF, 0x9F}, {0x28, 0xFF, 0x9F}, {0x29, 0xFF, 0x9F}, {0xA7, 0x40, 0x40}, {0xA6, 0x08, 0x08},
    {0x0F, 0x07, 0x07},
    {0x27, 0xFF, 0x9F}, {0x28, 0xFF, 0x9F}, {0x29, 0xFF, 0x9F}, {0xA7, 0x40, 0x40}, {0xA6, 0x08, 0x08},
    {0x0F, 0x07, 0x00},
    {0xFF, 0xFF, 0xFF},
};

} // namespace

// Sets the bits given by the mask, waits ms, then clears them.
void ite6805_drv::pulseBit(uint8_t reg, uint8_t bit, uint32_t ms, int rx)
{
    set(reg, bit, bit, rx);
    delay1ms(ms);
    set(reg, bit, 0x00, rx);
}

// ChipID is read first because the layout choice for 0x3E and for the later output code depends on
// it. CAOF and OCLK_Cal run before the owner's handlers, so RCLK[rx] is set by then. Each owner
// call is skipped when no owner is attached.
void ite6805_drv::iTE6805_Init_fsm(int rx)
{
    iTE6805_DATA &d = data_[rx];
    d.ChipID = rd(0x04, rx);
    platform::LineLog::print("iTE6805_DATA.ChipID = %X !!!\n", d.ChipID);
    d.downscale = 1;
    d.vstate = STATEV_Unplug;
    d.astate = STATEA_Off;
    d.eqstate = 0;
    d.trace = 0;
    // trace is reset in both the record and the I/O object's per-receiver copy.
    io_->trace[rx] = 0;
    d.prevLaneCount = 7;
    io_->hdimrx_write_init(kInitTable, rx);
    chgbank(0, rx);
    set(0x3E, 0x20, iTE6805_SecondLayout(d.ChipID) ? 0x00 : 0x20, rx);
    set(0x3D, 0x02, 0x02, rx);
    wr(0x3F, 0x57, rx);
    set(0x41, 0xC0, 0x40, rx);
    iTE6805_Init_CAOF(rx);
    chgbank(0, rx);
    wr(0x28, 0x88, rx);
    // Output starts tristated. This call also stores the colour depth from 0x98 in the timing
    // record.
    iTE6805_Set_Video_Tristate(true, rx);
    iTE6805_OCLK_Cal(rx);
    d.portSelectRequest = 0;
    d.portResetRequest = 0;
    chgbank(0, rx);
    set(0xC5, 0x01, 0x01, rx);
    chgbank(4, rx);
    set(0xC5, 0x01, 0x01, rx);
    chgbank(0, rx);
    iTE6805_Init_TTL_VideoOutputConfigure(rx);
    if (sys_)
        sys_->iTE6805_CEC_INIT(rx);
    d.requestedPort = 0;
    // A pending select request for port 0 is recorded before the owner's port-select body runs.
    d.portSelectRequest = 1;
    d.port = 0;
    if (sys_)
        sys_->iTE6805_Port_Select_Body(0, rx);
    d.hdcp = 0;
    if (sys_)
        sys_->iTE6805_INT_5VPWR_Chg(d.port, rx);
}

// Polls a port's done bit every 10 ms; every fifth miss pulses its start
// bit, and the sixth such retry gives up. True when done.
bool ite6805_drv::caofWait(uint8_t doneReg, uint8_t pulseReg, uint8_t bank, int rx)
{
    int retries = 0;
    // A failed wait costs 30 polls of 10 ms plus seven 10 ms pulses, about 370 ms with a delay
    // object. The result is not checked by Init_CAOF.
    for (int polls = 1;; ++polls) {
        if (rd(doneReg, rx) & 0x10)
            return true;
        delay1ms(10);
        if (polls % 5 != 0)
            continue;
        pulseBit(pulseReg, 0x40, 10, rx);
        if (++retries < 6)
            continue;
        chgbank(bank, rx);
        set(0x3A, 0x80, 0x00, rx);
        chgbank(0, rx);
        pulseBit(pulseReg, 0x40, 10, rx);
        return false;
    }
}

// Prepares banks 3 and 7 together with the port 0 and port 1 controls in bank 0. It then starts
// each calibration with bit 7 of 0x3A and waits on done registers 0x08 and 0x0D in turn. Finally
// it logs 0x5A/0x59 of each bank and clears the preparation bits again.
void ite6805_drv::iTE6805_Init_CAOF(int rx)
{
    for (uint8_t bank : {uint8_t(3), uint8_t(7)}) {
        chgbank(bank, rx);
        set(0x3A, 0x80, 0x00, rx);
        for (uint8_t r : {uint8_t(0xA0), uint8_t(0xA1), uint8_t(0xA2)})
            set(r, 0x80, 0x80, rx);
        set(0xA4, 0x08, 0x08, rx);
        set(0x3B, 0xC0, 0x00, rx);
        set(0xA7, 0x10, 0x10, rx);
        set(0x48, 0x80, 0x80, rx);
        chgbank(0, rx);
        if (bank == 3) {
            set(0x29, 0x01, 0x01, rx);
            set(0x2A, 0x41, 0x41, rx);
            delay1ms(10);
            set(0x2A, 0x40, 0x00, rx);
            set(0x24, 0x04, 0x04, rx);
            for (uint8_t r = 0x25; r <= 0x28; ++r)
                wr(r, 0x00, rx);
            set(0x3C, 0x10, 0x00, rx);
        } else {
            set(0x32, 0x41, 0x41, rx);
            delay1ms(10);
            set(0x32, 0x40, 0x00, rx);
            set(0x2C, 0x04, 0x04, rx);
            set(0x2D, 0x6F, 0x00, rx);
            for (uint8_t r = 0x2E; r <= 0x30; ++r)
                wr(r, 0x00, rx);
            chgbank(4, rx);
            set(0x3C, 0x10, 0x00, rx);
            chgbank(0, rx);
        }
    }
    chgbank(3, rx);
    set(0x3A, 0x80, 0x80, rx);
    chgbank(0, rx);
    caofWait(0x08, 0x2A, 3, rx);
    chgbank(7, rx);
    set(0x3A, 0x80, 0x80, rx);
    chgbank(0, rx);
    caofWait(0x0D, 0x32, 7, rx);
    platform::LineLog::print("CAOF     CAOF    CAOF     CAOF    CAOF     CAOF\n");
    for (uint8_t bank : {uint8_t(3), uint8_t(7)}) {
        chgbank(bank, rx);
        const uint8_t a = rd(0x5A, rx);
        const uint8_t b = rd(0x59, rx);
        platform::LineLog::print("bank %d 0x5A=%02X 0x59=%02X\n", bank, a, b);
    }
    chgbank(0, rx);
    set(0x08, 0x30, 0x30, rx);
    set(0x0D, 0x30, 0x30, rx);
    set(0x29, 0x01, 0x00, rx);
    set(0x24, 0x04, 0x00, rx);
    set(0x3C, 0x10, 0x10, rx);
    set(0x2C, 0x04, 0x00, rx);
    chgbank(4, rx);
    set(0x3C, 0x10, 0x10, rx);
    for (uint8_t bank : {uint8_t(3), uint8_t(7)}) {
        chgbank(bank, rx);
        set(0x3A, 0x80, 0x00, rx);
        for (uint8_t r : {uint8_t(0xA0), uint8_t(0xA1), uint8_t(0xA2)})
            set(r, 0x80, 0x00, rx);
    }
    chgbank(0, rx);
}

// Lowers the port's hot-plug and waits 100 ms before the resets. Port 1 uses 0x0D and 0x2B; any
// other value uses 0x08 and 0x23. Mask 0xFD keeps bit 1 while the value goes from 0xAC to 0xA0.
// The owner's 5 V handler then re-evaluates the port.
void ite6805_drv::iTE6805_Reset_ALL_Logic(int port, int rx)
{
    iTE6805_Set_HPD_Ctrl(port, 0, rx);
    delay1ms(100);
    chgbank(0, rx);
    const bool p1 = port == 1;
    wr(p1 ? 0x0D : 0x08, 0x04, rx);
    wr(0x22, 0x12, rx);
    wr(0x22, 0x10, rx);
    set(p1 ? 0x2B : 0x23, 0xFD, 0xAC, rx);
    set(p1 ? 0x2B : 0x23, 0xFD, 0xA0, rx);
    if (sys_)
        sys_->iTE6805_INT_5VPWR_Chg(port, rx);
    chgbank(0, rx);
}

void ite6805_drv::iTE6805_Set_47_By_TMDS(int rx)
{
    chgbank(0, rx);
    const uint8_t range = rd(0x43, rx);
    const uint8_t count = rd(0x48, rx);
    // The counter is shifted right by 0–3 according to the highest of bits 7–5 in 0x43. For
    // example, count 60 with bit 6 set gives 15, which is below 19 at RCLK 19000, so 0x47 is
    // rewritten with its own value when bit 1 of the port's second status register is clear.
    const int shift = (range & 0x80) ? 3 : (range & 0x40) ? 2 : (range & 0x20) ? 1 : 0;
    const uint32_t v = uint32_t(count >> shift);
    platform::LineLog::print("RCLKVALUE = %d \n", int(RCLK[rx] / 1000));
    if (!(rd(port2Reg(rx), rx) & 0x02) && v < RCLK[rx] / 1000)
        wr(0x47, rd(0x47, rx), rx);
}
