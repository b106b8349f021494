// The window presets of the panel and the input number to chip port map.
#include "scaler/c331_manage.h"

int c331_manage::zuvApi_inputCvtC331(int port)
{
    static const int map[6] = {3, 2, 1, 0, 5, 4};
    return (port >= 0 && port <= 5) ? map[port] : 255;
}
