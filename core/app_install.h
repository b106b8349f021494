#pragma once
// The install of a new controller executable, shared by register 14 of the
// control protocol and the USB upgrade: the staged copy
// "/data/app/zuvK48N2" is made rwxr-xr-x and renamed over
// "/data/app/zuvK48N" (so the installed name never holds a file the launcher
// cannot start), and, unless the launcher file already starts it
// (g_update_status), the launcher file "/data/configs/led_load_config.ini"
// is rewritten to start it ([app-1] app_path, app_name); then "sync". Only
// an install that succeeded asks for the reboot, which the GUI's tick issues
// 300 ticks later.
#include <cstdint>

class app_install {
public:
    static const char *const kStagedPath;    // "/data/app/zuvK48N2"
    static const char *const kInstalledPath; // "/data/app/zuvK48N"
    static const char *const kAppPath;       // "/data/app/zuvK48N -platform linuxfb"
    static const char *const kAppName;       // "zuvK48N"

    // While no reboot is pending (g_app_reset_flag 0): installs the staged
    // executable and, when every step worked, sets g_app_reset_flag and
    // stamps G_reboot_tickTicks. 0 when installed or a reboot was already
    // pending, 1 when a step failed (no reboot is asked for; a missing staged
    // copy leaves the installed executable as it was).
    static uint32_t RegUpdate0E_install();

private:
    static bool install();
};
