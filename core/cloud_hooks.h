#pragma once
// How the control links reach the cloud side without linking it (set by the
// start-up to the cloud client's functions), and the cloud client's
// reconnection request g_rconfig_device_zavodezav.
#include "core/hook.h"

#include <QMutex>
#include <cstdint>

class CloudHooks {
public:
    // The longest cloud set-up ("cloud_setinfo" data, without its 3-byte
    // head) the cloud settings loader takes; the control protocol refuses a
    // longer upload at its start.
    static constexpr uint32_t kSetinfoLengthLimit = 1024;

    // Reloads the cloud properties from the cloud settings files and wakes
    // the cloud client: true when they loaded (false while unset).
    static Hook<bool()> reload;
    // 1 while the cloud client's TCP connection is up (0 while unset).
    static Hook<uint8_t()> connected;
    // Wakes the cloud client for a pass.
    static Hook<void()> wake;

    // New cloud settings: raises g_rconfig_device_zavodezav (0 -> 1) and
    // wakes the cloud client, which reconnects.
    static void raise_reconnect();
    // Clears a raised g_rconfig_device_zavodezav: true when it was raised.
    static bool take_reconnect();

private:
    // Guards the flag's changes.
    static QMutex _reconfig_device_zavodezav_mutex;
};
