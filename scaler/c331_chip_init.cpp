// Chip initialisation and system parameters: the system parameter set, the
// derived output geometry, the window parameter defaults and the chip's
// register initialisation.
#include "scaler/c331_manage.h"

#include "scaler/c331_debug.h"

#include <cstring>

namespace {

// Default window parameter set, 160 words.
const int32_t parameters_txt[160] = {
    // 0-11 PM_WIN_SHAPE
    2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 12-17 PM_INPUT
    4, 5, 1, 2, 3, 0,
    // 18-41 PM_WIN_OFFSET
    100, 100, 100, 100, 0, 0, 0, 0, 0, 0, 540, 0, 0, 0, 1080, 0, 0, 0, 1080, 0, 0, 0, 540, 0,
    // 42-65 PM_INPUT_OFFSET
    100, 100, 200, 200, 0, 0, 0, 0, 400, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 66-71 PM_INPUT_OFFSET_EN
    1, 0, 0, 0, 0, 0,
    // 72-79 PM_WIN_NUM
    0, 0, 1, 1, 2, 3, 4, 5,
    // 80-87 PM_AREA_NUM
    0, 1, 0, 1, 0, 0, 0, 0,
    // 88-95 PM_OVERLAY
    0, 0, 0, 0, 1, 2, 3, 4,
    // 96-101 PM_OVERLAY_PRI
    1, 0, 2, 3, 4, 5,
    // 102-107 horizontal mirror, 108-113 vertical mirror
    0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0,
    // 114-119 PM_WIN_FADE_EN
    0, 1, 1, 1, 0, 1,
    // 120-125 PM_WIN_FADE_IN, 126-131 PM_WIN_FADE_OUT
    60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60,
    // 132-137 PM_WIN_DBD_MODE
    0, 0, 1, 0, 1, 1,
    // 138-143
    0, 0, 0, 0, 0, 0,
    // 144-159 output side
    0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
};

} // namespace

void c331_manage::load_system_param()
{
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
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 5; ++i)
            PS_MEM_SC[c][i] = 0x2000u * c + buf[i];
    for (int i = 0; i < 5; ++i)
        PS_MEM_GRP[i] = 0x2A800000u + 0x0B280000u * i;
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

c331_manage::PanelShape c331_manage::panelShapeOf(int vbotxMode, int vbotxLayout, int acthw, int actvw)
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

void c331_manage::define_param()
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

    for (int w = 0; w < 6; ++w) {
        PM_WIN_INDEX[w] = w;
        PM_INPUT[w] = -1;
        PM_WIN_DBD_MODE[w] = -1;
        for (int i = 0; i < 8; ++i)
            PM_WIN_OCH8[w][i] = -1;
        for (int i = 0; i < 4; ++i)
            PM_WIN_OCH4[w][i] = -1;
        PM_WIN_LAYER[w] = 99;
        for (int i = 0; i < 5; ++i)
            PM_WIN_ORDER[w][i] = i;
        win_chg[w] = 0;
    }
    for (int c = 0; c < 8; ++c) {
        PM_OCH_ENTRY[c] = -1;
        PM_OCH_INDEX[c] = c;
        PM_OCH_FLAG[c] = 1;
    }
    for (int &v : PM_GLOBAL2)
        v = -1;
    for (int &v : PM_GLOBAL4)
        v = -1;
    // Noise-reduction defaults of the four input channels.
    for (int i = 0; i < 4; ++i) {
        PM_HNR[i] = 0;
        PM_VNR[i] = 1;
        PM_BNR[i] = 2;
        PM_MNR[i] = 3;
        PM_TNR[i] = 1;
    }
    PM_WINCNT_LIMIT = 32;
    PM_WINCNT_LIMIT_EN = 1;
    vbo_rearm_count[0] = vbo_rearm_count[1] = 0;
    global_chg = 0;
    initWindowTables();
}

void c331_manage::load_param()
{
    C331_DBG("[load_param]");
    const int32_t *t = parameters_txt;
    takeDefaults(&PM_WIN_SHAPE[0][0], t + 0, 12, 2, win_chg, &global_chg);
    takeDefaults(PM_INPUT, t + 12, 6, 1, win_chg, &global_chg);
    takeDefaults(&PM_WIN_OFFSET[0][0], t + 18, 24, 4, win_chg, &global_chg);
    takeDefaults(&PM_INPUT_OFFSET[0][0], t + 42, 24, 4, win_chg, &global_chg);
    takeDefaults(PM_INPUT_OFFSET_EN, t + 66, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_NUM, t + 72, 8, 0, win_chg, &global_chg);
    takeDefaults(PM_AREA_NUM, t + 80, 8, 0, win_chg, &global_chg);
    takeDefaults(PM_OVERLAY, t + 88, 8, 0, win_chg, &global_chg);
    takeDefaults(PM_OVERLAY_PRI, t + 96, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_HMIRROR, t + 102, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_VMIRROR, t + 108, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_FADE_EN, t + 114, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_FADE_IN, t + 120, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_FADE_OUT, t + 126, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_DBD_MODE, t + 132, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_WIN_WORDS, t + 138, 6, 1, win_chg, &global_chg);
    takeDefaults(PM_OUT_WORDS, t + 144, 16, 0, win_chg, &global_chg);
    for (int w = 0; w < 6; ++w) {
        PM_WIN_STITCHING[w] = w;
        if (win_chg[w])
            global_chg = 1;
        C331_DBG("load_param  WIN[%d]  win=%d  dbd=%d  input=%d  pri=%d\n", w, PM_WIN_INDEX[w], PM_WIN_DBD_MODE[w],
                 PM_INPUT[w], PM_OVERLAY_PRI[w]);
    }
}

int c331_manage::vbotxRateClass() const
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

void c331_manage::write_initial_setting(int fd, int init)
{
    (void)fd; // every access goes through the descriptor the set-up opened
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
    for (int i = 0; i < 8; ++i) {
        wr(0x007A01, 128 + 4 * i);
        wr(0x007A01, 129 + 4 * i);
    }
    // 3. Output sync and transmitter layout.
    wr(0x034201, 9);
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
    for (int c = 0; c < 8; ++c)
        wr(0x080802, och08[c], 0x10 * c);
    for (int c = 0; c < 8; ++c) {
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
    if (!init)
        return;
    // 8. Output transmitter clock.
    wr(0x012601, 0);
    Sleep(1);
    wr(0x010801, 48);
    wr(0x010904, 0x22222222);
    wr(0x010D04, 0x66663445);
    wr(0x011104, 0x22222222);
    for (int a = 0x15; a + 2 <= 0x3F; a += 3)
        wr(0x010003 | a << 8, 0x924924);
    for (int a = 0x40; a + 2 <= 0x6D; a += 3)
        wr(0x010003 | a << 8, 0x6DB6DB);
    wr(0x017004, 0x33333333);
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
    const uint32_t txMode = PS_VBOTX_MODE == 1 ? 5 : 9;
    const uint8_t tx[2][5] = {{0x1C, 0x0A, 0x10, 0x13, 0x18}, {0x34, 0x7A, 0x28, 0x2B, 0x30}};
    const uint8_t txCtl[2] = {0x08, 0x78};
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
