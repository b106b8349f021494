#include "core/cloud_hooks.h"

#include <atomic>

namespace {
std::atomic<int (*)()> g_reload{nullptr};
std::atomic<uint8_t (*)()> g_connected{nullptr};
std::atomic<void (*)()> g_wake{nullptr};
} // namespace

void CloudHooks::set(const Functions &functions)
{
    g_reload = functions.reload;
    g_connected = functions.connected;
    g_wake = functions.wake;
}

int CloudHooks::reload()
{
    int (*f)() = g_reload.load();
    return f ? f() : 1;
}

uint8_t CloudHooks::connected()
{
    uint8_t (*f)() = g_connected.load();
    return f ? f() : 0;
}

void CloudHooks::wake()
{
    if (void (*f)() = g_wake.load())
        f();
}
