// Panel set-up: the system parameters, the chip's register initialisation,
// how the LED canvas is cut into output channels, the timing of one output
// channel, the picture offset, the transmitter layout, the per-channel output
// registers and the publication of the output geometry into the parameter
// block.
#include "scaler/c331_panel_setup.h"
#include "platform/line_log.h"

#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Codes kept in pnl.arrang. zuvApi_PnlInitOch3 maps them to a channel grid, and
// zuvApi_c331InitRegPanel maps them to transmitter layout 0 or 1.
enum Arrang { ARRANG2K4_2x1 = 5, ARRANG2K4_4x1_8K = 6, ARRANG2K4_2x2_8K = 7, ARRANG2K4_1x2 = 8 };

// Timing candidates: htt from 660 to 8280 in steps of 4, vtt the whole number
// at or above 9,900,000 / htt (one 60 Hz frame at 594 MHz).
constexpr int kTableFirst = 660;
constexpr int kTableLast = 8280;
constexpr int kTableStep = 4;
// (8280 - 660) / 4 + 1 = 1906 rows. vtt shrinks as htt grows: htt 660 gives 15000 and htt 8280
// gives 1196.
constexpr int kTableRows = (kTableLast - kTableFirst) / kTableStep + 1;
constexpr long kFramePixels = 9900000;
// Largest LED width or height taken in: window coordinates are 16-bit signed.
constexpr int kMaxLedSize = 32767;

// ceilDiv(2160, 2) = 1080 and ceilDiv(2161, 2) = 1081. A b of 0 or less returns 0.
int ceilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

const char *spliceTag(uint32_t splice)
{
    static const char *const tags[6] = {"NONE", "HV", "V", "H", "CP12", "CP21"};
    // Splice codes of 6 or more print "?".
    return splice < 6 ? tags[splice] : "?";
}

bool isVertical(uint32_t s) { return s == SPLICE_HV || s == SPLICE_V; }

// Blocks the calling thread; it paces the PLL and transmitter writes in write_initial_setting.
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

// Register access and the OSD are held by reference, so both must outlive the set-up.
c331_panel_setup::c331_panel_setup(c331_regs &regs, c331_osd &osd) : regs_(regs), osd_(osd) {}

// --- chip initialisation and system parameters ------------------------------------

void c331_panel_setup::load_system_param()
{
    // Start values: a 1920 x 2160 active area in a 2200 x 2250 frame, a 27 MHz crystal and
    // reference, and an 800 MHz system clock. define_param derives the active window from them.
    PS_ACTHW = 1920;
    PS_ACTVW = 2160;
    PS_HTOTAL = 2200;
    PS_VTOTAL = 2250;
    PS_HSW = 88;
    PS_HBP = 88;
    PS_VSW = 10;
    PS_VBP = 72;
    PS_VBOTX_MODE = 0;
    PS_VBOTX_LAYOUT = 0;
    PS_XTAL_CLK = 27000000;
    PS_REF_CLK = 27000000;
    PS_SYS_CLK = 800000000;
    PS_AUX_CLK = 32000000;
    // All five PS_OPLL values go to consecutive registers in write_initial_setting. [3] and [4]
    // also feed vbotxRateClass.
    const int32_t opll[5] = {0, 137, 0, 1, 22};
    const int32_t spll[4] = {137, 0, 2, 24};
    std::memcpy(PS_OPLL, opll, sizeof opll);
    std::memcpy(PS_SPLL, spll, sizeof spll);
    PS_SFL_ADDR = 0x70000000;
    PS_MEM_OSD = 0x725C0000;
    PS_MEM_OSD1 = 0x74B80000;
    PS_FONT_ADDR = 0x7F000000;
    // Frame buffers per scaler channel. The channel step is 0x2000 as the
    // memory map gives it, far below the buffer spacing; kept as it stands.
    const uint32_t buf[5] = {0x00000000, 0x08800000, 0x11000000, 0x19800000, 0x22000000};
    // Example: channel 3, buffer 1 is 0x6000 + 0x08800000 = 0x08806000.
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 5; ++i)
            PS_MEM_SC[c][i] = 0x2000u * c + buf[i];
    // Five group buffers, 0x0B280000 apart, starting at 0x2A800000.
    for (int i = 0; i < 5; ++i)
        PS_MEM_GRP[i] = 0x2A800000u + 0x0B280000u * i;
    // Four slots, 0x01EB8800 apart. write_initial_setting writes each slot's depth and addr into
    // input channels 0 to 3.
    for (int s = 0; s < 4; ++s) {
        const uint32_t S = 0x65000000u + 0x01EB8800u * s;
        PS_DEINT[s] = DeintSet{{S, S + 0x339000u}, {S + 0x717000u, S}, 207, S + 0xCEA000u, 35};
    }
    for (int i = 0; i < 6; ++i) {
        PS_DEINT_FLAG[i] = 1;
        PS_DEINT_WORD[i] = 0;
    }
    PS_MEM_EXTRA[0] = 0x1DC0000;
    PS_MEM_EXTRA[1] = 14;
}

