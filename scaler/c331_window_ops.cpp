// Window operations: priorities, mirror attribute, black/freeze/fade/dot-by-dot
// flags, dot-by-dot mode, crop source and crop rectangle, and the take-up of a
// new window set's channel allocation.
#include "scaler/c331_window_ops.h"

#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <cstring>

namespace {
// Log labels for the ten dot-by-dot values, indexed the same way as the code table in dbdCodeOf,
// so entry i names the value that maps to codes[i].
const char *kDbdNames[10] = {"\t DBD_SINGLE_INPUT", "\t DBD_CMOS_IN12   ", "\t DBD_CMOS_IN12V  ", "\t DBD_CMOS_IN34   ",
                             "\t DBD_CMOS_IN34V  ", "\t DBD_CMOS_IN123  ", "\t DBD_CMOS_IN1234 ", "\t DBD_CMOS_IN1234Q",
                             "\t DBD_VBO_IN12    ", "\t DBD_VBO_IN12V   "};
}

// Only stores references to the four collaborators. The caller keeps them alive for as long as
// this object lives, and nothing is copied.
c331_window_ops::c331_window_ops(c331_regs &regs, c331_window_plan &plan, c331_input_intake &intake,
                                 c331_output_apply &output)
    : regs_(regs), plan_(plan), intake_(intake), output_(output)
{
}

// Maps the block's dot-by-dot value 0-9 through the table below and logs its name. For example,
// value 5 gives 30. Any other value, negative included, is logged as out of range and gives 1, the
// same code as value 0.
int c331_window_ops::dbdCodeOf(int value)
{
    static const int codes[10] = {1, 20, 21, 22, 23, 30, 40, 41, 50, 51};
    if (value >= 0 && value < 10) {
        C331_DBG("%s\n", kDbdNames[value]);
        return codes[value];
    }
    C331_DBG("\t !!!!!!!!DBD_MODE OOR!!!!!!!, set it to DBD_SINGLE_INPUT\n");
    return 1;
}

void c331_window_ops::c331_SetWinPriority(int win, int value)
{
    C331_DBG("[c331_SetWinPriority] win_%d, pri_%d\n", win, value);
    // The place k, not w, indexes every plan table. A window that is switched off in the block has
    // no place, so the call does nothing.
    const int k = plan_.winPlace(win);
    if (k < 0)
        return;
    // A priority above 5 folds modulo 6, as the window intake does.
    const int layer = ((value % 6) + 6) % 6;
    // Only the window record's layer changes here. The layer is programmed later, when
    // zuvApi_MultiWinChInit calls c331_SetWinPriority1.
    plan_.gWininfo[k].layer = static_cast<uint8_t>(layer);
}

void c331_window_ops::c331_SetWinAttr(int win, int value)
{
    C331_DBG("[c331_SetWinAttr] win:%d, data:%x\r\n", win, value);
    const int k = plan_.winPlace(win);
    if (k < 0 || k >= plan_.wincnt)
        return;
    // A negative value is folded through its magnitude before masking. For example, -2 gives 2
    // (vertical mirror), and -5 gives 5 & 3 = 1 (horizontal mirror).
    const int attr = value < 0 ? ((-value) & 3) : (value & 3);
    plan_.gWininfo[k].rotate = static_cast<uint8_t>(attr);
    // Marks the attribute change so that the set_output call just below reprograms the mirror
    // registers of this place.
    plan_.win_attr_chg[k] = 1;
    plan_.PM_WIN_HMIRROR[k] = attr & 1;
    plan_.PM_WIN_VMIRROR[k] = (attr >> 1) & 1;
    output_.set_output(regs_.fd());
}

int c331_window_ops::c331_SetInputsourceCrop(int win, int value)
{
    const int k = plan_.winPlace(win);
    const int crop = value & 0xFF;
    C331_DBG("[%s] win:%d , cropIdx:%04X\n", "c331_SetInputsourceCrop", win, value);
    // The crop index is checked before the window. A bad index therefore returns -1 even for a
    // window that is switched off.
    if (crop >= RamPara::CROP_COUNT) {
        C331_DBG("\t !!!!!!!!!cropIdx OOR,return !!!!!!!!!!!!!");
        return -1;
    }
    if (k < 0 || k >= plan_.wincnt) {
        C331_DBG("[%s] win:%d oor\n", "c331_SetInputsourceCrop", win);
        return -1;
    }
    const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    // The input is the masked input field of the crop record. With no parameter block loaded it
    // falls back to input 0.
    const int input = model ? (model->ram_para.u16(RamPara::cropRecord(crop)) & RamPara::CROP_INPUT_MASK) : 0;
    if (input > 5)
        return -1; // only inputs 0-5 are inputs
    // Only the crop index and input are stored. PM_INPUT and PM_INPUT_OFFSET_EN of the place are
    // left as they were.
    plan_.gWininfo[k].crop = static_cast<uint8_t>(crop);
    plan_.gWininfo[k].input = static_cast<uint8_t>(input);
    C331_DBG("\t win:%d Input:%d\n", win, input);
    return 0;
}

