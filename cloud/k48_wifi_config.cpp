#include "cloud/k48_wifi_config.h"

#include <mutex>

K48_WIFI_CONFIG *K48_WIFI_CONFIG::p_wifi = nullptr;

K48_WIFI_CONFIG *K48_WIFI_CONFIG::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_wifi = new K48_WIFI_CONFIG; });
    return p_wifi;
}

K48_WIFI_CONFIG::K48_WIFI_CONFIG() = default;
