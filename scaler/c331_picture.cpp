// Picture operations: brightness, contrast, saturation, colour temperature,
// sharpness, the chip's test patterns and the forced start-up background.
// Output-channel writes are bracketed by set_rtct(2) ... set_rtct(1) so the
// chip takes the new values together.
#include "scaler/c331_picture.h"

#include "scaler/c331_debug.h"

#include <algorithm>

namespace {
// Output channel c's registers sit at bank offset 0x10 x c.
constexpr int kChannels = 8;

// One test pattern, written to registers 0x57..0x68 of each output channel of window 0; the 0x5B
// value is picked from r5bNarrow or r5bWide by the width of window 0.
struct PatternRow {
    int mode, r58, r59, r5a, r5bNarrow, r5bWide, r5d, r5f, r61, R, G, B, r66;
    bool cleared; // the generator is only cleared
};
constexpr int W = 0x8000;
// Pattern n uses row (n - 1) % 20; the rows numbered 9 and 10 from one are cleared only.
const PatternRow kPatterns[20] = {
    {4, 0, 0, 0, 0, W, 0, 0, 0, 0xFF, 0, 0, 3, false},
    {4, 0, 0, 0, 0, W, 0, 0, 0, 0, 0xFF, 0, 3, false},
    {4, 0, 0, 0, 0, W, 0, 0, 0, 0, 0, 0xFF, 3, false},
    {4, 0, 0, 0, 0, W, 0, 0, 0, 0xFF, 0xFF, 0xFF, 3, false},
    {4, 0, 0, 0, 0, W, 0, 0, 0, 0, 0, 0, 3, false},
    {1, 0, 0, 0, W, W, 0, 0x1E0, 0, 0xFF, 0xFF, 0xFF, 3, false},
    {0x0E, 0, 0, 0, 0x0E, W, 0, 1, 0, 0xFF, 0xFF, 0xFF, 3, false},
    {0x0F, 0, 0, 0, 0x0F, W, 0, 0, 1, 0xFF, 0xFF, 0xFF, 3, false},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true},
    {8, 0x30, 0, 0, W, W, 0, 0x20, 0x20, 0xFF, 0xFF, 0xFF, 3, false},
    {5, 0, 0, 0, W, W, 0, 0xF0, 0x10E, 0xFF, 0xFF, 0xFF, 3, false},
    {0x0E, 0, 0, 0, W, W, 0, 1, 0, 0xFF, 0xFF, 0xFF, 3, false},
    {1, 0, 0, 0, W, W, 0, 0x1E0, 0, 0xFF, 0xFF, 0xFF, 3, false},
    {3, 0, 1, 0, W, W, 0, 0x8FFF, 0, 0, 0x78, 0, 0, false},
    {3, 2, 1, 1, W, W, 0, 0x8FFF, 0x8FFF, 0, 0x78, 0, 0, false},
    {6, 0, 0, 0, W, W, 0, 0x3C0, 0, 0xFF, 0xFF, 0xFF, 3, false},
    {9, 0, 0, 0, 0x8095, 0x8095, 0, 4, 0xF00, 0xFF, 0xFF, 0xFF, 3, false},
    {2, 0, 0, 0, W, W, 0, 0, 0x10E, 0xFF, 0xFF, 0xFF, 3, false},
    {3, 1, 1, 1, W, W, 0, 0, 0x4FFF, 0xFF, 0xFF, 0xFF, 3, false},
};

// Peaking coefficient sets by scaling factor band: r > 2.5, 2.0 < r <= 2.5,
// 1.25 < r <= 2.0, r <= 1.25.
const uint8_t kHPeak[4][5] = {{36, 43, 58, 4, 5}, {30, 42, 0, 7, 0}, {28, 46, 5, 3, 60}, {44, 49, 56, 63, 2}};
const uint8_t kVPeak[4][5] = {{42, 48, 59, 0, 0}, {34, 47, 0, 0, 0}, {28, 45, 5, 0, 0}, {44, 50, 56, 0, 0}};