void c331_window_ops::c331_SetCrop(int win, int on, const uint16_t rect[4])
{
    const int k = plan_.winPlace(win);
    if (k < 0) {
        C331_DBG("  not found win:%d\r\n", win);
        return;
    }
    // Port 255 (no port) or any value outside 0-5 leaves W and H at 0. Any rectangle with a
    // nonzero width or height is then cut down to zero size.
    const int p = c331_input_intake::zuvApi_inputCvtC331(plan_.gWininfo[k].input);
    int W = 0, H = 0;
    if (p >= 0 && p < 6) {
        // Ports 4 and 5 report half their width while their state is below 4, so the width is
        // doubled. For example, HW 960 counts as 1920.
        W = intake_.PI_ACT[p].HW * ((p >= 4 && intake_.PI_STATE[p] < 4) ? 2 : 1);
        H = intake_.PI_ACT[p].VW;
    }
    // The rectangle is copied because the caller's array is const and only the clamped copy is
    // used. A rectangle that overruns a side is replaced by the full span on that side. For
    // example, W 1920 with x 1000 and w 1000 gives 2000 > 1920, so x becomes 0 and w becomes 1920.
    uint16_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
    if (r[0] + r[2] > W) {
        C331_DBG("    x:%d + w:%d OOR, reset it to C331input\r\n", r[0], r[2]);
        r[2] = static_cast<uint16_t>(W);
        r[0] = 0;
    }
    if (r[1] + r[3] > H) {
        C331_DBG("    y:%d + h:%d OOR, reset it to C331input\r\n", r[1], r[3]);
        r[1] = 0;
        r[3] = static_cast<uint16_t>(H);
    }
    if (on) {
        plan_.PM_INPUT_OFFSET_EN[k] = 1;
        for (int i = 0; i < 4; ++i)
            plan_.PM_INPUT_OFFSET[k][i] = intake_.zuvApi_CropGetOffset(p, r, i);
        C331_DBG("\t PM_OFFSET(%d,%d,%d,%d)\r\n", plan_.PM_INPUT_OFFSET[k][0], plan_.PM_INPUT_OFFSET[k][1],
                 plan_.PM_INPUT_OFFSET[k][2], plan_.PM_INPUT_OFFSET[k][3]);
    } else {
        plan_.PM_INPUT_OFFSET_EN[k] = 0;
        for (int i = 0; i < 4; ++i)
            plan_.PM_INPUT_OFFSET[k][i] = 0;
    }
    C331_DBG("[c331_SetCrop] win:%d, enable:%d, rect(%d,%d,%d,%d)\r\n", win, on, r[0], r[1], r[2], r[3]);
    output_.set_output(regs_.fd());
}

void c331_window_ops::c331_SetInputsource(int win, int input)
{
    const int k = plan_.winPlace(win);
    // The input is folded into 0-5 even when it is negative. For example, -1 gives 5 and 7 gives
    // 1. The window place is then checked before the port.
    const int in = ((input % 6) + 6) % 6;
    const int port = c331_input_intake::zuvApi_inputCvtC331(in);
    if (k < 0 || k >= plan_.wincnt) {
        C331_DBG("    win:%d OOR, wincnt:%d\r\n", win, plan_.wincnt);
        return;
    }
    if (port == 255) {
        C331_DBG("    input:%d OOR\r\n", input);
        return;
    }
    plan_.gWininfo[k].input = static_cast<uint8_t>(in);
    plan_.PM_INPUT[k] = port;
    plan_.g_chg_input[k] = 1;
    C331_DBG("[c331_SetInputsource] win_%d, port_%d\n", win, port);
    // The intake checks the new port first, and only then does set_output program the output with
    // it.
    intake_.check_input_port(regs_.fd());
    output_.set_output(regs_.fd());
}

