#include "core/hdminfo.h"

std::atomic<HDMI_INFO *> g_source_hdminfo{nullptr};
QMutex g_source_hdminfo_mutex;
Hook<void()> g_hdminfo_listener{"g_hdminfo_listener"};

void hdminfo_published() { g_hdminfo_listener(); }
