// Window environment: the splice entry that takes a new LED geometry, and the
// intake of the parameter block's six window records into the engine's
// window tables.
#include "platform/line_log.h"
#include "scaler/c331_manage.h"

#include "core/ram_para_defaults.h"
#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <algorithm>
#include <cstring>

namespace {
// Largest LED width or height taken in: window coordinates are 16-bit signed.
constexpr int kMaxLedSize = 32767;

// Returns 0 when the dot-by-dot flag is clear. Modes 0..9 map through the table, so mode 3 gives
// 22. Mode 10 or above logs a message and gives 1, the same as mode 0.
int dbdCode(uint16_t flags, uint16_t mode)
{
    if (!(flags & RamPara::FLAG_DOT_BY_DOT))
        return 0;
    static const int codes[10] = {1, 20, 21, 22, 23, 30, 40, 41, 50, 51};
    if (mode < 10)
        return codes[mode];
    C331_DBG("\t !!!!!!!!DBD_MODE OOR!!!!!!!");
    return 1;
}

// What a window's source word shows.
struct WinSource {
    // Compared against 5 by the window intake, which rejects a window whose input is above 5.
    int input; // above 5: no input
    // 1 when the source names a crop record; it is copied into PM_INPUT_OFFSET_EN.
    int cropEn;
    uint8_t crop;
};

// Bit 15 names crop record (low byte) and its input byte; otherwise the low
// byte is the input byte. The input is the low 3 bits of that byte.
WinSource sourceOf(const RAM_PARA_BLOCK &b, uint16_t src)
{
    // A plain source word keeps only its low three bits, so 0x0003 gives input 3, and 0x0006 gives
    // 6, which the intake then rejects.
    if (!(src & RamPara::SOURCE_CROP_BIT))
        return WinSource{src & 7, 0, 0};
    const uint8_t crop = static_cast<uint8_t>(src & 0xFF);
    // A crop index past the table names no record: no input.
    const int input = crop < RamPara::CROP_COUNT ? (b.u16(RamPara::cropRecord(crop) + RamPara::CROP_ID) & 7) : 0xFF;
    return WinSource{input, 1, crop};
}

// The live block, or a fresh block's defaults when there is none.
const RAM_PARA_BLOCK &paraBlock()
{
    if (const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config)
        return model->ram_para;
    // Built once, on first use, from a zeroed block with the defaults applied. The static-local
    // initialisation of C++11 makes that first build thread-safe.
    static const RAM_PARA_BLOCK fresh = [] {
        RAM_PARA_BLOCK b{};
        ram_para_apply_defaults(b);
        return b;
    }();
    return fresh;
}
} // namespace

const char *c331_manage::spliceName(uint32_t splice)
{
    static const char names[6][20] = {"SPLICE MODE: NONE", "SPLICE MODE: HV",   "SPLICE MODE: V",
                                      "SPLICE MODE: H",    "SPLICE MODE: CP12", "SPLICE MODE: CP21"};
    // An unknown mode gives an empty name rather than a null pointer, so it can be passed to a %s
    // format.
    return splice < 6 ? names[splice] : "";
}

int c331_manage::zuvApi_IsPatternGen() const { return pattern_num != 0; }

// -1 for an index outside 0..5, and for a window that did not enter the engine's tables.
int c331_manage::winPlace(int w) const { return (w >= 0 && w < 6) ? win_place[w] : -1; }