void c331_window_ops::c331_SetWinOutput(int fd, int win, int flags)
{
    C331_DBG("[c331_SetWinOutput] win:%d, data:%x\r\n", win, flags);
    const int k = plan_.winPlace(win);
    if (k < 0 || k >= plan_.wincnt) {
        C331_DBG("[c331_SetWinOutput], win OOR");
        return;
    }
    ST_WIN_INFO &wi = plan_.gWininfo[k];
    C331_DBG("\t pwinfo[win_%d].output:%02x -- data:%02x\n", win, wi.flags, flags);
    // Bit 0 is the black flag. Only that bit of the stored flags is replaced, so the freeze test
    // below still compares the old bit 1.
    if ((wi.flags ^ flags) & 1) {
        wi.flags = static_cast<uint8_t>((wi.flags & ~1) | (flags & 1));
        C331_DBG("\t change win_%d output:%s\n", win, (flags & 1) ? "Black" : "Normal");
        output_.set_input_bkg2(fd, k, 0);
    }
    if ((wi.flags ^ flags) & 2) {
        const int port = plan_.PM_INPUT[k];
        // A port outside 0-5 counts as having no signal. Freeze is then refused, and the stored
        // freeze bit is cleared rather than set.
        const bool nosig = port < 0 || port > 5 || intake_.PI_PORT_INFO[port].nosig == 1;
        if ((flags & 2) && nosig) {
            wi.flags = static_cast<uint8_t>(wi.flags & ~2);
            C331_DBG("\t change win_%d no signal, disable freeze\n", win);
        } else {
            wi.flags = static_cast<uint8_t>((wi.flags & ~2) | (flags & 2));
            output_.win_freeze_sel(fd, k, flags);
            C331_DBG("\t change win_%d freeze:%s\n", win, (flags & 2) ? "Freeze" : "Normal");
            // The other bits of the same change are applied as well: the
            // dispatcher calls only once per difference.
        }
    }
    const int fade = (flags >> 2) & 1;
    // The dot-by-dot value is read from the block record of the window number w, not from the
    // place k. With the dot-by-dot flag off the code is 0 (disabled).
    const int dbd = (flags & RamPara::FLAG_DOT_BY_DOT) ? dbdCodeOf(dbdValueOf(win)) : 0;
    // Neither the fade switch nor the dot-by-dot code changes, so nothing further is written or
    // programmed.
    if (fade == plan_.PM_WIN_FADE_EN[k] && dbd == plan_.PM_WIN_DBD_MODE[k])
        return; // nothing of the picture changes
    plan_.PM_WIN_FADE_EN[k] = fade;
    C331_DBG("\t change win_%d SWITCH SRC EFFECT: %s\n", win, fade ? "FadeInOut" : "QuickSwap");
    if (dbd == 0)
        C331_DBG("\t change win_%d DBD_MODE: DBD_DISABLE\n", win);
    if (dbd == plan_.PM_WIN_DBD_MODE[k])
        return; // the fade switch alone needs no reprogramming
    // A new dot-by-dot code is marked as changed, and set_output then reprograms the window.
    plan_.PM_WIN_DBD_MODE[k] = dbd;
    plan_.g_chg_dbd[k] = 1;
    output_.set_output(regs_.fd());
}

int c331_window_ops::dbdValueOf(int win) const
{
    const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    // Only block windows 0-5 have a record. With no block loaded the value is 0, which maps to
    // code 1 if dot-by-dot is on.
    if (!model || win < 0 || win > 5)
        return 0;
    return model->ram_para.u16(RamPara::window(win) + RamPara::WIN_DBD_MODE);
}

void c331_window_ops::c331_SetWinDbdMode(int fd, int win, int value)
{
    (void)fd;
    const int k = plan_.winPlace(win);
    if (k < 0 || k >= plan_.wincnt)
        return;
    const int code = dbdCodeOf(value);
    const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    // The dot-by-dot flag is read from the block's window record, not from the stored window
    // flags.
    const bool on =
        model && (model->ram_para.u16(RamPara::window(win) + RamPara::WIN_FLAGS) & RamPara::FLAG_DOT_BY_DOT);
    if (!on)
        return; // the code is taken when dot-by-dot is switched on
    // The new code overwrites the place's code and is marked as changed, so set_output reprograms
    // that window.
    plan_.PM_WIN_DBD_MODE[k] = code;
    plan_.g_chg_dbd[k] = 1;
    output_.set_output(regs_.fd());
}