// Maps a scaling factor to a row of kHPeak or kVPeak: 3.0 gives 0, exactly 2.5 gives 1 (the tests
// are strict), 1.5 gives 2, and 1.25 or 0 gives 3.
int band(double r)
{
    if (r > 2.5)
        return 0;
    if (r > 2.0)
        return 1;
    if (r > 1.25)
        return 2;
    return 3;
}
} // namespace

c331_picture::c331_picture(c331_regs &regs, c331_panel_setup &panel, const c331_window_plan &plan,
                           const c331_input_intake &intake, c331_output_apply &output)
    : regs_(regs), panel_(panel), plan_(plan), intake_(intake), output_(output)
{
}

void c331_picture::c331_SetBrightness(unsigned short v)
{
    // v % 101 keeps the level in 0..100 (v = 150 gives 49); data runs from -1024 at 0 through 0 at
    // 50 to 1024 at 100.
    const int b = v % 101;
    int data = (b - 50) * 1024 / 50;
    // A negative value is cut to 12 bits as two's complement, so b = 25 gives -512, written as
    // 0xE00, and b = 0 gives 0xC00.
    if (b < 50)
        data &= 0xFFF;
    regs_.set_rtct(regs_.fd(), 2);
    for (int c = 0; c < kChannels; ++c) {
        wr(0x0C3A02, data, 0x10 * c);
        wr(0x0C3C02, data, 0x10 * c);
        wr(0x0C3E02, data, 0x10 * c);
    }
    regs_.set_rtct(regs_.fd(), 1);
}

void c331_picture::c331_SetContrast(int v)
{
    // The double modulo also folds negative levels into 0..100 (v = -1 gives 100), which then
    // scales to 0..1023: 100 gives 1023 and 50 gives 511.
    const int data = (((v % 101) + 101) % 101) * 1023 / 100;
    C331_DBG("\r\n[c331_SetContrast] val:%d, data:%d\r\n", v, data);
    regs_.set_rtct(regs_.fd(), 2);
    for (int c = 0; c < kChannels; ++c) {
        wrMask(0x0C2101, 1, 1, 0x10 * c);
        wr(0x0C2802, data, 0x10 * c);
        wr(0x0C2A02, data, 0x10 * c);
        wr(0x0C2C02, data, 0x10 * c);
    }
    regs_.set_rtct(regs_.fd(), 1);
}

void c331_picture::c331_SetSaturation(int v)
{
    // Same 0..100 to 0..1023 scale as contrast.
    const int data = ((((v % 101) + 101) % 101) * 1023 / 100) & 0x7FF;
    C331_DBG("[c331_SetSaturation] %d:%04x\r\n", v, data);
    regs_.set_rtct(regs_.fd(), 2);
    for (int c = 0; c < kChannels; ++c) {
        wrMask(0x0C1401, 1, 1, 0x10 * c);
        wr(0x0C1B02, data, 0x10 * c);
        wr(0x0C1D02, data, 0x10 * c);
        wr(0x0C1F02, data, 0x10 * c);
    }
    regs_.set_rtct(regs_.fd(), 1);
}

