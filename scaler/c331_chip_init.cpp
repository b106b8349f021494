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

// Resets every per-window and per-output-channel table to a fixed base before load_param copies
// the default table over part of them. A -1 marks an entry with nothing assigned, and PM_WIN_LAYER
// starts at 99. panel_.define_param runs first, and initWindowTables runs only after every field
// above is set.
void c331_manage::define_param()
{
    panel_.define_param();
    for (int w = 0; w < 6; ++w) {
        PM_WIN_INDEX[w] = w;
        PM_INPUT[w] = -1;
        PM_WIN_DBD_MODE[w] = -1;
        for (int i = 0; i < 8; ++i)
            PM_WIN_OCH8[w][i] = -1;
        for (int i = 0; i < 4; ++i)
            PM_WIN_OCH4[w][i] = -1;
        PM_WIN_LAYER[w] = 99;
        // Each window's five-entry order list starts as the identity 0,1,2,3,4.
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

// Copies parameters_txt section by section. Each call passes the section's start word and word
// count, which match the section comments in the table; for example PM_WIN_OFFSET starts at word
// 18 and spans 24 words. The fourth argument equals the word count divided by six for the
// six-window tables (2 for PM_WIN_SHAPE, 4 for the offsets, 1 otherwise). It is 0 for the 8-word
// and 16-word tables.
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
    // Runs after every copy, so a window flagged in win_chg by any section raises global_chg.
    // PM_WIN_STITCHING is reset so that each window points at itself.
    for (int w = 0; w < 6; ++w) {
        PM_WIN_STITCHING[w] = w;
        if (win_chg[w])
            global_chg = 1;
        C331_DBG("load_param  WIN[%d]  win=%d  dbd=%d  input=%d  pri=%d\n", w, PM_WIN_INDEX[w], PM_WIN_DBD_MODE[w],
                 PM_INPUT[w], PM_OVERLAY_PRI[w]);
    }
}
