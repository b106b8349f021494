#pragma once
// How the control links reach the cloud side without linking it: the cloud
// library fills these at start-up. Until it has, a reload fails (1) and the
// cloud link reads as not connected.
#include <cstdint>

class CloudHooks {
public:
    struct Functions {
        // Reloads the cloud properties from the cloud settings files: 0 when
        // they loaded, else 1.
        int (*reload)();
        // 1 while the cloud client's TCP connection is up.
        uint8_t (*connected)();
        // Wakes the cloud client for a pass (after g_rconfig_device_zavodezav
        // was raised).
        void (*wake)();
    };
    static void set(const Functions &functions);

    static int reload();
    static uint8_t connected();
    static void wake();
};
