#pragma once
// The SDI path: the SDI receiver's parallel video enters the HDMI
// transmitter on the input board. This object identifies the transmitter,
// loads its tables with the fixed output mode and resets the receiver.
#include "input/it66121_hdmitx_drv.h"
#include "input/it66121_hdmitx_sys.h"
#include "input/sdi_it66121.h"

#include <cstdint>

class Drv_I2C0;
class SourceDelay;

class it66121_sys {
public:
    static constexpr int kMaxFailures = 10;

    void attach(Drv_I2C0 *bus, int fd, SourceDelay *delay);

    uint8_t ident = 0;        // 1 once identified
    uint8_t ident_fail = 0;   // failed identifications

    it66121_hdmitx_sys hdmitx_sys;
    it66121_hdmitx_drv hdmitx_drv;
    sdi_it66121 io;

    void sdi_it66121_init();
    // 1 when bank 0 registers 0x00 and 0x01 read 0x54 and 0x49.
    int IT66121_Test();
    // Variables, tables, the start-up mode (VIC 16) and the receiver reset.
    void IT66121_init();
    // n modulo 18 picks one of the supported VICs (RGB output).
    void CHANGE_INPUT(int n);
    // Receiver reset line 0, 50 ms, line 1 (blocks the caller).
    void GS2971_Reset();
    void delay1ms(int n);

private:
    SourceDelay *delay_ = nullptr;
};
