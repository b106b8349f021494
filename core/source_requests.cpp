/*
 * Defines the published request pointer and the requests' starting values.
 */
#include "core/source_requests.h"

std::atomic<SourceRequests *> g_source_requests{nullptr};

SourceRequests::SourceRequests()
{
    for (int i = 0; i < kInputs; ++i) {
        edid_req[i] = 0;
        edid_done[i] = 0;
    }
}

void SourceRequests::raise_edid(int input)
{
    if (input < 0 || input >= kInputs)
        return;
    // Clearing edid_done before raising edid_req means a reader that sees the new request never
    // sees the earlier done flag with it.
    edid_done[input] = 0;
    edid_req[input] = 1;
}

void SourceRequests::raise_audio() { audio_req = 1; }
