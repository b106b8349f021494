// Scaler serial flash and fonts (not built yet: see the header).
#include "scaler/c331_sflash.h"

void c331_sflash::read_c331_font(int fd) { (void)fd; }

void c331_sflash::update_font(int fd) { (void)fd; }
