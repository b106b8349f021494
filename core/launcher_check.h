#pragma once
// Whether the board's launcher file already starts the installed executable.

class LauncherCheck {
public:
    static const char *const kLauncherPath;   // "/data/configs/led_load_config.ini"
    static const char *const kExpectedAppPath; // "/data/app/zuvK48N -platform linuxfb"

    // True when [app-1] app_path of the launcher file is exactly the expected text.
    static bool namesInstalledExecutable();
};
