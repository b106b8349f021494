/*
 * Backs the cloud hooks and the reconnection flag, whose 0-to-1 raise and 1-to-0 take both run
 * under one mutex.
 */
#include "core/cloud_hooks.h"

#include "core/global.h"

#include <QMutexLocker>

Hook<bool()> CloudHooks::reload{"CloudHooks::reload"};
Hook<uint8_t()> CloudHooks::connected{"CloudHooks::connected"};
Hook<void()> CloudHooks::wake{"CloudHooks::wake"};
QMutex CloudHooks::_reconfig_device_zavodezav_mutex;

void CloudHooks::raise_reconnect()
{
    {
        QMutexLocker lock(&_reconfig_device_zavodezav_mutex);
        if (g_rconfig_device_zavodezav.load() == 0)
            g_rconfig_device_zavodezav = 1;
    }
    wake();
}

bool CloudHooks::take_reconnect()
{
    // Unlocked early out; the exchange under the lock clears the flag, so of two racing callers
    // only one gets true.
    if (g_rconfig_device_zavodezav.load() != 1)
        return false;
    QMutexLocker lock(&_reconfig_device_zavodezav_mutex);
    return g_rconfig_device_zavodezav.exchange(0) == 1;
}
