/*
 * Defines the four request hooks, each carrying its own qualified name.
 */
#include "core/fpga_requests.h"

Hook<void()> FpgaRequests::brightness{"FpgaRequests::brightness"};
Hook<void()> FpgaRequests::output{"FpgaRequests::output"};
Hook<bool()> FpgaRequests::led_pending{"FpgaRequests::led_pending"};
Hook<void()> FpgaRequests::led_panel_ready{"FpgaRequests::led_panel_ready"};