void c331_window_ops::zuvApi_MultiWinChInit()
{
    // Overlay numbers are worked out from the pieces' channels before the layers are programmed.
    // Both steps rely on zuvApi_MultiWinChAlloc having filled ochLst.
    plan_.zuvApi_MultiWinChOverlay();
    output_.c331_SetWinPriority1(regs_.fd());
    intake_.resetHdmiInfo();
    // All six slots are cleared first. PM_INPUT 6 is the no-port value, so slots beyond wincnt
    // stay without a source and without change flags.
    for (int w = 0; w < 6; ++w) {
        plan_.PM_INPUT[w] = 6;
        plan_.PM_WIN_SHAPE[w][0] = plan_.PM_WIN_SHAPE[w][1] = 0;
        for (int i = 0; i < 4; ++i)
            plan_.PM_WIN_OFFSET[w][i] = 0;
        plan_.win_enable[w] = plan_.g_chg_input[w] = plan_.g_chg_dbd[w] = 0;
    }
    const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    // Here w is the place of the window among the enabled ones. gWininfo and the PM tables are
    // indexed the same way.
    for (int w = 0; w < plan_.wincnt && w < 6; ++w) {
        const ST_WIN_INFO &wi = plan_.gWininfo[w];
        plan_.win_enable[w] = plan_.g_chg_input[w] = plan_.g_chg_dbd[w] = 1;
        plan_.PM_WIN_SHAPE[w][0] = wi.totalh;
        plan_.PM_WIN_SHAPE[w][1] = wi.totalv;
        const int port = c331_input_intake::zuvApi_inputCvtC331(wi.input);
        // A window whose input has no port gets 6, the same no-port value as an empty slot.
        plan_.PM_INPUT[w] = port == 255 ? 6 : port;
        for (int i = 0; i < 4; ++i)
            plan_.PM_WIN_OFFSET[w][i] = plan_.zuvApi_OchGetWinOffset1(wi, i);
        // The crop offsets are recomputed from the crop record named by the window. A window
        // without an enabled crop, or with an index past the table, has zero offsets.
        if (plan_.PM_INPUT_OFFSET_EN[w] && model && wi.crop < RamPara::CROP_COUNT) {
            const size_t rec = RamPara::cropRecord(wi.crop);
            const uint16_t crop[4] = {
                model->ram_para.u16(rec + RamPara::CROP_X), model->ram_para.u16(rec + RamPara::CROP_Y),
                model->ram_para.u16(rec + RamPara::CROP_W), model->ram_para.u16(rec + RamPara::CROP_H)};
            for (int i = 0; i < 4; ++i)
                plan_.PM_INPUT_OFFSET[w][i] = intake_.zuvApi_CropGetOffset(plan_.PM_INPUT[w], crop, i);
        } else {
            for (int i = 0; i < 4; ++i)
                plan_.PM_INPUT_OFFSET[w][i] = 0;
        }
    }
    // 6 in PM_WIN_NUM and 8 in PM_AREA_NUM mark a channel that no window owns.
    for (int c = 0; c < 8; ++c) {
        plan_.PM_WIN_NUM[c] = 6;
        plan_.PM_AREA_NUM[c] = 8;
    }
    for (int w = 0; w < plan_.wincnt && w < 6; ++w) {
        const ST_WIN_INFO &wi = plan_.gWininfo[w];
        for (int k = 0; k < wi.totalh * wi.totalv; ++k) {
            // Pieces past the eighth have no list entry and are treated as channel 0xFF. That sets
            // och_alloc_error and stops that window's channels.
            const int c = k < 8 ? wi.ochLst[k] : 0xFF;
            if (c > 7) {
                C331_DBG("!!!!och:%d OOR", c);
                plan_.och_alloc_error = 1;
                break;
            }
            // Channel c shows piece k of place w. If two windows name the same channel, the later
            // window wins.
            plan_.PM_WIN_NUM[c] = w;
            plan_.PM_AREA_NUM[c] = k;
        }
    }
    // Writes bit 0 of each channel's register, 0x100 apart: 1 when a window owns the channel and 0
    // otherwise.
    for (int c = 0; c < 8; ++c)
        wrMask(0x000801 + 0x100 * c, plan_.PM_WIN_NUM[c] != 6 ? 1 : 0, 1);
}