void c331_picture::c331_SetColorTemp(int packed)
{
    const uint32_t p = static_cast<uint32_t>(packed);
    // The low two bits choose the temperature: 0 takes the three gain bytes from the top three
    // bytes of packed, 1 and 3 use fixed gains, and 2 gives 8192 to all three.
    const int type = p & 3;
    int r, g, b;
    switch (type) {
    case 0:
        // gain / 128 x 8192, exact in whole numbers
        r = static_cast<int>((p >> 24) & 0xFF) * 64;
        g = static_cast<int>((p >> 16) & 0xFF) * 64;
        b = static_cast<int>((p >> 8) & 0xFF) * 64;
        break;
    case 1: r = 8845; g = 8113; b = 7056; break;
    case 2: r = g = b = 8192; break;
    default: r = 6944; g = 8282; b = 10978; break;
    }
    C331_DBG("[c331_SetColorTemp] %8x\r\n", p);
    // Sets bit 0x20 of the one-byte registers 0x59..0x60 once, with no channel offset, before the
    // update hold starts.
    for (int a = 0x59; a <= 0x60; ++a)
        wrMask(0x000001 | a << 8, 0x20, 0x20);
    regs_.set_rtct(regs_.fd(), 2);
    for (int c = 0; c < kChannels; ++c) {
        const int o = 0x10 * c;
        // Of the nine two-byte registers 0x5B..0x6B, only the first, fifth and ninth get r, g and
        // b; the other six are zeroed.
        wr(0x0C5B02, r, o);
        wr(0x0C5D02, 0, o);
        wr(0x0C5F02, 0, o);
        wr(0x0C6102, 0, o);
        wr(0x0C6302, g, o);
        wr(0x0C6502, 0, o);
        wr(0x0C6702, 0, o);
        wr(0x0C6902, 0, o);
        wr(0x0C6B02, b, o);
    }
    regs_.set_rtct(regs_.fd(), 1);
}

void c331_picture::c331_SetSharpness(int v)
{
    // Levels up to 9 turn sharpening off; above that L = v - 10, so v = 15 gives gain 64 and v =
    // 30 gives 256, capped to 255.
    const int L = v <= 9 ? 0 : v - 10;
    // The gain register holds one byte: a level past it stays at the top.
    const int gain = std::min(static_cast<int>(L * 12.8), 255);
    C331_DBG("[c331_SetSharpness] :%04x\r\n", gain);
    wrMask(0x0C2101, 1, 1);
    regs_.set_rtct(regs_.fd(), 2);
    // Only windows 0..5 whose input port is 0..5 and has a non-zero PI_STATE are written; the
    // channels of skipped windows keep their previous peaking settings.
    for (int k = 0; k < plan_.wincnt && k < 6; ++k) {
        const int port = plan_.PM_INPUT[k];
        if (port < 0 || port > 5 || intake_.PI_STATE[port] == 0)
            continue;
        uint8_t och[8];
        const int n = plan_.windowChannels(k, och);
        // The factors divide by the input window kept at the port's entry.
        const double ihw = output_.IWIN[port].HW;
        // An interlaced input (IP == 1) counts double height. With no input size the factor is 0,
        // which band() puts in the last band.
        const double ivw = output_.IWIN[port].VW * (intake_.PI_PORT_INFO[port].IP == 1 ? 2 : 1);
        const double rh = ihw > 0 ? output_.OWIN[k].HW / ihw : 0;
        // Example: a window 3840 wide fed from 1920 gives rh = 2.0, band 2; 3841 would give band
        // 1.
        const double rv = ivw > 0 ? output_.OWIN[k].VW / ivw : 0;
        for (int i = 0; i < n; ++i) {
            const int o = 0x10 * och[i];
            // With L = 0 the enables, all coefficients and the gain are written as 0, so peaking
            // is off.
            wr(0x0B0801, L > 0 ? 6 : 0, o);
            for (int j = 0; j < 5; ++j)
                wr(0x0B0C01 + 0x100 * j, L > 0 ? kHPeak[band(rh)][j] : 0, o);
            wr(0x0B0901, gain, o);
            wr(0x0B1101, L > 0 ? 6 : 0, o);
            wr(0x0B5E01, 1, o);
            for (int j = 0; j < 5; ++j)
                wr(0x0B1501 + 0x100 * j, L > 0 ? kVPeak[band(rv)][j] : 0, o);
            wr(0x0B1201, gain, o);
        }
    }
    regs_.set_rtct(regs_.fd(), 1);
}