// Mode 0 is 4x1 for layout 0 and 2x2 otherwise. Mode 2 is 2x1 or 1x2. Any other mode is 8x1 or
// 4x2. The panel size is the shape times the active size, e.g. mode 0, layout 0 at 1920 x 2160
// gives 7680 x 2160.
c331_panel_setup::PanelShape c331_panel_setup::panelShapeOf(int vbotxMode, int vbotxLayout, int acthw, int actvw)
{
    const bool layout0 = vbotxLayout == 0;
    int hs, vs;
    if (vbotxMode == 0) {
        hs = layout0 ? 4 : 2;
        vs = layout0 ? 1 : 2;
    } else if (vbotxMode == 2) {
        hs = layout0 ? 2 : 1;
        vs = layout0 ? 1 : 2;
    } else {
        hs = layout0 ? 8 : 4;
        vs = layout0 ? 1 : 2;
    }
    return PanelShape{hs * acthw, vs * actvw, hs, vs};
}

// Needs the PS_ values from load_system_param first. With the defaults, the active window runs
// from 176 to 2096 across and from 82 to 2242 down, and the measurement clock is 800 MHz / 4 = 200
// MHz.
void c331_panel_setup::define_param()
{
    PS_ACTHST = PS_OAOIHST = PS_HSW + PS_HBP;
    PS_OAOIHED = PS_OAOIHST + PS_ACTHW;
    PS_ACTVST = PS_OAOIVST = PS_VSW + PS_VBP;
    PS_OAOIVED = PS_OAOIVST + PS_ACTVW;
    const PanelShape shape = panelShapeOf(PS_VBOTX_MODE, PS_VBOTX_LAYOUT, PS_ACTHW, PS_ACTVW);
    PS_PANEL_HSHAPE = shape.hshape;
    PS_PANEL_VSHAPE = shape.vshape;
    PS_PANEL_HW = shape.hw;
    PS_PANEL_VW = shape.vw;
    PS_MEAS_CLK = PS_SYS_CLK / 4;
    syncOsdPanel();
}

// Reference clock times PS_OPLL[4], divided by PS_OPLL[3] times 4 MHz (2 MHz in mode 1), then
// bucketed at below 21, below 41 and the rest. The defaults give 27,000,000 x 22 / 4,000,000 =
// 148, so 76. A divider of 0 or less counts as 1.
int c331_panel_setup::vbotxRateClass() const
{
    const long long divider = PS_OPLL[3] > 0 ? PS_OPLL[3] : 1;
    const long long unit = PS_VBOTX_MODE == 1 ? 2000000LL : 4000000LL;
    const long long r = static_cast<long long>(PS_REF_CLK) * PS_OPLL[4] / (divider * unit);
    if (r < 21)
        return 68;
    if (r < 41)
        return 72;
    return 76;
}

