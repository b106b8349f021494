/*
 * Connects the SDI path's transmitter driver, mode and register access to one bus and one delay.
 * It identifies the chip by two ID bytes. IT66121_init then sets the variables, loads the register
 * tables, selects the start-up mode and pulses the SDI receiver's reset line.
 */
#include "input/it66121_sys.h"

#include "drivers/fpga_pad_lines.h"
#include "input/source_delay.h"

void it66121_sys::attach(Drv_I2C0 *bus, int fd, SourceDelay *delay)
{
    io.attach(bus, fd);
    hdmitx_drv.attach(&io, delay);
    delay_ = delay;
}

void it66121_sys::sdi_it66121_init() { hdmitx_sys.InitHDMITX_Variable(hdmitx_drv); }

int it66121_sys::IT66121_Test()
{
    uint8_t id[2] = {0, 0};
    // Bank 0 must be selected before the ID bytes are read; any failed access reports 0.
    if (!hdmitx_drv.Switch_HDMITX_Bank(0) || !io.HDMITX_ReadI2C_ByteN(0x00, id, 2))
        return 0;
    return (id[0] == 0x54 && id[1] == 0x49) ? 1 : 0;
}

void it66121_sys::IT66121_init()
{
    sdi_it66121_init();
    hdmitx_drv.InitHDMITX();
    // 7 selects kVics[7], which is VIC 16.
    CHANGE_INPUT(7);
    GS2971_Reset();
}

void it66121_sys::CHANGE_INPUT(int n)
{
    static const int kVics[18] = {1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 31, 32, 33, 34};
    // The double modulo keeps negative n inside 0-17; for example, -1 gives 17, which is VIC 34.
    const int k = ((n % 18) + 18) % 18;
    hdmitx_sys.HDMITX_ChangeDisplayOption(kVics[k], 0);
}

void it66121_sys::GS2971_Reset()
{
    FpgaPadLines::instance()->write(FpgaPadLines::SDI_RX_RST, 0);
    delay1ms(50);
    FpgaPadLines::instance()->write(FpgaPadLines::SDI_RX_RST, 1);
}

void it66121_sys::delay1ms(int n)
{
    if (n <= 0)
        return;
    SourceDelay sleeper;
    (delay_ ? *delay_ : sleeper).ms(static_cast<uint32_t>(n));
}
