#pragma once
// Wi-Fi access-point manager.
// Created once at start-up; its work is not built yet.

class K48_WIFI_CONFIG {
public:
    static K48_WIFI_CONFIG *pInstance();
    static K48_WIFI_CONFIG *p_wifi;

private:
    K48_WIFI_CONFIG();
};
