/*
 * Keeps the address of the six input records behind one mutex. publish swaps the address and
 * returns the old one, read and readAll copy records out under the lock, and hdminfo_published
 * runs the listener hook, which does nothing while unset.
 */
#include "core/hdminfo.h"

#include <algorithm>

QMutex SourceHdminfo::_source_hdminfo_mutex;
HDMI_INFO *SourceHdminfo::records_ = nullptr;
Hook<void()> g_hdminfo_listener{"g_hdminfo_listener"};

HDMI_INFO *SourceHdminfo::publish(HDMI_INFO *records)
{
    QMutexLocker lock(&_source_hdminfo_mutex);
    HDMI_INFO *before = records_;
    records_ = records;
    return before;
}

bool SourceHdminfo::read(int index, HDMI_INFO &out)
{
    QMutexLocker lock(&_source_hdminfo_mutex);
    if (!records_ || index < 0 || index >= kRecords)
        return false;
    out = records_[index];
    return true;
}

bool SourceHdminfo::readAll(HDMI_INFO (&out)[kRecords])
{
    QMutexLocker lock(&_source_hdminfo_mutex);
    if (!records_)
        return false;
    std::copy(records_, records_ + kRecords, out);
    return true;
}

void hdminfo_published() { g_hdminfo_listener(); }
