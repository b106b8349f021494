// Time from a writer's apply of a four-window layout change (block edited,
// para_changed raised under para_mutex) to the last register write the
// scaler thread makes for it, over the simulated chip with a 1920x1080 60 Hz
// input on input 2. Also counts the output applies (set_output) each change
// takes: the dispatcher coalesces a pass's window changes into one.
#include "core/debug_switch.h"
#include "core/para_handoff.h"
#include "core/hdminfo.h"
#include "core/ram_para_defaults.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "k48_test_root.h"
#include "platform/spi.h"
#include "scaler/c331_manage.h"
#include "scaler_bench_setup.h"
#include "sim/scaler/scaler_board.h"
#include "sim/scaler/scaler_chip.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// The record a receiver publishes for a 1920x1080 60 Hz picture (CEA
// blanking), or one without signal.
HDMI_INFO recordOf(bool present)
{
    HDMI_INFO r{};
    r.stable = 1;
    r.nosignal = present ? 0 : 1;
    if (!present)
        return r;
    r.Hact = 1920;
    r.Htotal = 2200;
    r.Hsync = 44;
    r.Hback = 148;
    r.Hpol = 1;
    r.Vact = 1080;
    r.Vtotal = 1125;
    r.Vsync = 5;
    r.Vback = 36;
    r.Vpol = 1;
    r.pfreq = 148.5f;
    return r;
}

// Quadrants of a 1920x1080 canvas, or four columns.
void layout(RAM_PARA_BLOCK &b, int variant)
{
    for (int w = 0; w < 4; ++w) {
        const size_t r = RamPara::window(w);
        const int x = variant ? w * 480 : (w % 2) * 960;
        const int y = variant ? 0 : (w / 2) * 540;
        b.setU16(r + RamPara::WIN_ON, 1);
        b.setU16(r + RamPara::WIN_X, static_cast<uint16_t>(x));
        b.setU16(r + RamPara::WIN_Y, static_cast<uint16_t>(y));
        b.setU16(r + RamPara::WIN_W, static_cast<uint16_t>(variant ? 480 : 960));
        b.setU16(r + RamPara::WIN_H, static_cast<uint16_t>(variant ? 1080 : 540));
        b.setU16(r + RamPara::WIN_SOURCE, 2);
        b.setU16(RamPara::priority(w), static_cast<uint16_t>(w));
    }
    for (int w = 4; w < 6; ++w)
        b.setU16(RamPara::window(w) + RamPara::WIN_ON, 0);
}
} // namespace

int main()
{
    K48TestRoot root;
    g_debugSwitch = 0;
    auto chip = std::make_shared<sim::ScalerChip>();
    platform::attachSpiTarget("/dev/spidev32766.0", chip);
    HDMI_INFO records[6];
    for (int i = 0; i < 6; ++i)
        records[i] = recordOf(i == 2);
    SourceHdminfo::publish(records);
    sim::Scenario::InputTiming in{true, 1920, 1080, 60, false};
    chip->setInputTiming(1, sim::ScalerBoard::timingOf(in, 1));
    // Every input intake holds the counters (00:29): not part of an apply.
    chip->setUntimedRegister(0x00, 0x29);

    ZuvRamPara model;
    ram_para_apply_defaults(model.ram_para);
    layout(model.ram_para, 0);
    model.ram_para_shadow = model.ram_para;
    ZuvRamPara::p_zuvrampara_config = &model;
    c331_manage mgr;
    if (!startScalerForBench(mgr))
        return 2;
    // Let the input be taken up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const int rounds = 20;
    std::vector<double> ms;
    std::vector<uint32_t> applies;
    for (int i = 0; i < rounds; ++i) {
        const uint64_t before = mgr.counters().applies;
        const uint32_t outputs = mgr.counters().outputs;
        const Clock::time_point t0 = Clock::now();
        {
            ParaHandoff hand;
            layout(model.ram_para, (i + 1) % 2);
            hand.raise(1);
        }
        mgr.wake();
        const Clock::time_point limit = t0 + std::chrono::seconds(10);
        while (mgr.counters().applies == before && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (mgr.counters().applies == before) {
            std::fprintf(stderr, "a layout change was not applied\n");
            return 1;
        }
        // The pass is over when the lock is free; then wait until the writes stop.
        { ParaHandoff hand; model.ram_para_shadow = model.ram_para; }
        Clock::time_point last = chip->lastWriteTime();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            const Clock::time_point now = chip->lastWriteTime();
            if (now == last)
                break;
            last = now;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(last - t0).count());
        applies.push_back(mgr.counters().outputs - outputs);
    }
    mgr.stop();
    c331_manage::p_c331_manage = nullptr;
    ZuvRamPara::p_zuvrampara_config = nullptr;
    SourceHdminfo::publish(nullptr);
    platform::attachSpiTarget("/dev/spidev32766.0", nullptr);

    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const uint32_t maxApplies = *std::max_element(applies.begin(), applies.end());
    std::printf("four-window layout change: apply to last register write median %.2f ms, 95%% %.2f ms, max %.2f ms\n",
                sorted[sorted.size() / 2], sorted[sorted.size() * 95 / 100], sorted.back());
    std::printf("output applies (set_output) per layout change: at most %u\n", maxApplies);
    if (maxApplies != 1) {
        std::fprintf(stderr, "a layout change took more than one output apply\n");
        return 1;
    }
    return 0;
}
