#include "core/hdminfo.h"

std::atomic<HDMI_INFO *> g_source_hdminfo{nullptr};
std::atomic<void (*)()> g_hdminfo_listener{nullptr};

void hdminfo_published()
{
    if (void (*listener)() = g_hdminfo_listener.load())
        listener();
}