void c331_manage::zuvApi_PnlInit2(int ledW, int ledH, int out1w, int out1h, int splice)
{
    ++panel_init_count;
    // Sizes come from the block, which a host may write freely: keep them in
    // range so that no area or register value wraps.
    const int inW = ledW, inH = ledH, inO1w = out1w, inO1h = out1h;
    // For example, ledW 40000 becomes 32767, and out1w 5000 on a 1920-wide LED becomes 1920.
    // Clamping out1 to the LED size keeps ledW - out1w and ledH - out1h from going negative.
    ledW = std::clamp(ledW, 0, kMaxLedSize);
    ledH = std::clamp(ledH, 0, kMaxLedSize);
    out1w = std::clamp(out1w, 0, ledW);
    out1h = std::clamp(out1h, 0, ledH);
    if (inW != ledW || inH != ledH || inO1w != out1w || inO1h != out1h)
        platform::LineLog::print(
            "[zuvApi_PnlInit2] sizes out of range (%d x %d, out1 %d x %d), taken as %d x %d, out1 %d x %d\n", inW, inH,
            inO1w, inO1h, ledW, ledH, out1w, out1h);

    std::memset(&pnl, 0, sizeof pnl);
    // A negative mode becomes 0, and larger values wrap, so 7 becomes 1 (SPLICE_HV).
    pnl.splice = static_cast<uint32_t>(splice < 0 ? 0 : splice) % 6;
    pnl.width = static_cast<uint16_t>(ledW);
    pnl.height = static_cast<uint16_t>(ledH);
    switch (pnl.splice) {
    case SPLICE_HV:
    case SPLICE_V:
        pnl.hsize1 = static_cast<uint16_t>(ledW);
        pnl.hsize2 = 0;
        pnl.vsize1 = static_cast<uint16_t>(out1h);
        pnl.vsize2 = static_cast<uint16_t>(ledH - out1h);
        break;
    case SPLICE_H:
        pnl.hsize1 = static_cast<uint16_t>(out1w);
        pnl.hsize2 = static_cast<uint16_t>(ledW - out1w);
        pnl.vsize1 = static_cast<uint16_t>(ledH);
        pnl.vsize2 = 0;
        break;
    case SPLICE_NONE:
    case SPLICE_CP12:
        pnl.hsize1 = pnl.hsize2 = static_cast<uint16_t>(ledW);
        pnl.vsize1 = static_cast<uint16_t>(ledH);
        pnl.vsize2 = 0;
        break;
    // SPLICE_CP21 lands here, keeping the zero sizes left by the memset.
    default:
        break;
    }
    C331_DBG("[zuvApi_PnlInit2] ledW:%d ledH:%d, out1w:%d, out1h:%d, splice:%s\n", ledW, ledH, out1w, out1h,
             spliceName(pnl.splice));
    // The panel record is zeroed and its sizes set before the channel set-up and the window intake
    // run; the intake reads pnl.och, the channel counts and the offsets.
    zuvApi_PnlInitOch3();
    zuvApi_initEnvC331();
    for (int p = 0; p < 7; ++p) {
        // Filling with 0xFF bytes makes every int32 field -1. Ports 0..5 are then marked as having
        // no signal; record 6 keeps nosig -1.
        std::memset(&PI_PORT_INFO[p], 0xFF, sizeof PI_PORT_INFO[p]);
        if (p < 6)
            PI_PORT_INFO[p].nosig = 1;
    }
    zuvApi_MultiWinChAlloc(1);
    zuvApi_MultiWinChInit();
    if (debugOn())
        dump_.zuvDbg_c331_param();
}

