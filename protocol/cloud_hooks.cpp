/*
 * Defines the cloud hooks and the reconnection request, and keeps the device-id text in step with
 * its bytes. raise_reconnect moves g_rconfig_device_zavodezav from 0 to 1 under the mutex, then
 * wakes the client; take_reconnect hands a raised flag back to 0. Both device-id paths rewrite the
 * text inside g_4G_property's update and compare the login fields before and after, so an
 * unchanged identity raises nothing.
 */
#include "protocol/cloud_hooks.h"

#include "core/global.h"

#include <QMutexLocker>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The device-id text from its bytes.
void putIdText(CloudHooks::Record &p)
{
    // Holds 24 digits plus the terminator that the last snprintf writes; each call's terminator is
    // overwritten by the next pair, so byte 0x0A gives "0A".
    char hex[25];
    for (size_t k = 0; k < 12; ++k)
        std::snprintf(hex + 2 * k, 3, "%02X", p[CloudHooks::ID_BYTES + k]);
    // Only the 24 digits are copied; the terminator is set at offset 24, just before ID_BYTES.
    std::memcpy(&p[CloudHooks::ID_TEXT], hex, 24);
    p[CloudHooks::ID_TEXT + 24] = 0;
}

bool sameRange(const CloudHooks::Record &a, const CloudHooks::Record &b, size_t at, size_t n)
{
    return std::equal(a.begin() + long(at), a.begin() + long(at + n), b.begin() + long(at));
}

// What a login names and where it goes are the same in both.
bool sameIdentity(const CloudHooks::Record &a, const CloudHooks::Record &b)
{
    return sameRange(a, b, CloudHooks::ID_TEXT, 24) && sameRange(a, b, CloudHooks::ID_BYTES, 12) &&
           sameRange(a, b, CloudHooks::SERVER, 4) && sameRange(a, b, CloudHooks::PORT, 2);
}

} // namespace

Hook<bool()> CloudHooks::reload{"CloudHooks::reload"};
Hook<uint8_t()> CloudHooks::connected{"CloudHooks::connected"};
Hook<void()> CloudHooks::wake{"CloudHooks::wake"};
QMutex CloudHooks::_reconfig_device_zavodezav_mutex;

void CloudHooks::raise_reconnect()
{
    {
        QMutexLocker lock(&_reconfig_device_zavodezav_mutex);
        // Only 0 becomes 1; any other value is left as it stands.
        if (g_rconfig_device_zavodezav.load() == 0)
            g_rconfig_device_zavodezav = 1;
    }
    wake();
}

bool CloudHooks::take_reconnect()
{
    // The unlocked check skips the mutex when nothing was raised; the exchange under the lock
    // gives true to one caller per raise.
    if (g_rconfig_device_zavodezav.load() != 1)
        return false;
    QMutexLocker lock(&_reconfig_device_zavodezav_mutex);
    return g_rconfig_device_zavodezav.exchange(0) == 1;
}

void CloudHooks::reload_device_id(const Record &before)
{
    const Record now = g_4G_property.update([](Record &p) {
        putIdText(p);
        return p;
    });
    if (!sameIdentity(before, now))
        raise_reconnect();
}

void CloudHooks::set_device_id(const uint8_t *bytes, size_t n)
{
    // Filled inside the update, so it is the record just before this change.
    Record before{};
    const Record now = g_4G_property.update([&](Record &p) {
        before = p;
        // At most 12 bytes: with n = 5, bytes 0-4 change and 5-11 keep theirs.
        std::memcpy(&p[ID_BYTES], bytes, std::min<size_t>(n, 12));
        putIdText(p);
        return p;
    });
    if (!sameIdentity(before, now))
        raise_reconnect();
}