// Programs the PLL, clocks, output sync, channel modes, per-channel timing and colour, frame
// memory and input channels from the PS_ values. With init set, it first sets the system PLL and
// finishes with the transmitter clock and the link set-up.
void c331_panel_setup::write_initial_setting(int fd, int init)
{
    (void)fd; // every access goes through the descriptor the set-up opened
    // Stays 0 unless init is set. Only the init-only step 9 writes it.
    int rateClass = 0;
    // 1. System PLL.
    if (init) {
        wr(0xFF0001, 8);
        wr(0xFF0101, 0);
        wr(0xFF0201, 200);
        wr(0xFF0301, 0);
        wr(0xFF0401, 97);
        wr(0xFF0503, 1);
        Sleep(20);
        // vbotxRateClass reads only PS_ values, not the chip, so its result does not hang on the
        // 20 ms wait.
        rateClass = vbotxRateClass();
    }
    // 2. Clocks and resets.
    for (int a = 0x08; a <= 0x0F; ++a)
        wr(0x000001 | a << 8, 17);
    for (int i = 0; i < 8; ++i)
        wr(0x000001 | (0x10 + i) << 8, 2 * i);
    wr(0x001802, 0);
    for (int a = 0x1A; a <= 0x1D; ++a)
        wr(0x000001 | a << 8, 4);
    wr(0x001E02, 1028);
    wr(0x002002, 1028);
    wr(0x003801, 0);
    wr(0x003902, 514);
    for (int a = 0x22; a <= 0x27; ++a)
        wr(0x000001 | a << 8, 0);
    wr(0x004601, 0);
    for (int i = 0; i < 5; ++i)
        wr(0x000001 | (0x47 + i) << 8, PS_OPLL[i]);
    for (int a = 0x4C; a <= 0x50; ++a)
        wr(0x000001 | a << 8, 0);
    for (int i = 0; i < 4; ++i)
        wr(0x000001 | (0x51 + i) << 8, PS_SPLL[i]);
    wr(0x005502, 0);
    for (int a = 0x59; a <= 0x60; ++a)
        wr(0x000001 | a << 8, 17);
    for (int a = 0x61; a <= 0x68; ++a)
        wr(0x000001 | a << 8, 24);
    for (int a = 0x69; a <= 0x78; ++a)
        wr(0x000001 | a << 8, 0);
    wr(0x007901, 46);
    // Each of the 8 passes writes 128 + 4i and then 129 + 4i to the same register, so the last
    // value written is 157.
    for (int i = 0; i < 8; ++i) {
        wr(0x007A01, 128 + 4 * i);
        wr(0x007A01, 129 + 4 * i);
    }
    // 3. Output sync and transmitter layout.
    wr(0x034201, 9);
    // Same HSW / 2 - 1 and VSW - 1 encoding as zuvApi_c331InitRegPanel. The defaults give 43 and
    // 9.
    wr(0x034401, PS_HSW / 2 - 1);
    wr(0x034501, PS_VSW - 1);
    wr(0x034301, 9);
    wr(0x034C01, PS_HSW / 2 - 1);
    wr(0x034D01, PS_VSW - 1);
    wr(0x057E02, 64);
    // The three layouts share their registers; modes 1 and 2 (not used by this
    // system's panels) take the straight lane order.
    wr(0x032C02, 5);
    wr(0x033602, 5);
    wr(0x032F02, 1920);
    wr(0x033902, 1920);
    wr(0x034602, 1);
    wr(0x034E02, 1);
    const uint32_t laneMap = (PS_VBOTX_MODE == 1 || PS_VBOTX_MODE == 2) ? 0x76543210u : 0x73625140u;
    wr(0x035504, laneMap);
    wr(0x035E04, laneMap);
    wr(0x036204, laneMap);
    // 4. Memory window, sync polarity, channel modes, freeze select.
    wr(0x042B02, (PS_SFL_ADDR >> 16) | 0x8000);
    wr(0x063804, 0x07070707);
    wr(0x063C04, 0x33333333);
    const uint32_t och08[8] = {513, 4625, 4625, 4625, 17, 17, 17, 17};
    // Per-channel registers take 0x10 * c as bank_add, so one code reaches all 8 channels.
    for (int c = 0; c < 8; ++c)
        wr(0x080802, och08[c], 0x10 * c);
    for (int c = 0; c < 8; ++c) {
        // Channels 0 to 3 take different values from 4 to 7, and only they get the 0x0E1701 write.
        wr(0x0E0801, c < 4 ? 10 : 1, 0x10 * c);
        wr(0x0E0904, 8 + c, 0x10 * c);
        wr(0x0E0D02, 85, 0x10 * c);
        if (c < 4)
            wr(0x0E1701, 128, 0x10 * c);
    }
    const uint32_t freezeSel[8] = {1, 1, 1, 1, 1, 12, 1, 14};
    for (int c = 0; c < 8; ++c)
        wr(0x100901, freezeSel[c], 0x10 * c);
    for (int c = 0; c < 8; ++c) {
        wr(0x166501, 1, 0x10 * c);
        wr(0x166603, 0x043210, 0x10 * c);
        wr(0x166B01, 0, 0x10 * c);
        wr(0x166C02, 0x2103, 0x10 * c);
    }
    // 5. Output timing and colour conversion per output channel.
    const uint32_t yuv2rgb[9] = {12901, 8192, 0, 61701, 8192, 64002, 0, 8192, 15201};
    const uint32_t matrix2[9] = {16384, 50653, 64035, 6966, 23436, 2366, 61781, 52907, 16384};
    for (int c = 0; c < 8; ++c) {
        const int o = 0x10 * c;
        // The timing goes in with an active width of 0; zuvApi_c331InitRegPanel later rewrites it
        // with PS_ACTHW. Each table's nine coefficients sit 0x200 apart, e.g. i = 8 lands at
        // 0x0C4902 + 0x1000.
        writeOutputChannelTiming(c, 0);
        wr(0x0B5E01, 1, o);
        for (int i = 0; i < 9; ++i)
            wr(0x0C4902 + 0x200 * i, yuv2rgb[i], o);
        wr(0x102801, 136, o);
        for (int i = 0; i < 9; ++i)
            wr(0x103502 + 0x200 * i, matrix2[i], o);
    }
    // 6. Frame memory.
    for (int c = 0; c < 8; ++c) {
        // Channels 5 and 7 read the buffers of channels 4 and 6 with 7680 added, e.g. channel 5's
        // first buffer is 0x8000 + 7680 = 0x9E00. Only buffers 0 to 3 of the five are written,
        // 0x400 apart.
        const int src = (c == 5 || c == 7) ? c - 1 : c;
        const uint32_t add = (c == 5 || c == 7) ? 7680 : 0;
        for (int i = 0; i < 4; ++i)
            wr(0x161C04 + 0x400 * i, PS_MEM_SC[src][i] + add, 0x10 * c);
        wr(0x163001, 64, 0x10 * c);
        wr(0x163101, 64, 0x10 * c);
    }
    // 7. Input channels.
    for (int i = 0; i < 4; ++i) {
        const int o = 0x10 * i;
        wr(0x140D02, 16, o);
        wr(0x141601, 1, o);
        wr(0x141701, 1, o);
        wr(0x141801, 2, o);
        wr(0x141901, 8, o);
        wr(0x142201, 0, o);
        wr(0x142301, 17, o);
        wr(0x175801, PS_DEINT[i].depth, o);
        wr(0x175B04, PS_DEINT[i].addr, o);
    }
    // Without init the function stops here, so steps 8 and 9 and the rate class run only when init
    // is set.
    if (!init)
        return;
    // 8. Output transmitter clock.
    wr(0x012601, 0);
    Sleep(1);
    wr(0x010801, 48);
    wr(0x010904, 0x22222222);
    wr(0x010D04, 0x66663445);
    wr(0x011104, 0x22222222);
    // Steps of 3 with a + 2 kept within range: fourteen writes from 0x15, the last at 0x3C. The
    // second loop makes fifteen from 0x40, the last at 0x6A.
    for (int a = 0x15; a + 2 <= 0x3F; a += 3)
        wr(0x010003 | a << 8, 0x924924);
    for (int a = 0x40; a + 2 <= 0x6D; a += 3)
        wr(0x010003 | a << 8, 0x6DB6DB);
    wr(0x017004, 0x33333333);
    // 0xFF0201 goes to 136 and back to the 200 of step 1, with 1 ms between writes. 0xFF0401 then
    // gets 97 again, followed by a 20 ms wait.
    wr(0xFF0201, 136);
    Sleep(1);
    wr(0xFF0201, 200);
    Sleep(1);
    wr(0xFF0401, 97);
    Sleep(20);
    // 9. V-by-One receivers and transmitters.
    wr(0x027F01, 14);
    wr(0x027F01, 15);
    wr(0x024001, 5);
    wr(0x024F01, 128);
    wr(0x024C01, 163);
    wr(0x027F01, 13);
    wr(0x027F01, 15);
    wr(0x025C01, 5);
    wr(0x026B01, 128);
    wr(0x026801, 163);
    wr(0x027F01, 11);
    wr(0x027F01, 15);
    // 5 in mode 1, otherwise 9.
    const uint32_t txMode = PS_VBOTX_MODE == 1 ? 5 : 9;
    const uint8_t tx[2][5] = {{0x1C, 0x0A, 0x10, 0x13, 0x18}, {0x34, 0x7A, 0x28, 0x2B, 0x30}};
    const uint8_t txCtl[2] = {0x08, 0x78};
    // Both transmitters run the same sequence on their own register table. The first register is 0
    // before the set-up and 1 after it, rateClass goes to the fifth, and the second is rewritten
    // from 17 to 0x8011 after the mode write.
    for (int t = 0; t < 2; ++t) {
        wr(0x020001 | tx[t][0] << 8, 0);
        wr(0x020002 | tx[t][1] << 8, 17);
        wr(0x020001 | tx[t][2] << 8, 255);
        wr(0x020001 | tx[t][3] << 8, 17);
        wr(0x020001 | tx[t][4] << 8, rateClass);
        wr(0x020001 | tx[t][0] << 8, 1);
        wr(0x020001 | txCtl[t] << 8, txMode);
        wr(0x020002 | tx[t][1] << 8, 0x8011);
        wr(0x027F01, 7);
        wr(0x027F01, 15);
    }
}

