// Entry points of the window layer (priorities, mirror, crops, sources,
// window flags, dot-by-dot, the ordered output apply), of the input intake,
// of the captions and fonts and of the debug dumps.
//
// These layers are built on their own; until they are, the entry points keep
// the engine's bookkeeping consistent and leave the chip alone. Every entry
// point that takes a window number takes the block's window number w and
// reaches the engine's tables through winPlace(w) (the place of w among the
// enabled windows, -1 when w is off).
#include "scaler/c331_manage.h"

#include "scaler/c331_debug.h"

void c331_manage::c331_SetWinPriority(int win, int value)
{
    const int k = winPlace(win);
    if (k < 0)
        return;
    const int layer = (value > 5 || value < 0) ? ((value % 6) + 6) % 6 : value;
    gWininfo[k].layer = static_cast<uint8_t>(layer);
    PM_OVERLAY_PRI[k] = 5 - layer;
}

void c331_manage::c331_SetWinPriority1(int fd) { (void)fd; }

void c331_manage::c331_SetWinAttr(int win, int value)
{
    const int k = winPlace(win);
    if (k < 0)
        return;
    gWininfo[k].rotate = static_cast<uint8_t>(value & 3);
    PM_WIN_HMIRROR[k] = value & 1;
    PM_WIN_VMIRROR[k] = (value >> 1) & 1;
}

int c331_manage::c331_SetInputsourceCrop(int win, int value)
{
    const int k = winPlace(win);
    const int crop = value & 0xFF;
    if (k < 0 || crop >= 40)
        return -1;
    gWininfo[k].crop = static_cast<uint8_t>(crop);
    PM_INPUT_OFFSET_EN[k] = 1;
    return 0;
}

void c331_manage::c331_SetCrop(int win, int on, const uint16_t rect[4])
{
    (void)rect;
    const int k = winPlace(win);
    if (k < 0)
        return;
    PM_INPUT_OFFSET_EN[k] = on ? 1 : 0;
}

void c331_manage::c331_SetInputsource(int win, int input)
{
    const int k = winPlace(win);
    const int port = zuvApi_inputCvtC331(input % 6);
    if (k < 0 || k >= wincnt || port == 255) {
        C331_DBG("    win:%d OOR, wincnt:%d\r\n", win, wincnt);
        return;
    }
    gWininfo[k].input = static_cast<uint8_t>(input % 6);
    PM_INPUT[k] = port;
    g_chg_input[k] = 1;
    C331_DBG("[c331_SetInputsource] win_%d, port_%d\n", win, port);
}

void c331_manage::c331_SetWinOutput(int fd, int win, int flags)
{
    (void)fd;
    const int k = winPlace(win);
    if (k < 0)
        return;
    gWininfo[k].flags = static_cast<uint8_t>(flags & 3);
    PM_WIN_FADE_EN[k] = (flags >> 2) & 1;
}

void c331_manage::c331_SetWinDbdMode(int fd, int win, int value)
{
    (void)fd;
    (void)win;
    (void)value;
}

void c331_manage::set_output(int fd) { (void)fd; }

void c331_manage::set_input_bkg2(int fd, int onoff)
{
    (void)fd;
    (void)onoff;
}

int c331_manage::zuvApi_OchGetWinOffset1(const ST_WIN_INFO &win, int i)
{
    (void)win;
    (void)i;
    return 0;
}

int c331_manage::zuvApi_CropGetOffset(int port, const uint16_t crop[4], int i)
{
    (void)port;
    (void)crop;
    (void)i;
    return 0;
}

void c331_manage::load_hdmi() {}
void c331_manage::check_port_valid(int fd) { (void)fd; }
void c331_manage::check_input_port(int fd) { (void)fd; }

int c331_manage::zuvApi_OsdSet(int type, int value)
{
    (void)type;
    (void)value;
    return 0;
}

void c331_manage::update_osd(int fd) { (void)fd; }
void c331_manage::set_osd(int fd, int on)
{
    (void)fd;
    (void)on;
}
void c331_manage::set_scroll(int fd) { (void)fd; }
void c331_manage::load_char() {}
void c331_manage::read_c331_font(int fd) { (void)fd; }
void c331_manage::update_font(int fd) { (void)fd; }
void c331_manage::loadCaptions() {}
void c331_manage::c331_debugEnv() {}
void c331_manage::zuvDbg_c331_param(int group) { (void)group; }
void c331_manage::zuvDbg_c331_print_regGrp(int group) { (void)group; }
void c331_manage::runDebugSequence(int bit) { C331_DBG("[c331 debug] sequence %d\n", bit); }
void c331_manage::runSyncTest(int bit) { C331_DBG("[c331 debug] sync test %d\n", bit); }