int c331_picture::c331_SetPattern(int n)
{
    uint8_t och[8];
    const int chcnt = plan_.windowChannels(0, och);
    C331_DBG("\r\n[c331_SetPattern] pattern:%d,chcnt=%d\r\n", n, chcnt);
    // This check comes before any register write, so a failed call leaves the current pattern as
    // it is.
    if (plan_.wincnt > 1) {
        C331_DBG("\t wincnt:%d OOR, return fail\r\n", plan_.wincnt);
        return -1;
    }
    regs_.set_rtct(regs_.fd(), 2);
    // Zeroes the same one-byte (0x57..0x5A, 0x63..0x68) and two-byte (0x5B..0x61) registers that a
    // pattern row fills, on each channel of window 0.
    for (int i = 0; i < chcnt; ++i) {
        const int o = 0x10 * och[i];
        for (int a = 0x57; a <= 0x5A; ++a)
            wr(0x080001 | a << 8, 0, o);
        for (int a = 0x5B; a <= 0x61; a += 2)
            wr(0x080002 | a << 8, 0, o);
        for (int a = 0x63; a <= 0x68; ++a)
            wr(0x080001 | a << 8, 0, o);
    }
    // Turning off is the clear above plus pattern_num 0; the generator registers stay zero.
    if (n <= 0) {
        output_.pattern_num = 0;
        C331_DBG("    turn off pattern");
        output_.set_input_bkg2(regs_.fd(), 0, 0);
        regs_.set_rtct(regs_.fd(), 1);
        return 0;
    }
    // Patterns wrap every 20: n = 20 is row 19, n = 21 is row 0 again.
    const int idx = (n - 1) % 20;
    C331_DBG("    zuv pattern Idx:%d \r\n", idx);
    // pattern_num is set to 1 for the cleared rows too, which only leave the generator zeroed.
    output_.pattern_num = 1;
    output_.set_input_bkg2(regs_.fd(), 0, 0);
    const PatternRow &row = kPatterns[idx];
    // Window 0 wider than 2048 takes the r5bWide value; with no window the narrow value is used.
    const bool wide = plan_.wincnt > 0 && plan_.gWininfo[0].w > 2048;
    if (!row.cleared) {
        for (int i = 0; i < chcnt; ++i) {
            const int o = 0x10 * och[i];
            wr(0x085701, row.mode, o);
            wr(0x085801, row.r58, o);
            wr(0x085901, row.r59, o);
            wr(0x085A01, row.r5a, o);
            wr(0x085B02, wide ? row.r5bWide : row.r5bNarrow, o);
            wr(0x085D02, row.r5d, o);
            wr(0x085F02, row.r5f, o);
            wr(0x086102, row.r61, o);
            wr(0x086301, row.R, o);
            wr(0x086401, row.G, o);
            wr(0x086501, row.B, o);
            for (int a = 0x66; a <= 0x68; ++a)
                wr(0x080001 | a << 8, row.r66, o);
        }
    }
    regs_.set_rtct(regs_.fd(), 1);
    return 0;
}

// The fd argument is ignored; writes go through regs_.fd().
void c331_picture::zuvApi_forceColorDisable(int fd)
{
    (void)fd;
    // Value 2 marks the forced background as ended for the panel state and the input backgrounds.
    panel_.g_force_bkcolor = 2;
    regs_.set_rtct(regs_.fd(), 2);
    for (int c = 0; c < kChannels; ++c)
        wr(0x084903, 0, 0x10 * c);
    for (int k = 0; k < plan_.wincnt && k < 6; ++k) {
        uint8_t och[8];
        const int n = plan_.windowChannels(k, och);
        const int port = plan_.PM_INPUT[k];
        // A window counts as having no signal when its port is outside 0..5 or that port reports
        // nosig, and its channels get 1 in register 0x48, else 0; channels in no window keep their
        // old 0x48 value.
        const bool nosig = port < 0 || port > 5 || intake_.PI_PORT_INFO[port].nosig != 0;
        C331_DBG("\t win_%d, oimgct:%d,och:\t", k, n);
        for (int i = 0; i < n; ++i)
            wr(0x084801, nosig ? 1 : 0, 0x10 * och[i]);
    }
    regs_.set_rtct(regs_.fd(), 1);
}
