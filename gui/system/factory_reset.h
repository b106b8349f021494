#pragma once
// The three factory reset levels of the advanced page. Each puts the
// persisted part of the parameter block (768..4095) back to the default
// table; level 2 keeps the EDID settings (896..1375); level 3 first puts the
// Ethernet settings back to their defaults when the address is not the
// default one. User modes, the name and OSD files and the page's times stay.
#include "core/ram_para_block.h"

class FactoryReset {
public:
    // Level 3's network step: the default address, mask and gateway stored
    // and applied, unless the address already is the default (then nothing).
    // True when they were stored.
    static bool restoreNetwork();

    // The block part of a level (1..3) on `live`, compared with `shadow`:
    // the defaults copied in; when the LED width, height or splice then
    // differ from the shadow, the audio window index is cleared and true is
    // returned (the LED hand-shake is due).
    static bool restoreBlock(int level, RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow);

    // restoreBlock in one hand-off; when that write lands on the live block
    // (at once, or on a later tick while another thread holds it), the LED
    // hand-shake starts if it is due and both FPGAs run.
    static void reset(int level);
};