// Writes one channel's totals less 2 (2200 writes 2198), two copies of the output window, and the
// active area with the height plus 1, all at bank offset 0x10 * c. The caller picks the active
// width.
void c331_panel_setup::writeOutputChannelTiming(int c, uint32_t activeWidth)
{
    const int b = 0x10 * c;
    wr(0x080A02, PS_HTOTAL - 2, b);
    wr(0x080C02, PS_VTOTAL - 2, b);
    wr(0x081D02, 64, b);
    for (int rep = 0; rep < 2; ++rep) {
        const uint32_t base = 0x082802 + rep * 0x0800;
        wr(base, PS_OAOIHST, b);
        wr(base + 0x0200, PS_OAOIHED, b);
        wr(base + 0x0400, PS_OAOIVST, b);
        wr(base + 0x0600, PS_OAOIVED, b);
    }
    wr(0x084002, PS_ACTHST, b);
    wr(0x084202, activeWidth, b);
    wr(0x084402, PS_ACTVST, b);
    wr(0x084602, PS_ACTVW + 1, b);
}

// --- output panel --------------------------------------------------------------------

const char *c331_panel_setup::spliceName(uint32_t splice)
{
    // Each name fits its 20-byte row with its terminator. Out-of-range codes give an empty string.
    static const char names[6][20] = {"SPLICE MODE: NONE", "SPLICE MODE: HV",   "SPLICE MODE: V",
                                      "SPLICE MODE: H",    "SPLICE MODE: CP12", "SPLICE MODE: CP21"};
    return splice < 6 ? names[splice] : "";
}

int c331_panel_setup::timingTableSize() { return kTableRows; }

