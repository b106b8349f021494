#include "core/hdminfo.h"

std::atomic<HDMI_INFO *> g_source_hdminfo{nullptr};
