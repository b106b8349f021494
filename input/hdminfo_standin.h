#pragma once
// Stand-in for the input receivers: until the receiver drivers run, the
// source thread fills its six hdminfo records from what the board reports
// on its inputs (platform::InputSignals: the simulated board's scenario; the
// processor board reports nothing, and the stand-in stays idle there). The timing follows the counters of the
// simulated scaler: standard blanking of 280 pixels (front 88, sync 44,
// back 148) and 45 lines (front 4, sync 5, back 36); an interlaced input
// gives half the lines per field. Record index i is input i; inputs 4 and
// 5 are read by their V-by-One receivers' driver and not filled here.
#include "core/hdminfo.h"

#include <cstdint>

class hdminfo_standin {
public:
    // Inputs from this one on have receiver drivers and are left alone.
    static constexpr int kFirstDriven = 4;
    // True when the board reports its inputs, so the stand-in has work.
    static bool active();
    // The record an input with this picture gives (nosignal when absent).
    static HDMI_INFO recordOf(int input, bool present, int width, int height, int refresh, bool interlaced);
    // Publishes the scenario's inputs into `records` under
    // Utils::_source_hdminfo_mutex when they changed since generation `seen`;
    // returns the generation published.
    static uint64_t publish(HDMI_INFO records[6], uint64_t seen);
    // Waits (without spinning) for the next change of the inputs.
    static void waitChange(uint64_t seen, int timeoutMs);
};