void c331_panel_setup::timingTableRow(int i, int *htt, int *vtt)
{
    const int h = kTableFirst + kTableStep * std::clamp(i, 0, kTableRows - 1);
    *htt = h;
    *vtt = static_cast<int>((kFramePixels + h - 1) / h);
}

// Sets up a new LED size and splice mode: clamps the sizes, splits them into two parts by mode,
// then runs the channel set-up, which publishes the geometry and writes the registers.
void c331_panel_setup::initPanel(int ledW, int ledH, int out1w, int out1h, int splice)
{
    // Sizes come from the block, which a host may write freely: keep them in
    // range so that no area or register value wraps.
    const int inW = ledW, inH = ledH, inO1w = out1w, inO1h = out1h;
    ledW = std::clamp(ledW, 0, kMaxLedSize);
    ledH = std::clamp(ledH, 0, kMaxLedSize);
    // The first output is clamped after the LED size, so it never exceeds the clamped canvas, e.g.
    // ledW 40000 becomes 32767, and out1w 35000 then becomes 32767 too.
    out1w = std::clamp(out1w, 0, ledW);
    out1h = std::clamp(out1h, 0, ledH);
    if (inW != ledW || inH != ledH || inO1w != out1w || inO1h != out1h)
        platform::LineLog::print("[zuvApi_PnlInit2] sizes out of range (%d x %d, out1 %d x %d), taken as %d x %d, out1 %d x %d\n", inW,
               inH, inO1w, inO1h, ledW, ledH, out1w, out1h);

    // pnl is cleared first, so any size a mode does not set stays 0. SPLICE_CP21 leaves all four
    // part sizes at 0.
    std::memset(&pnl, 0, sizeof pnl);
    // Negative codes become 0 and the rest wrap modulo 6, e.g. 7 gives 1, which spliceName shows
    // as HV.
    pnl.splice = static_cast<uint32_t>(splice < 0 ? 0 : splice) % 6;
    pnl.width = static_cast<uint16_t>(ledW);
    pnl.height = static_cast<uint16_t>(ledH);
    switch (pnl.splice) {
    // The height splits at out1h, e.g. ledH 2160 with out1h 1000 gives 1000 and 1160, and the full
    // width goes in hsize1.
    case SPLICE_HV:
    case SPLICE_V:
        pnl.hsize1 = static_cast<uint16_t>(ledW);
        pnl.hsize2 = 0;
        pnl.vsize1 = static_cast<uint16_t>(out1h);
        pnl.vsize2 = static_cast<uint16_t>(ledH - out1h);
        break;
    case SPLICE_H:
        // The width splits at out1w, and the full height goes in vsize1.
        pnl.hsize1 = static_cast<uint16_t>(out1w);
        pnl.hsize2 = static_cast<uint16_t>(ledW - out1w);
        pnl.vsize1 = static_cast<uint16_t>(ledH);
        pnl.vsize2 = 0;
        break;
    case SPLICE_NONE:
    case SPLICE_CP12:
        // Both horizontal parts get the full width.
        pnl.hsize1 = pnl.hsize2 = static_cast<uint16_t>(ledW);
        pnl.vsize1 = static_cast<uint16_t>(ledH);
        pnl.vsize2 = 0;
        break;
    default:
        break;
    }
    C331_DBG("[zuvApi_PnlInit2] ledW:%d ledH:%d, out1w:%d, out1h:%d, splice:%s\n", ledW, ledH, out1w, out1h,
             spliceName(pnl.splice));
    zuvApi_PnlInitOch3();
}

// Takes the first, and so smallest, table htt that covers one channel's width plus hblank while
// its vtt still covers the height plus vblank. The result goes into pnl.och as well as through the
// pointers.
int c331_panel_setup::zuvApi_PnlInitOch_diff(int *htt, int *vtt, int hblank, int vblank, int width, int height)
{
    int wa = width;
    int v = height;
    // With two channels, non-vertical modes halve the width (7680 becomes 3840). Vertical modes
    // halve the height, and only 2x2 also halves the width.
    if (!pnl.use1och) {
        if (isVertical(pnl.splice)) {
            v /= 2;
            if (pnl.arrang == ARRANG2K4_2x2_8K)
                wa /= 2;
        } else {
            wa /= 2;
        }
    }
    const int htt0 = wa + hblank;
    const int vtt0 = v + vblank;
    bool found = false;
    for (int i = 0; i < kTableRows && !found; ++i) {
        int h, t;
        timingTableRow(i, &h, &t);
        // Example: 3840 + 192 = 4032 by 2160 + 128 = 2288. htt 4032 is row 843, and its vtt of
        // 9,900,000 / 4032 rounded up is 2456, which is at least 2288, so that row is taken.
        if (h >= htt0 && t >= vtt0) {
            *htt = h;
            *vtt = t;
            found = true;
            C331_DBG("\t found htt: %d, vtt:%d\n", h, t);
        }
    }
    // With no matching row, the bare requirement is used; with one channel htt is rounded up to a
    // multiple of 4, e.g. 2001 becomes 2004.
    if (!found) {
        if (pnl.use1och) {
            *htt = (htt0 + 3) & ~3;
            C331_DBG("\t not found in list for Use one OCH, continue find for Use TWO OCH");
        } else {
            *htt = htt0;
            C331_DBG("\t not found in list, calc htt: %d -- %04x\n", htt0, htt0);
        }
        *vtt = vtt0;
    }
    pnl.och.width = wa;
    // zuvApi_PnlInitOch3 replaces this height in every mode except SPLICE_H.
    pnl.och.height = *vtt - vblank;
    pnl.och.HTT = *htt;
    pnl.och.VTT = *vtt;
    return 1;
}

