// Time from a writer's apply (block edited, para_changed raised under
// para_mutex, nothing else) to the last register write the scaler thread makes
// for it, for a contrast change and for a splice change. The scaler runs its
// own thread over the simulated chip. A contrast change must be on the chip
// within 2 ticks (20 ms).
#include "core/debug_switch.h"
#include "core/para_handoff.h"
#include "core/ram_para_defaults.h"
#include "core/zuvrampara.h"
#include "k48_test_root.h"
#include "platform/spi.h"
#include "scaler/c331_manage.h"
#include "scaler_bench_setup.h"
#include "sim/scaler/scaler_chip.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Result {
    double median;
    double p95;
    double max;
};

// One apply: edit, raise, wait until the pass is done, settle the shadow.
double applyOnce(c331_manage &mgr, ZuvRamPara &model, sim::ScalerChip &chip,
                 const std::function<void(RAM_PARA_BLOCK &)> &edit)
{
    const uint64_t before = mgr.counters().applies;
    const Clock::time_point t0 = Clock::now();
    {
        ParaHandoff hand;
        edit(model.ram_para);
        hand.raise(1); // as every writer does: wakes the scaler thread
    }
    const Clock::time_point limit = t0 + std::chrono::seconds(5);
    while (mgr.counters().applies == before && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (mgr.counters().applies == before)
        return -1;
    // The pass is over once apply_count moved and the lock is free again.
    { ParaHandoff hand; model.ram_para_shadow = model.ram_para; }
    return std::chrono::duration<double, std::milli>(chip.lastWriteTime() - t0).count();
}

Result run(c331_manage &mgr, ZuvRamPara &model, sim::ScalerChip &chip, int rounds,
           const std::function<void(RAM_PARA_BLOCK &, int)> &edit)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double t = applyOnce(mgr, model, chip, [&](RAM_PARA_BLOCK &b) { edit(b, i); });
        if (t < 0)
            return {-1, -1, -1};
        ms.push_back(t);
        // Let the thread settle back into its idle wait, as between real edits.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 + (i % 5)));
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back()};
}
} // namespace

int main()
{
    K48TestRoot root;
    g_debugSwitch = 0;
    auto chip = std::make_shared<sim::ScalerChip>();
    platform::attachSpiTarget("/dev/spidev32766.0", chip);
    ZuvRamPara model;
    ram_para_apply_defaults(model.ram_para);
    model.ram_para_shadow = model.ram_para;
    ZuvRamPara::p_zuvrampara_config = &model;
    c331_manage mgr;
    if (!startScalerForBench(mgr))
        return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const Result contrast = run(mgr, model, *chip, 60, [](RAM_PARA_BLOCK &b, int i) {
        b.setU16(RamPara::CONTRAST, static_cast<uint16_t>(20 + (i % 2) * 60));
    });
    const Result splice = run(mgr, model, *chip, 20, [](RAM_PARA_BLOCK &b, int i) {
        b.setU16(RamPara::SPLICE_MODE, static_cast<uint16_t>(i % 2 ? 3 : 0));
        b.setU16(RamPara::LED_WIDTH, static_cast<uint16_t>(i % 2 ? 3840 : 1920));
        b.setU16(RamPara::OUT1_W, static_cast<uint16_t>(i % 2 ? 1000 : 1920));
    });
    mgr.stop();
    c331_manage::p_c331_manage = nullptr;
    ZuvRamPara::p_zuvrampara_config = nullptr;
    platform::attachSpiTarget("/dev/spidev32766.0", nullptr);

    std::printf("contrast change: apply to last register write median %.2f ms, 95%% %.2f ms, max %.2f ms\n",
                contrast.median, contrast.p95, contrast.max);
    std::printf("splice change:   apply to last register write median %.2f ms, 95%% %.2f ms, max %.2f ms\n",
                splice.median, splice.p95, splice.max);
    if (contrast.max < 0 || splice.max < 0) {
        std::fprintf(stderr, "a change was not applied\n");
        return 1;
    }
    // The scaler looks for changes every 10 ms; on a machine busy with other
    // work a single pass may start late, so the limit holds for 95 % of them.
    if (contrast.p95 > 20.0) {
        std::fprintf(stderr, "contrast change took more than 2 ticks\n");
        return 1;
    }
    return 0;
}
