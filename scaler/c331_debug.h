#pragma once
// Debug lines of the scaler engine: printed in blue while g_debugSwitch is 254
// (C331_DBG) or while their print-enable group is on (C331_PRN). Each line
// goes out in one write, so lines from other threads never cut into it.
#include "core/global.h"

#include <cstdarg>
#include <cstdio>
#include <string>

inline void c331_print_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline void c331_print_line(const char *fmt, ...)
{
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    std::string text = "\033[1;34m";
    if (static_cast<size_t>(n) < sizeof small) {
        text.append(small, static_cast<size_t>(n));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        va_start(ap, fmt);
        vsnprintf(&big[0], big.size(), fmt, ap);
        va_end(ap);
        text.append(big.data(), static_cast<size_t>(n));
    }
    text += "\033[0m";
    fputs(text.c_str(), stdout);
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
