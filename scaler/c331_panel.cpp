// The window presets of the panel and the input number to chip port map.
#include "scaler/c331_manage.h"

int c331_manage::zuvApi_inputCvtC331(int port)
{
    static const int map[6] = {3, 2, 1, 0, 5, 4};
    return (port >= 0 && port <= 5) ? map[port] : 255;
}

void c331_manage::fillPresetTable()
{
    static const int32_t counts[10] = {1, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    for (int i = 0; i < 10; ++i) {
        multi_win_presets[i].count = counts[i];
        multi_win_presets[i].rects = preset_rects[i];
    }
    multi_win_presets[10].count = 0;
    multi_win_presets[10].rects = nullptr;
}

void c331_manage::zuvApi_MultiWinInit()
{
    fillPresetTable();
    // Preset 1, the engine's default window set: one window over the LED screen.
    // The other presets are not read by this engine and stay empty.
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 6; ++k)
            preset_rects[i][k] = ST_RECT{0, 0, 0, 0};
    preset_rects[0][0] = ST_RECT{0, 0, panel_.pnl.width, panel_.pnl.height};
}
