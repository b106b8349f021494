// OSD menu file (not built yet: see the header).
#include "scaler/c331_osd_menu.h"

void c331_osd_menu::loadCaptions() {}
