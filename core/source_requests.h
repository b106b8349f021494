#pragma once
// Requests for the source manager that the scaler thread raises (rewrite an
// input's EDID, select the audio source again) and the host's SDI restart. The bytes live in the source
// manager (it derives from this class); the pointer below is where it
// publishes them (null until it exists), so that the scaler reaches them
// without depending on the input layer.
//
// Every request is an atomic byte that the source thread takes with
// exchange(0) before it serves it and puts back when serving failed, so a
// request raised while an earlier one is being served is never lost.
#include <atomic>
#include <cstdint>

class SourceRequests {
public:
    static constexpr int kInputs = 6;

    SourceRequests();
    SourceRequests(const SourceRequests &) = delete;
    SourceRequests &operator=(const SourceRequests &) = delete;

    // 1: the input's EDID must be written again (from its EDID setting in
    // the block, or from a host's uploaded image).
    std::atomic<uint8_t> edid_req[kInputs];
    // 1: the requested EDID has been written; the hot-plug cycle that makes
    // the source read it is still due.
    std::atomic<uint8_t> edid_done[kInputs];
    // 1: select the audio source again (starts at 1).
    std::atomic<uint8_t> audio_req{1};
    // 1: pulse the SDI receiver's reset (set by a host's register 17).
    std::atomic<uint8_t> sdi_restart_req{0};

    // edid_done := 0, then edid_req := 1 (an input outside 0..5 is ignored).
    void raise_edid(int input);
    void raise_audio();
};

// The source manager's requests (null until it exists).
extern std::atomic<SourceRequests *> g_source_requests;