// Needs the splice code and the four part sizes that initPanel sets. It fills pnl.use1och, the
// arrangement, the channel grid, porches and offsets, then publishes and writes the registers.
void c331_panel_setup::zuvApi_PnlInitOch3()
{
    const uint32_t s = pnl.splice;
    // 1. Area of one output.
    int H, V;
    if (isVertical(s)) {
        H = pnl.hsize1 + pnl.hsize2;
        V = std::max(pnl.vsize1, pnl.vsize2);
    } else {
        H = std::max(pnl.hsize1, pnl.hsize2);
        V = pnl.vsize1 + pnl.vsize2;
    }
    // 2. One or two channels per area.
    pnl.use1och = (pnl.hsize1 < 8192 && pnl.hsize2 < 8192 &&
                   static_cast<int64_t>(H) * V <= 19600000) ? 1 : 0;
    // 3840 x 2160 takes one channel and 7680 x 4320 takes two. A part 8192 wide forces two
    // channels whatever the area.
    small_canvas_ = pnl.use1och != 0;
    // 3. Channel layout and blanking.
    pnl.xoffs = pnl.yoffs = 0;
    pnl.ochBW = 0;
    ST_OCH &o = pnl.och;
    o.HSW = 12;
    o.HFP = 16;
    o.VFP = 16;
    o.VSW = 3;
    // e.g. 7681 becomes 7684 with one channel and 7688 with two. A width past 0xFFFF is cut back
    // to the last multiple below it.
    const int round = pnl.use1och ? 4 : 8;
    // Kept within 16 bits: a width that would round past 0xFFFF rounds down.
    int width = (H + round - 1) / round * round;
    if (width > 0xFFFF)
        width = 0xFFFF / round * round;
    int vblank = pnl.use1och ? 12 : 3;
    int hblank = 0;
    const char *och = pnl.use1och ? "1OCH" : "2OCH";
    if (pnl.use1och) {
        if (s == SPLICE_H) {
            o.VFP = 3; o.HFP = 4; pnl.arrang = ARRANG2K4_2x1; hblank = 48; vblank = 12;
            C331_DBG("\t%s ARRANG2K4_2x1\n", och);
        } else if (s == SPLICE_V && V < 7901) {
            o.VFP = 3; o.HSW = 8; o.HFP = 8; pnl.arrang = ARRANG2K4_1x2; hblank = 20; vblank = 38;
            C331_DBG("\t%s ARRANG2K4_1x2\n", och);
        } else if (s == SPLICE_V) {
            o.VFP = 16; o.HSW = 8; o.HFP = 8; o.VSW = 12; pnl.arrang = ARRANG2K4_1x2; hblank = 20; vblank = 76;
            C331_DBG("\t%s ARRANG2K4_1x2\n", och);
        } else if (s == SPLICE_HV) {
            o.VFP = 4; o.HSW = 8; o.HFP = 8; pnl.arrang = ARRANG2K4_1x2; hblank = 20; vblank = 12;
            C331_DBG("\t%s ARRANG2K4_1x2\n", och);
        } else {
            o.VFP = 4; o.HSW = 8; o.HFP = 8; pnl.arrang = ARRANG2K4_2x1; hblank = 20; vblank = 12;
            if (s == SPLICE_NONE)
                C331_DBG("\t%s OCHBW_2K4K30 ARRANG2K4_2x1 for NONE\n", och);
            else
                C331_DBG("\t%s OCHBW_2K4K30 ARRANG2K4_2x1 for CP1TO2 ,%s\n", och, spliceTag(s));
        }
    } else {
        // With two channels only SPLICE_H gets 64-pixel syncs and porches and the largest
        // blanking, 192 by 128.
        if (s == SPLICE_H) {
            o.HSW = 64; o.HFP = 64; o.VSW = 64; o.VFP = 32; pnl.arrang = ARRANG2K4_4x1_8K; hblank = 192; vblank = 128;
            C331_DBG("\t%s ARRANG2K4_4x1_8K\n", och);
        } else {
            o.VSW = 12; o.HFP = 32; o.VFP = 32; hblank = 76; vblank = 76;
            if (isVertical(s)) {
                pnl.arrang = ARRANG2K4_2x2_8K;
                C331_DBG("\t%s ARRANG2K4_2x2_8K\n", och);
            } else if (s == SPLICE_CP21) {
                pnl.arrang = ARRANG2K4_2x1;
                C331_DBG("\t%s OCHBW_2K4K30 ARRANG2K4_2x1 for CP1TO2 ,%s\n", och, spliceTag(s));
            } else {
                pnl.arrang = ARRANG2K4_4x1_8K;
                C331_DBG("\t%s ARRANG2K4_4x1_8K\n", och);
            }
        }
    }
    // Any code not listed, only ARRANG2K4_1x2 here, is 1 across and 2 down.
    switch (pnl.arrang) {
    case ARRANG2K4_2x1: pnl.och_HCnt = 2; pnl.och_VCnt = 1; break;
    case ARRANG2K4_4x1_8K: pnl.och_HCnt = 4; pnl.och_VCnt = 1; break;
    case ARRANG2K4_2x2_8K: pnl.och_HCnt = 2; pnl.och_VCnt = 2; break;
    default: pnl.och_HCnt = 1; pnl.och_VCnt = 2; break;
    }
    C331_DBG("\t och width: %d (1 OCH 4 Lane)\n", width);
    // 4. Timing search.
    int htt = 0, vtt = 0;
    // The area height V is passed, not pnl.height.
    zuvApi_PnlInitOch_diff(&htt, &vtt, hblank, vblank, width, V);
    // 5. Channel height and picture offset.
    if (isVertical(s)) {
        // n is always 1 here because och_VCnt is 2 in both vertical arrangements. yoffs is V -
        // vsize1, and it is 0 when the first part is the taller one.
        const int n = std::max(1, pnl.och_VCnt / 2);
        o.height = ceilDiv(V, n);
        pnl.yoffs = static_cast<uint16_t>(std::max(0, o.height * n - pnl.vsize1));
    } else if (s == SPLICE_H) {
        // One-channel example: ledW 3840 split at 1900 gives H 1940 and channel width 1940, so
        // 1940 x 2 / 2 - 1900 = 40.
        pnl.xoffs = static_cast<uint16_t>(std::max(0, (o.width * pnl.och_HCnt) / 2 - pnl.hsize1));
    } else {
        // The full LED height is split over the rows, rounding up.
        o.height = ceilDiv(pnl.height, pnl.och_VCnt);
    }
    // 6. Publication, 7. registers (8, the default window presets, follow in
    // the splice entry).
    zuvApi_WriteRam(1376);
    zuvApi_c331InitRegPanel();
    if (debugOn()) {
        C331_DBG("========PANEL=======\n width %d\n height %d\n xoffs %d\n yoffs %d\n", pnl.width, pnl.height,
                 pnl.xoffs, pnl.yoffs);
        C331_DBG("c331_out: %d x %d\n", o.width * pnl.och_HCnt, o.height * pnl.och_VCnt);
        C331_DBG("========OCH SPEC=======\n HTT %d\n HBLANK %d\n HFP %d\n HSW %d\n HBP %d\n VTT %d\n VBLANK %d\n"
                 " VFP %d\n VSW %d\n VBP %d\n",
                 o.HTT, o.HTT - o.width, o.HFP, o.HSW, PS_HBP, o.VTT, o.VTT - o.height, o.VFP, o.VSW, PS_VBP);
    }
}

