#pragma once
// Stand-in for the V-by-One receivers of inputs 4-5: until their driver
// runs, the source thread fills hdminfo records 4 and 5 from what the board reports
// on its inputs (platform::InputSignals: the simulated board's scenario; the
// processor board reports nothing, and the stand-in stays idle there). The timing follows the counters of the
// simulated scaler: standard blanking of 280 pixels (front 88, sync 44,
// back 148) and 45 lines (front 4, sync 5, back 36); an interlaced input
// gives half the lines per field. Record index i is input i.
#include "core/hdminfo.h"

#include <cstdint>

class hdminfo_standin {
public:
    // The records it fills: kFirstInput..5 (inputs 0-3 have their driver).
    static constexpr int kFirstInput = 4;
    // True when the board reports its inputs, so the stand-in has work.
    static bool active();
    // The record an input with this picture gives (nosignal when absent).
    static HDMI_INFO recordOf(int input, bool present, int width, int height, int refresh, bool interlaced);
    // Publishes the scenario's inputs 4-5 into `records` under
    // Utils::_source_hdminfo_mutex when they changed since generation `seen`;
    // returns the generation published.
    static uint64_t publish(HDMI_INFO records[6], uint64_t seen);
    // Waits (without spinning) for the next change of the inputs.
    static void waitChange(uint64_t seen, int timeoutMs);
};
