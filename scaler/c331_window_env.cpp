// Window environment: the splice entry that takes a new LED geometry, and the
// intake of the parameter block's six window records into the engine's
// window tables.
#include "scaler/c331_manage.h"

#include "core/ram_para_defaults.h"
#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <algorithm>
#include <cstring>

void c331_manage::zuvApi_PnlInit2(int ledW, int ledH, int out1w, int out1h, int splice)
{
    ++panel_init_count;
    panel_.initPanel(ledW, ledH, out1w, out1h, splice);
    plan_.zuvApi_MultiWinInit(); // the default window presets over the new panel
    plan_.zuvApi_initEnvC331();
    intake_.resetPortInfo();
    plan_.zuvApi_MultiWinChAlloc(1);
    zuvApi_MultiWinChInit();
    if (debugOn())
        dump_.zuvDbg_c331_param();
}
