// Channel timing controls: the register-update hold, the background of the
// channels that show an input without picture, the picture enable of an
// input group, the V-by-One receiver set-up and the bounded sync waits.
#include "scaler/c331_manage.h"

#include "core/global.h"
#include "scaler/c331_debug.h"

namespace {
const uint8_t kRtct[5][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x99, 0x99, 0x21, 0x43, 0x55, 0x77, 0x99},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x21, 0x43, 0x55, 0x77, 0xFF},
    {0x99, 0x99, 0xFF, 0xFF, 0xFF, 0xFF, 0x99},
};
constexpr int kPivsReads = 45;
constexpr int kFrangeReads = 250;
} // namespace

void c331_manage::set_rtct(int chip, int mode)
{
    (void)chip;
    const uint8_t *row = kRtct[(mode >= 0 && mode <= 3) ? mode : 4];
    wrMask(0x002901, 1, 1);
    for (int i = 0; i < 7; ++i)
        wr(0x000001 | (0x22 + i) << 8, row[i]);
    wrMask(0x002901, 0, 1);
}

void c331_manage::set_input_bkg(int chip, int port, int on)
{
    C331_DBG("[set_input_bkg] port_%d, onoff:%d\n", port, on);
    set_rtct(chip, 2);
    for (int w = 0; w < 6; ++w) {
        if (plan_.PM_INPUT[w] != port)
            continue;
        for (int c = 0; c < 8; ++c) {
            if (plan_.PM_WIN_NUM[c] != w)
                continue;
            uint32_t colour = 0;
            uint32_t enable;
            if (g_force_bkcolor == 1) {
                colour = 0x00FF00;
                enable = 1;
            } else if (plan_.PM_WIN_DBD_MODE[w] > 0) {
                enable = 0;
            } else if (on) {
                enable = 1;
            } else {
                enable = (port >= 0 && port < 7 && PI_STATE[port] == 0) ? 1 : 0;
            }
            wr(0x084903, colour, 0x10 * c);
            wr(0x084801, enable, 0x10 * c);
        }
    }
    set_rtct(chip, 1);
}

void c331_manage::set_pict(int chip, int on, int group)
{
    (void)chip;
    if (group < 0 || group > 3)
        return;
    uint32_t v = rd(0x001802);
    const uint32_t bit = 1u << (4 * group);
    v = on ? (v | bit) : (v & ~bit);
    wr(0x001802, v);
}

void c331_manage::set_VBORXfrange(int chip, int rx, int mode, double pclk)
{
    (void)chip;
    if (rx < 0 || rx > 1)
        return;
    const uint32_t reg = rx == 0 ? 0x024C01 : 0x026801;
    if (mode == 1) {
        wr(reg, rd(reg) ^ 0x08);
        return;
    }
    const uint32_t v = rd(reg);
    wr(reg, pclk < 50000000.0 ? (v | 0x08) : (v & ~0x08u));
    const uint32_t lockBit = rx == 0 ? 0x20 : 0x80;
    if (rd(0xB26201) & lockBit)
        return;
    const uint32_t measure = rx == 0 ? 0xAE5C03 : 0xAE6803;
    for (int i = 0; i < kFrangeReads; ++i) {
        const uint32_t m = rd(measure);
        if (m != 0xFFFFFE && m != 0xFFFFFF)
            break;
        if (rd(0xB26201) & lockBit)
            break;
    }
}

void c331_manage::set_sypol(int chip, int vbo, int port)
{
    (void)chip;
    if (vbo) {
        if (port < 0 || port > 1)
            return;
        const PI_HDMI_REC &h = PI_HDMI_INFO[4 + port];
        const uint32_t nib = static_cast<uint32_t>((h.Vpol & 1) + 2 * (h.Hpol & 1));
        wr(0x002901, 0x80);
        uint32_t v = rd(0x063C04);
        wr(0x002901, 0);
        const uint32_t field = nib | nib << 4 | nib << 8 | nib << 12;
        v = (v & ~(0xFFFFu << (16 * port))) | field << (16 * port);
        wr(0x063C04, v);
        return;
    }
    if (port < 0 || port > 3)
        return;
    const PI_HDMI_REC &h = PI_HDMI_INFO[port];
    uint32_t v = rd(0x063804);
    const uint32_t b = static_cast<uint32_t>((h.Vpol & 1) + 2 * (h.Hpol & 1) + 4);
    v = (v & ~(0xFFu << (8 * port))) | b << (8 * port);
    wr(0x063804, v);
}

void c331_manage::set_VBOInput(int chip, int rx)
{
    if (rx < 0 || rx > 1)
        return;
    set_sypol(chip, 1, rx);
    const int lanes = PI_HDMI_INFO[4 + rx].lane;
    uint32_t mode, laneByte;
    switch (lanes) {
    case 1: mode = 0; laneByte = 0x00; break;
    case 2: mode = 1; laneByte = 0x10; break;
    case 4: mode = 0x11; laneByte = 0x04; break;
    default: mode = 0x404; laneByte = 0x02; break;
    }
    wr(0x001E02 + 0x200 * rx, mode);
    uint32_t v = rd(0x003902);
    v = (v & ~(0xFFu << (8 * rx))) | laneByte << (8 * rx);
    wr(0x003902, v);
}

void c331_manage::wait1_pivs(int chip, int ich)
{
    (void)chip;
    if (ich < 0 || ich > 7)
        return;
    wr(0x050801, 1u << ich);
    wr(0x002901, 0x80);
    const uint32_t statusReg = 0xA83E01 + 0x500 * ich;
    bool seen = (rd(0x052301) >> ich) & 1;
    bool full = rd(statusReg) == 0xFF;
    for (int i = 0; i < kPivsReads && !seen && !full; ++i) {
        seen = (rd(0x052301) >> ich) & 1;
        full = rd(statusReg) == 0xFF;
    }
    wr(0x050801, 0);
    wr(0x002901, 0);
}

void c331_manage::wait1_pivs2(int chip)
{
    int best = -1;
    double bestFv = 120.0;
    for (int w = 0; w < 6; ++w) {
        if (!plan_.g_chg_input[w] && !plan_.g_chg_dbd[w] && !plan_.win_enable[w])
            continue;
        const int port = plan_.PM_INPUT[w];
        if (port < 0 || port > 5)
            continue;
        if (PI_FV[port] < bestFv) {
            bestFv = PI_FV[port];
            best = w;
        }
    }
    if (best >= 0 && ich_.first(best) >= 0 && ich_.first(best) <= 7) {
        wait1_pivs(chip, ich_.first(best));
        return;
    }
    Sleep(45);
}