void c331_manage::zuvApi_initEnvC331()
{
    if (!ZuvRamPara::p_zuvrampara_config) {
        zuvApi_initEnvC331Default();
        return;
    }
    const RAM_PARA_BLOCK &b = paraBlock();
    int enabled = 0;
    // A window counts as enabled when its on word is nonzero. With debug on, every record is also
    // dumped as 16-bit words.
    for (int w = 0; w < 6; ++w) {
        const size_t rec = RamPara::window(w);
        if (debugOn()) {
            C331_DBG("\t win:%d addr:%4x\t", w, static_cast<unsigned>(rec));
            for (size_t f = 0; f < RamPara::WINDOW_SIZE; f += 2)
                C331_DBG("%04x ", b.u16(rec + f));
        }
        if (b.u16(rec + RamPara::WIN_ON) != 0)
            ++enabled;
    }
    C331_DBG("\t wincnt:%d\r\n", enabled);
    if (enabled == 0) {
        zuvApi_initEnvC331Default();
        return;
    }
    // The canvas is the output channel size times the channel counts. Windows are checked against
    // it after the panel offsets are added.
    const int canvasW = pnl.och.width * pnl.och_HCnt;
    const int canvasH = pnl.och.height * pnl.och_VCnt;
    const bool none = pnl.splice == SPLICE_NONE, cp12 = pnl.splice == SPLICE_CP12;
    const char *tag = none ? "SPLICE_NONE " : (cp12 ? "SPLICE_CP1TO2 " : "");

    // Windows are staged in locals. If any window is rejected, nothing staged reaches gWininfo or
    // win_place, and the default set replaces everything.
    ST_WIN_INFO info[6];
    std::memset(info, 0, sizeof info);
    int place[6] = {-1, -1, -1, -1, -1, -1};
    int k = 0;
    for (int w = 0; w < 6; ++w) {
        const size_t rec = RamPara::window(w);
        const uint16_t on = b.u16(rec + RamPara::WIN_ON);
        if (on == 0)
            continue;
        ST_WIN_INFO &wi = info[k];
        int layer = b.u16(RamPara::priority(w));
        // A layer above 5 wraps, so 8 becomes 2.
        if (layer > 5) {
            C331_DBG(" WIN%d PRIORITY:%x OOR,reset to %d\n", w, layer, layer % 6);
            layer %= 6;
        }
        const int x = b.i16(rec + RamPara::WIN_X) + pnl.xoffs;
        const int y = b.i16(rec + RamPara::WIN_Y) + pnl.yoffs;
        const int ww = b.i16(rec + RamPara::WIN_W);
        const int hh = b.i16(rec + RamPara::WIN_H);
        const WinSource source = sourceOf(b, b.u16(rec + RamPara::WIN_SOURCE));
        const int input = source.input;
        const uint16_t flags = b.u16(rec + RamPara::WIN_FLAGS);
        wi.x = static_cast<int16_t>(x);
        wi.y = static_cast<int16_t>(y);
        wi.w = static_cast<int16_t>(ww);
        wi.h = static_cast<int16_t>(hh);
        wi.on = static_cast<uint8_t>(on & 0xFF);
        wi.rotate = static_cast<uint8_t>(b.u16(rec + RamPara::WIN_MIRROR) & 0xFF);
        wi.flags = static_cast<uint8_t>(flags & 3);
        wi.input = static_cast<uint8_t>(input);
        wi.crop = source.crop;
        wi.layer = static_cast<uint8_t>(layer);
        win_rects[k] = ST_RECT{x, y, ww, hh};
        PM_INPUT_OFFSET_EN[k] = source.cropEn;
        PM_WIN_FADE_EN[k] = (flags >> 2) & 1;
        PM_WIN_DBD_MODE[k] = dbdCode(flags, b.u16(rec + RamPara::WIN_DBD_MODE));
        g_chg_dbd[k] = 1;
        PM_WIN_FADE_IN[k] = b.u16(RamPara::fade(w));
        PM_WIN_FADE_OUT[k] = b.u16(RamPara::fade(w) + 2);
        // Maps the block's window index to its compact slot. With only windows 1 and 4 enabled,
        // place[1] = 0 and place[4] = 1.
        place[w] = k;

        const char *why = nullptr;
        // The checks run in order and only the first failure is named. info[0] is the first
        // enabled window: its on byte is the low byte of a nonzero word, so it can still be 0, as
        // with an on word of 0x0100.
        if (x < 0 || y < 0 || ww < 0 || hh < 0 || x + ww > canvasW)
            why = "x/w";
        else if (y + hh > canvasH)
            why = "y/h";
        else if (input > 5)
            why = "input";
        else if (info[0].on == 0)
            why = "win0 disable";
        else if (wi.rotate > 3)
            why = "rotate";
        if (why) {
            if (input > 5)
                C331_DBG("\t !!!!!!!!PARA INPUT OOR!!!!!!!");
            C331_DBG("\t OOR for %swin:%d x:%d w:%d y:%d h:%d (%s), pnl->w:%d pnl->h:%d\r\n", tag, w, x, ww, y, hh,
                     why, canvasW, canvasH);
            C331_DBG("\t OOR for win RECT\t");
            zuvApi_initEnvC331Default();
            return;
        }
        ++k;
    }
    // All windows passed: take them.
    std::memcpy(gWininfo, info, sizeof gWininfo);
    for (int w = 0; w < 6; ++w)
        win_place[w] = place[w];
    wincnt = k;
    gMwin.wincnt = k;
    gMwin.pwin = win_rects;
    // Unique layers.
    unsigned used = 0;
    // A repeated layer moves to the lowest free one. Layers 2, 2, 0 become 2, 0, 1. With at most
    // six windows and six layers, a free layer always exists.
    for (int i = 0; i < k; ++i) {
        const unsigned bit = 1u << gWininfo[i].layer;
        if (!(used & bit)) {
            used |= bit;
            continue;
        }
        for (int l = 0; l < 6; ++l) {
            if (!(used & (1u << l))) {
                C331_DBG("\t\t win%d layer:%d already assigned, reset it to :%d\n", i, gWininfo[i].layer, l);
                gWininfo[i].layer = static_cast<uint8_t>(l);
                used |= 1u << l;
                break;
            }
        }
    }
    // Mirror attributes, kept at the window's place among the enabled ones.
    for (int i = 0; i < 6; ++i) {
        PM_WIN_HMIRROR[i] = 0;
        PM_WIN_VMIRROR[i] = 0;
    }
    for (int w = 0; w < 6; ++w) {
        const int p = place[w];
        if (p < 0)
            continue;
        gWininfo[p].rotate &= 3;
        // Bit 0 of the rotate byte is the horizontal mirror and bit 1 the vertical, so rotate 2
        // mirrors vertically only.
        PM_WIN_HMIRROR[p] = gWininfo[p].rotate & 1;
        PM_WIN_VMIRROR[p] = (gWininfo[p].rotate >> 1) & 1;
    }
}

