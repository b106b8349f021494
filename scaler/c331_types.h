#pragma once
// Plain records of the scaler engine: rectangles, the output panel, window
// descriptions, image windows, scaling set-ups and the per-port input
// records.
#include <cstdint>

struct ST_RECT {
    int32_t x, y, w, h;
};

struct ST_MWIN {
    int32_t wincnt;
    ST_RECT *pwin;
};

struct ST_OCH {
    int32_t width, height, HTT, HSW, HFP, VTT, VSW, VFP;
};

struct ST_PANEL {
    uint16_t width, height;
    uint16_t hsize1, hsize2;
    uint16_t vsize1, vsize2;
    uint16_t xoffs, yoffs;
    uint8_t och_HCnt, och_VCnt;
    uint32_t splice;
    uint32_t ochBW;
    uint32_t arrang;
    ST_OCH och;
    uint8_t use1och;
};

struct ST_WIN_INFO {
    int16_t x, y, w, h;
    uint8_t rotate;
    uint8_t flags;
    uint8_t on;
    uint8_t input;
    uint8_t crop;
    uint8_t layer;
    uint8_t ochLst[8];
    uint8_t ochPosLst[8];
    uint8_t totalh;
    uint8_t totalv;
};
static_assert(sizeof(ST_WIN_INFO) == 32, "window record is 32 bytes");

struct _ImageWindowDef_st {
    int32_t HST, HW, VST, VW;
};

// Output active area of one piece column (horizontal half) or row (vertical half).
struct _ImageWindowDef2_St {
    int32_t HST, HW, VST, VW;
    int32_t first_col, last_col, first_row, last_row;
};

// Scaling set-up: modes 0 none, 1 shrink, 2 zoom; ratios unsigned 16.16.
struct _ScalingSt {
    uint32_t hmode, vmode, hshrink, vshrink, hzoom, vzoom;
};

// The scaler's copy of one receiver record of the source manager.
struct PI_HDMI_REC {
    int32_t Hact, Hsync, Hback, Hpol, Htotal, Vact, Vsync, Vback, Vpol, Vtotal;
    float pfreq;
    int32_t type, datamode, lane, ip, nosignal;
};

// The chip's own measurement of one input port.
struct PI_PORT_REC {
    int32_t htt, vtt, FHW, FVM, ACTHW, state, nosig, IP;
};

enum SpliceMode { SPLICE_NONE = 0, SPLICE_HV = 1, SPLICE_V = 2, SPLICE_H = 3, SPLICE_CP12 = 4, SPLICE_CP21 = 5 };
