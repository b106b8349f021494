#include "fpga/usb_upgrade.h"

#include "core/global.h"

bool usb_upgrade::requested() const
{
    return g_usb_grade.load() != 0;
}

void usb_upgrade::usb_upgrade_deal()
{
    // No step is built: the pass waits, the request stays.
}

bool usb_upgrade::start()
{
    return false;
}