// Only 1376 is acted on. NONE and CP12 report 1 or 2 by 1, H reports 2 or 4 by 1, and the vertical
// modes report 1 or 2 by 2. Without a parameter block only the log is written.
void c331_panel_setup::zuvApi_WriteRam(int addr)
{
    if (addr != 1376)
        return;
    int h, v;
    const uint32_t s = pnl.splice;
    if (s == SPLICE_NONE || s == SPLICE_CP12) {
        h = pnl.use1och ? 1 : 2;
        v = 1;
    } else if (s == SPLICE_H) {
        h = pnl.use1och ? 2 : 4;
        v = 1;
    } else {
        h = pnl.use1och ? 1 : 2;
        v = 2;
    }
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (model) {
        RAM_PARA_BLOCK &b = model->ram_para;
        b.setU16(RamPara::LED_X, pnl.xoffs);
        b.setU16(RamPara::LED_Y, pnl.yoffs);
        b.setU16(RamPara::OCH_NUM_H, static_cast<uint16_t>(h));
        b.setU16(RamPara::OCH_NUM_V, static_cast<uint16_t>(v));
        b.setU16(RamPara::OCH_W, static_cast<uint16_t>(pnl.och.width));
        b.setU16(RamPara::OCH_H, static_cast<uint16_t>(pnl.och.height));
        b.setU16(RamPara::OUTPUT_BANDWIDTH, static_cast<uint16_t>(pnl.ochBW));
    }
    C331_DBG("========PC RAM=======\n och_num_h %d\n och_num_v %d\n och_w %d\n och_h %d\n led_x %d\n led_y %d\n", h,
             v, pnl.och.width, pnl.och.height, pnl.xoffs, pnl.yoffs);
}

