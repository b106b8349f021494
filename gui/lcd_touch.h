#pragma once
// Touch idle handling, polled by the tick.
#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> g_untouched_time;

class lcd_touch {
public:
    static lcd_touch *pInstance();
    static lcd_touch *p_lcd_touch;
    void auto_timeout_back();

private:
    lcd_touch();
};
