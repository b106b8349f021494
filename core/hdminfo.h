#pragma once
// The source manager's per-input signal records: six records, one per
// receiver (index 0-5), of seventeen 32-bit fields. The source thread writes
// them under g_source_hdminfo_mutex; the scaler thread reads them
// under the same mutex. The records live in the source manager; the pointer
// below is where it publishes their address (null until it exists), so that
// the scaler reaches them without depending on the input layer.
#include "core/hook.h"

#include <QMutex>
#include <atomic>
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

// Address of the six records, and the mutex their readers and writers hold.
extern std::atomic<HDMI_INFO *> g_source_hdminfo;
extern QMutex g_source_hdminfo_mutex;

// Called by the source manager after it changed a record: the scaler thread
// takes the records up at once instead of at its next idle look.
void hdminfo_published();
// What hdminfo_published() calls (set by the start-up: the scaler's wake-up).
extern Hook<void()> g_hdminfo_listener;
