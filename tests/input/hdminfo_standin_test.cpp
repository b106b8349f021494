// The host build's stand-in for the input receivers: records follow what the
// simulated board puts on the inputs, with the timing the simulated scaler's
// counters show for the same source.
#include "core/hdminfo.h"
#include "core/utils.h"
#include "input/hdminfo_standin.h"
#include "platform/input_signals.h"
#include "sim/scaler/scaler_board.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each case builds a record for one input, and the simulated scaler's timing for the same source
// on the chip port that input maps to. Totals and actives must agree, and pfreq must be htotal ×
// vtotal × hz in MHz: totals of 2200 × 1125 at 60 Hz would give 148.5.
TEST(HdminfoStandIn, RecordsMatchTheSimulatedCounters)
{
    struct Case {
        int input, w, h, hz;
        bool interlaced;
    } cases[] = {{2, 1920, 1080, 60, false}, {0, 1920, 1080, 50, true}, {4, 3840, 2160, 60, false}, {1, 1280, 720, 60, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.interlaced ? "i" : "p"));
        const HDMI_INFO r = hdminfo_standin::recordOf(c.input, true, c.w, c.h, c.hz, c.interlaced);
        const sim::Scenario::InputTiming in{true, c.w, c.h, c.hz, c.interlaced};
        const int port = sim::ScalerBoard::chipPortOf(c.input);
        const sim::ScalerInputTiming t = sim::ScalerBoard::timingOf(in, port);
        EXPECT_EQ(static_cast<int>(r.Htotal), t.htotal);
        EXPECT_EQ(static_cast<int>(r.Vtotal), t.vtotal);
        EXPECT_EQ(static_cast<int>(r.Hact), t.hactive);
        EXPECT_EQ(static_cast<int>(r.Vact), t.vactive);
        // Sync, back porch and active lines together fit in the total, which leaves the front
        // porch at zero or more.
        EXPECT_LE(r.Vsync + r.Vback + r.Vact, r.Vtotal);
        EXPECT_EQ(r.ip, c.interlaced ? 1u : 0u);
        // Inputs from 4 up give type 1 records. Only those records are checked for their lane
        // count.
        EXPECT_EQ(r.type, c.input >= 4 ? 1u : 0u);
        if (c.input >= 4) {
            EXPECT_EQ(static_cast<int>(r.lane), t.lanes);
        }
        EXPECT_EQ(r.nosignal, 0u);
        EXPECT_EQ(r.stable, 1u);
        EXPECT_NEAR(r.pfreq, t.htotal * t.vtotal * c.hz / 1e6, 0.01);
    }
    // An input that is not present and has all-zero timing.
    const HDMI_INFO none = hdminfo_standin::recordOf(3, false, 0, 0, 0, false);
    EXPECT_EQ(none.nosignal, 1u) << "an absent source is a stable record without signal";
    EXPECT_EQ(none.stable, 1u);
}

// publish takes the generation last seen and returns the current one. Passing ~0ull makes the
// first call write the records, and the returned g lets later calls ask only for changes.
TEST(HdminfoStandIn, PublishesOnlyChangesAndWakesTheWaiter)
{
    HDMI_INFO recs[6] = {};
    platform::InputSignal s[6];
    s[2] = platform::InputSignal{true, 1920, 1080, 60, false};
    s[4] = platform::InputSignal{true, 3840, 2160, 60, false};
    platform::InputSignals::setAll(s);
    // Values planted in records 4 and 5 show whether publish writes over them.
    recs[4].Hact = 123;
    recs[5].nosignal = 7;
    const uint64_t g = hdminfo_standin::publish(recs, ~0ull);
    EXPECT_EQ(recs[4].Hact, 123u) << "inputs 4 and 5 belong to their receivers' driver";
    EXPECT_EQ(recs[5].nosignal, 7u);
    EXPECT_EQ(recs[2].Hact, 1920u);
    EXPECT_EQ(recs[2].nosignal, 0u);
    // Input 3 was left default-constructed in s, so its record reports no signal.
    EXPECT_EQ(recs[3].nosignal, 1u);
    // A planted width reveals any rewrite made while the generation has not moved.
    recs[2].Hact = 7;
    EXPECT_EQ(hdminfo_standin::publish(recs, g), g);
    EXPECT_EQ(recs[2].Hact, 7u) << "nothing new: the records are left alone";
    // A change wakes a waiter well before its time-out.
    std::thread changer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s[2].present = false;
        platform::InputSignals::setAll(s);
    });
    const auto t0 = std::chrono::steady_clock::now();
    hdminfo_standin::waitChange(g, 5000);
    // Returning within 4 s means setAll woke the waiter, not the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    changer.join();
    // After the change, publishing with the old g writes input 2's record again.
    hdminfo_standin::publish(recs, g);
    EXPECT_EQ(recs[2].nosignal, 1u);
}

} // namespace
