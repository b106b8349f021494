// Channel timing controls: the register-update hold, the background of the
// channels that show an input without picture, the picture enable of an
// input group, the V-by-One receiver set-up and the bounded sync waits.
#include "scaler/c331_manage.h"

#include "core/global.h"
#include "scaler/c331_debug.h"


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
        if (intake_.PI_FV[port] < bestFv) {
            bestFv = intake_.PI_FV[port];
            best = w;
        }
    }
    if (best >= 0 && ich_.first(best) >= 0 && ich_.first(best) <= 7) {
        inputs_.wait1_pivs(chip, ich_.first(best));
        return;
    }
    Sleep(45);
}