void c331_manage::zuvApi_initEnvC331Default()
{
    zuvApi_MultiWinInit();
    std::memset(gWininfo, 0, sizeof gWininfo);
    // gMwin is pointed at default_rects before zuvApi_MultiWinGet is called, and the window count
    // is taken from gMwin after the call.
    gMwin.pwin = default_rects;
    zuvApi_MultiWinGet(&gMwin);
    wincnt = gMwin.wincnt;
    // The default window stands for window 0 of the block: it shows window
    // 0's source and takes the changes of window 0's record.
    for (int w = 0; w < 6; ++w)
        win_place[w] = -1;
    // Only the first default window stands for block window 0. Block windows 1..5 get -1, so
    // winPlace reports them as not in the tables.
    if (wincnt > 0)
        win_place[0] = 0;
    const RAM_PARA_BLOCK &b = paraBlock();
    // Every default window shows window 0's source, crop included, and each takes its own index as
    // its layer.
    const WinSource source = sourceOf(b, b.u16(RamPara::window(0) + RamPara::WIN_SOURCE));
    for (int k = 0; k < wincnt; ++k) {
        ST_RECT &r = default_rects[k];
        // The rectangle is shifted by the panel offsets in place, and the window record is built
        // from the shifted values.
        r.x += pnl.xoffs;
        r.y += pnl.yoffs;
        ST_WIN_INFO &wi = gWininfo[k];
        wi.x = static_cast<int16_t>(r.x);
        wi.y = static_cast<int16_t>(r.y);
        wi.w = static_cast<int16_t>(r.w);
        wi.h = static_cast<int16_t>(r.h);
        wi.rotate = 0;
        wi.on = 1;
        wi.input = static_cast<uint8_t>(source.input);
        wi.crop = source.crop;
        wi.layer = static_cast<uint8_t>(k);
        PM_INPUT_OFFSET_EN[k] = source.cropEn;
        PM_WIN_DBD_MODE[k] = 0;
        PM_WIN_HMIRROR[k] = PM_WIN_VMIRROR[k] = 0;
        g_chg_dbd[k] = 1;
    }
}
