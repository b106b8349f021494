#pragma once
// The FPGA engine's diagnostic lines: printed only while the debug switch is
// at 254.
#include "core/debug_switch.h"
#include "platform/line_log.h"

#include <cstdio>

template <typename... Args>
inline void engineSay(const char *format, Args... args)
{
    if (debugOn())
        platform::LineLog::print(format, args...);
}

inline void engineSay(const char *text)
{
    if (debugOn())
        platform::LineLog::print("%s", text);
}
