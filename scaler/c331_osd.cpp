// On-screen text engine (not built yet: see the header).
#include "scaler/c331_osd.h"

int c331_osd::zuvApi_OsdSet(int type, int value)
{
    (void)type;
    (void)value;
    return 0;
}

void c331_osd::update_osd(int fd) { (void)fd; }

void c331_osd::set_osd(int fd, int on)
{
    (void)fd;
    (void)on;
}

void c331_osd::set_scroll(int fd) { (void)fd; }

void c331_osd::load_char() {}

bool c331_osd::requestPending() const { return osd_redraw_request != 0 || osd_window_request != 0; }

void c331_osd::serveRequests(int fd)
{
    if (osd_redraw_request) {
        update_osd(fd);
        osd_redraw_request = 0;
    } else if (osd_window_request) {
        set_osd(fd, 1);
        set_scroll(fd);
        osd_window_request = 0;
    }
}
