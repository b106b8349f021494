#pragma once
// The source manager's per-input signal records: six records, one per
// receiver (index 0-5), of seventeen 32-bit fields. The records live in the
// source manager (vardosource::hdminfo); it publishes their address here
// once it exists, so that the scaler reaches them without depending on the
// input layer. The receiver drivers write them on the source thread, the
// scaler thread reads them; every read and write goes through SourceHdminfo,
// which holds the records' lock for the whole of it.
#include "core/hook.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdint>

struct HDMI_INFO {
    uint32_t Hact, Hsync, Hback, Hpol, Htotal;
    uint32_t Vact, Vsync, Vback, Vpol, Vtotal;
    float pfreq;       // MHz
    uint32_t type;     // 0 parallel receiver, 1 V-by-One receiver
    uint32_t datamode; // 0 SDR, 1 DDR
    uint32_t lane;
    uint32_t ip;       // 1 interlaced
    uint32_t nosignal;
    uint32_t stable;
};
static_assert(sizeof(HDMI_INFO) == 17 * 4, "hdminfo record is 17 words");

class SourceHdminfo {
public:
    static constexpr int kRecords = 6;

    // Makes `records` (six of them) the published ones, or withdraws them
    // (null); answers the address published before.
    static HDMI_INFO *publish(HDMI_INFO *records);

    // A copy of record `index`, or of all six, taken under the lock. False,
    // and `out` untouched, while no records are published (or the index is
    // not 0-5).
    static bool read(int index, HDMI_INFO &out);
    static bool readAll(HDMI_INFO (&out)[kRecords]);

    // Runs `change(record)` on record `index` under the lock, so that a
    // reader sees the record as it was before or after the whole change.
    // False, and `change` not run, while no records are published (or the
    // index is not 0-5). `change` takes no other lock and calls no hook.
    template <typename Change>
    static bool update(int index, Change &&change)
    {
        QMutexLocker lock(&_source_hdminfo_mutex);
        if (!records_ || index < 0 || index >= kRecords)
            return false;
        change(records_[index]);
        return true;
    }

private:
    // Guards records_ and the records it points at.
    static QMutex _source_hdminfo_mutex;
    static HDMI_INFO *records_;
};

// Called by the source manager after it changed a record: the scaler thread
// takes the records up at once instead of at its next idle look.
void hdminfo_published();
// What hdminfo_published() calls (set by the start-up: the scaler's wake-up).
extern Hook<void()> g_hdminfo_listener;
