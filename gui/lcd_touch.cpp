#include "gui/lcd_touch.h"

std::atomic<uint32_t> g_untouched_time{0};
lcd_touch *lcd_touch::p_lcd_touch = nullptr;

lcd_touch *lcd_touch::pInstance()
{
    if (!p_lcd_touch)
        p_lcd_touch = new lcd_touch();
    return p_lcd_touch;
}

lcd_touch::lcd_touch() = default;

void lcd_touch::auto_timeout_back() {}
