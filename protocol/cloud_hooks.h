#pragma once
// How the control links reach the cloud side above them without linking it
// (the start-up binds the hooks to the cloud client it built), and the cloud
// client's reconnection request g_rconfig_device_zavodezav.
#include "core/hook.h"
#include "core/shared_record.h"

#include <QMutex>
#include <cstddef>
#include <cstdint>

class CloudHooks {
public:
    // The longest cloud set-up ("cloud_setinfo" data, without its 3-byte
    // head) the cloud settings loader takes; the control protocol refuses a
    // longer upload at its start.
    static constexpr uint32_t kSetinfoLengthLimit = 1024;

    // The fields of the cloud record g_4G_property a login names and goes
    // to: the device id as text (24 characters, then 0) and as 12 bytes (the
    // frame header's), the server address (4 bytes) and port (u16
    // little-endian).
    static constexpr size_t ID_TEXT = 0, ID_BYTES = 25, SERVER = 68, PORT = 126;
    using Record = SharedRecord<132>::Bytes;

    // Reloads the cloud properties from the cloud settings files and wakes
    // the cloud client: true when they loaded (false while unset). The
    // loading does not need the client: it is set before the client exists.
    static Hook<bool()> reload;
    // 1 while the cloud client's TCP connection is up (0 while unset: before
    // the start-up built the client).
    static Hook<uint8_t()> connected;
    // Wakes the cloud client for a pass (nothing while unset).
    static Hook<void()> wake;

    // New cloud settings: raises g_rconfig_device_zavodezav (0 -> 1) and
    // wakes the cloud client, which reconnects.
    static void raise_reconnect();
    // Clears a raised g_rconfig_device_zavodezav: true when it was raised.
    static bool take_reconnect();

    // After the device id or the server was changed: the device-id text is
    // reloaded from the 12 bytes (24 upper-case hex digits), so a login's body
    // names the id its header carries, and when the id, the server address or
    // its port now differ from `before`, a connected cloud link is asked to
    // log in again with them (raise_reconnect).
    static void reload_device_id(const Record &before);
    // A device id set by a host: the first `n` of the 12 bytes (the others
    // keep theirs) and the text reloaded from them in one locked step, then
    // the reconnection as above.
    static void set_device_id(const uint8_t *bytes, size_t n);

private:
    // Guards the flag's changes.
    static QMutex _reconfig_device_zavodezav_mutex;
};