// Derives the back porches from the totals, e.g. HTT 4032, width 3840, HSW 64 and HFP 64 give HBP
// 64 and an active start of 128. It then writes the sync widths, all 8 channels' timing and the
// transmitter maps.
void c331_panel_setup::zuvApi_c331InitRegPanel()
{
    const ST_OCH &o = pnl.och;
    PS_ACTHW = o.width;
    PS_HSW = o.HSW;
    PS_HFP = o.HFP;
    PS_HTOTAL = o.HTT;
    PS_HBP = o.HTT - o.width - o.HSW - o.HFP;
    PS_ACTVW = o.height;
    PS_VSW = o.VSW;
    PS_VTOTAL = o.VTT;
    PS_VBP = o.VTT - o.height - o.VSW - o.VFP;
    // A channel taller than its frame leaves no back porch; it is not wrapped
    // into a huge register value.
    if (PS_HBP < 0 || PS_VBP < 0)
        platform::LineLog::print("[zuvApi_c331InitRegPanel] porch below 0 (HBP %d VBP %d), taken as 0\n", PS_HBP, PS_VBP);
    PS_HBP = std::max(PS_HBP, 0);
    PS_VBP = std::max(PS_VBP, 0);

    wr(0x034401, PS_HSW / 2 - 1);
    wr(0x034C01, PS_HSW / 2 - 1);
    wr(0x034501, PS_VSW - 1);
    wr(0x034D01, PS_VSW - 1);

    PS_OAOIHST = PS_HSW + PS_HBP;
    PS_OAOIHED = PS_OAOIHST + PS_ACTHW;
    PS_OAOIVST = PS_VSW + PS_VBP;
    PS_OAOIVED = PS_OAOIVST + PS_ACTVW;
    PS_ACTHST = PS_OAOIHST;
    PS_ACTVST = PS_OAOIVST;

    PS_VBOTX_MODE = 2;
    // Layout 1 goes with the two-row arrangements, 2x2_8K and 1x2. It sets a shape of 1 or 2
    // across by 2 down; layout 0 gives 2 or 4 across by 1 down.
    PS_VBOTX_LAYOUT = (pnl.arrang == ARRANG2K4_2x2_8K || pnl.arrang == ARRANG2K4_1x2) ? 1 : 0;
    const int w = PS_ACTHW, h = PS_ACTVW;
    if (PS_VBOTX_LAYOUT == 1) {
        PS_PANEL_HSHAPE = pnl.use1och ? 1 : 2;
        PS_PANEL_VSHAPE = 2;
    } else {
        PS_PANEL_HSHAPE = pnl.use1och ? 2 : 4;
        PS_PANEL_VSHAPE = 1;
    }
    PS_PANEL_HW = PS_PANEL_HSHAPE * w;
    PS_PANEL_VW = PS_PANEL_VSHAPE * h;
    syncOsdPanel();

    // All 8 output channels get the same timing with the full active width.
    for (int c = 0; c < 8; ++c)
        writeOutputChannelTiming(c, PS_ACTHW);
    wr(0x035E04, 0x76543210);
    wr(0x036204, 0x76543210);
    uint32_t txMap;
    // The map follows the splice mode, and for V, H and CP12 also the channel count. CP21 falls to
    // the default.
    switch (pnl.splice) {
    case SPLICE_NONE: txMap = 0x03020100; break;
    case SPLICE_HV: txMap = 0x00010000; break;
    case SPLICE_V:
    case SPLICE_H: txMap = pnl.use1och ? 0x00010000 : 0x03020100; break;
    case SPLICE_CP12: txMap = pnl.use1och ? 0x00000000 : 0x01000100; break;
    default: txMap = 0x00010000; break;
    }
    wr(0x035504, txMap);
    wr(0x032C02, 0);
    wr(0x032E01, 0);
    wr(0x032F02, 0);
    wr(0x033602, 0);
    wr(0x033801, 0);
    wr(0x033902, 0);
    wr(0x020801, 9);
    wr(0x027801, 9);
    wr(0x035E04, 0x76543210);
    wr(0x036204, 0x76543210);
    wr(0x004701, 0x21);
    wr(0x004C01, 0x21);
    wr(0x004B01, 11);
    wr(0x005001, 11);
    wr(0x004801, 0x89);
    wr(0x004D01, 0x89);
}

// Copies the panel shape, active area, OSD memory and pnl.xoffs to the OSD. Run it after any of
// those change, as define_param and zuvApi_c331InitRegPanel do.
void c331_panel_setup::syncOsdPanel()
{
    c331_osd::Panel p;
    p.hw = PS_PANEL_HW;
    p.vw = PS_PANEL_VW;
    p.hshape = PS_PANEL_HSHAPE;
    p.vshape = PS_PANEL_VSHAPE;
    p.acthw = PS_ACTHW;
    p.actvw = PS_ACTVW;
    p.acthst = PS_ACTHST;
    p.actvst = PS_ACTVST;
    p.memOsd = PS_MEM_OSD;
    p.memOsd1 = PS_MEM_OSD1;
    p.originX = pnl.xoffs;
    osd_.setPanel(p);
}
