#pragma once
// Debug lines of the scaler engine: printed in blue while g_debugSwitch is 254.
#include "core/global.h"

#include <cstdio>

#define C331_DBG(...)                                                                                                  \
    do {                                                                                                               \
        if (debugOn()) {                                                                                               \
            printf("\033[1;34m");                                                                                      \
            printf(__VA_ARGS__);                                                                                       \
            printf("\033[0m");                                                                                         \
        }                                                                                                              \
    } while (0)
