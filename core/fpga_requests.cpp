#include "core/fpga_requests.h"

Hook<void()> FpgaRequests::brightness;
Hook<void()> FpgaRequests::output;
Hook<bool()> FpgaRequests::led_pending;
Hook<void()> FpgaRequests::led_panel_ready;

void FpgaRequests::clear()
{
    brightness = nullptr;
    output = nullptr;
    led_pending = nullptr;
    led_panel_ready = nullptr;
}
