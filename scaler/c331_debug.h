#pragma once
// Debug lines of the scaler engine: printed in blue while g_debugSwitch is 254
// (C331_DBG) or while their print-enable group is on (C331_PRN). Each line
// goes out in one write, so lines from other threads never cut into it.
#include "core/debug_switch.h"
#include "platform/line_log.h"

#include <cstdarg>
#include <string>

inline void c331_print_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline void c331_print_line(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = "\033[1;34m" + platform::LineLog::vformat(fmt, ap);
    va_end(ap);
    // The colour ends before the closing line feed, so that the next line
    // does not start with it.
    const bool ended = !text.empty() && text.back() == '\n';
    if (ended)
        text.pop_back();
    text += ended ? "\033[0m\n" : "\033[0m";
    platform::LineLog::write(text);
}

#define C331_DBG(...)                                                                                                  \
    do {                                                                                                               \
        if (debugOn())                                                                                                 \
            c331_print_line(__VA_ARGS__);                                                                              \
    } while (0)

#define C331_PRN(enabled, ...)                                                                                         \
    do {                                                                                                               \
        if ((enabled) || debugOn())                                                                                    \
            c331_print_line(__VA_ARGS__);                                                                              \
    } while (0)
