#include "core/hdminfo.h"

#include "scaler/c331_manage.h"

std::atomic<HDMI_INFO *> g_source_hdminfo{nullptr};

void hdminfo_published()
{
    if (c331_manage *scaler = c331_manage::p_c331_manage)
        scaler->recordsChanged();
}
