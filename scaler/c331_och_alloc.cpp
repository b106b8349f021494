// Output channel allocation: every window is cut into the panel positions it
// crosses, each piece gets an output channel of its own (a free one is
// borrowed where two windows share a position), and the used channels are
// switched on in the chip.
#include "scaler/c331_manage.h"

#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <cstring>

void c331_manage::zuvApi_MultiWinChInit()
{
    plan_.zuvApi_MultiWinChOverlay();
    output_.c331_SetWinPriority1(regs_.fd());
    intake_.resetHdmiInfo();
    for (int w = 0; w < 6; ++w) {
        plan_.PM_INPUT[w] = 6;
        plan_.PM_WIN_SHAPE[w][0] = plan_.PM_WIN_SHAPE[w][1] = 0;
        for (int i = 0; i < 4; ++i)
            plan_.PM_WIN_OFFSET[w][i] = 0;
        plan_.win_enable[w] = plan_.g_chg_input[w] = plan_.g_chg_dbd[w] = 0;
    }
    const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    for (int w = 0; w < plan_.wincnt && w < 6; ++w) {
        const ST_WIN_INFO &wi = plan_.gWininfo[w];
        plan_.win_enable[w] = plan_.g_chg_input[w] = plan_.g_chg_dbd[w] = 1;
        plan_.PM_WIN_SHAPE[w][0] = wi.totalh;
        plan_.PM_WIN_SHAPE[w][1] = wi.totalv;
        const int port = c331_input_intake::zuvApi_inputCvtC331(wi.input);
        plan_.PM_INPUT[w] = port == 255 ? 6 : port;
        for (int i = 0; i < 4; ++i)
            plan_.PM_WIN_OFFSET[w][i] = plan_.zuvApi_OchGetWinOffset1(wi, i);
        if (plan_.PM_INPUT_OFFSET_EN[w] && model && wi.crop < RamPara::CROP_COUNT) {
            const size_t rec = RamPara::cropRecord(wi.crop);
            const uint16_t crop[4] = {model->ram_para.u16(rec + RamPara::CROP_X), model->ram_para.u16(rec + RamPara::CROP_Y),
                                      model->ram_para.u16(rec + RamPara::CROP_W), model->ram_para.u16(rec + RamPara::CROP_H)};
            for (int i = 0; i < 4; ++i)
                plan_.PM_INPUT_OFFSET[w][i] = intake_.zuvApi_CropGetOffset(plan_.PM_INPUT[w], crop, i);
        } else {
            for (int i = 0; i < 4; ++i)
                plan_.PM_INPUT_OFFSET[w][i] = 0;
        }
    }
    for (int c = 0; c < 8; ++c) {
        plan_.PM_WIN_NUM[c] = 6;
        plan_.PM_AREA_NUM[c] = 8;
    }
    for (int w = 0; w < plan_.wincnt && w < 6; ++w) {
        const ST_WIN_INFO &wi = plan_.gWininfo[w];
        for (int k = 0; k < wi.totalh * wi.totalv; ++k) {
            const int c = k < 8 ? wi.ochLst[k] : 0xFF;
            if (c > 7) {
                C331_DBG("!!!!och:%d OOR", c);
                plan_.och_alloc_error = 1;
                break;
            }
            plan_.PM_WIN_NUM[c] = w;
            plan_.PM_AREA_NUM[c] = k;
        }
    }
    for (int c = 0; c < 8; ++c)
        wrMask(0x000801 + 0x100 * c, plan_.PM_WIN_NUM[c] != 6 ? 1 : 0, 1);
}
