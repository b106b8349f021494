// Time of one caption redraw of a 64-line caption of 128 characters a line,
// justified (every character its own character run), against the same run's
// replay of the very register traffic that redraw made, one access at a time
// through c331_drv, over the simulated chip: its writes and its reads (the
// drawing engine's busy polls), in their order. The redraw may take at most
// 1.5 times its own register traffic: the engine's own work stays small
// beside the chip access. The replay of the writes alone, which leaves out
// the polls the redraw must make, is printed beside it.
// Redraws and replays alternate, five rounds; the medians are judged.
#include "bench_median.h"
#include "core/debug_switch.h"
#include "core/para_handoff.h"
#include "core/ram_para_defaults.h"
#include "core/zuvrampara.h"
#include "drivers/c331_drv.h"
#include "k48_test_root.h"
#include "platform/spi.h"
#include "scaler/c331_manage.h"
#include "sim/scaler/scaler_chip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr double kLimit = 1.5;

// Replays the redraw's register traffic through the driver, one access at a
// time: its writes, and with `reads` its reads too, in their order. The
// time it took in milliseconds.
double replay(c331_drv &drv, int fd, const std::vector<sim::ScalerChip::Frame> &traffic, bool reads)
{
    const Clock::time_point t0 = Clock::now();
    for (const auto &f : traffic) {
        const uint32_t code = static_cast<uint32_t>(f.bank) << 16 | static_cast<uint32_t>(f.reg) << 8 | 1;
        if (f.kind == sim::ScalerChip::FrameKind::Write)
            drv.write_C331(fd, code, f.value, 0);
        else if (reads && f.kind == sim::ScalerChip::FrameKind::Read)
            drv.read_C331(fd, code, 0);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string menuFile()
{
    std::string text;
    for (int i = 0; i < 64; ++i) {
        if (i)
            text += "\\n";
        for (int k = 0; k < 128; ++k)
            text += static_cast<char>('A' + (i + k) % 26);
    }
    return "{\"name\": \"bench\", \"osdcount\": 1, \"oactcount\": 1, \"menu\": [{\"type\": 0, \"status\": \"on\", "
           "\"pos\": {\"x\": 0, \"y\": 0, \"w\": 3000, \"h\": 2000}, \"act\": {\"effect\": 0, \"speed\": 0, "
           "\"staytime\": 0, \"h_align\": \"justify\"}, \"backpara\": {\"enable\": \"on\", \"color\": \"000080\"}, "
           "\"fontpara\": {\"startx\": 0, \"starty\": 0, \"fontw\": 32, \"fonth\": 32, \"wordspace\": 0, "
           "\"verticalspace\": 0, \"color\": \"FFFFFF\"}, \"texts\": [\"" +
           text + "\"]}]}";
}
} // namespace

int main()
{
    K48TestRoot root;
    g_debugSwitch = 0;
    auto chip = std::make_shared<sim::ScalerChip>();
    platform::attachSpiTarget("/dev/spidev32766.0", chip);
    {
        const QString path = QString::fromStdString(root.file("/data/configs/omenu.json"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        f.write(menuFile().c_str());
    }
    ZuvRamPara model;
    ram_para_apply_defaults(model.ram_para);
    model.ram_para_shadow = model.ram_para;
    ZuvRamPara::p_zuvrampara_config = &model;
    c331_manage mgr;
    c331_manage::p_c331_manage = &mgr;
    for (int i = 0; i < 20 && mgr.setupState() < 8; ++i)
        mgr.setupPass();
    if (mgr.setupState() != 8) {
        std::fprintf(stderr, "scaler did not reach its dispatch state\n");
        return 2;
    }
    // The caption switched on: the dispatcher loads the file and draws it once.
    {
        ParaHandoff hand;
        model.ram_para_shadow = model.ram_para;
        model.ram_para.setU16(RamPara::OSD_ENABLE, 1);
        ParaHandoff::changed() = 1;
    }
    mgr.c331managerdeal(nullptr);
    const c331_osd::Params &p = mgr.osd().params();
    if (p.g_unicode_line != 64 || p.g_osd_h_alignment_vardo != 3) {
        std::fprintf(stderr, "caption not loaded (%d lines, alignment %d)\n", p.g_unicode_line,
                     p.g_osd_h_alignment_vardo);
        return 2;
    }

    c331_drv drv;
    const int fd = drv.initialize();
    drv.init_reg_acc_param();
    std::vector<double> redraws, writeReplays, replays;
    size_t writeCount = 0;
    for (int round = 0; round < kRounds; ++round) {
        chip->clearLog();
        const uint64_t framesBefore = chip->frameCount();
        const Clock::time_point r0 = Clock::now();
        mgr.update_osd(mgr.c331Fd());
        redraws.push_back(std::chrono::duration<double, std::milli>(Clock::now() - r0).count());
        const std::vector<sim::ScalerChip::Frame> traffic = chip->frames();
        // Every frame of the redraw is still in the chip's log (a ring).
        const uint64_t frames = chip->frameCount() - framesBefore;
        writeCount = size_t(std::count_if(traffic.begin(), traffic.end(), [](const sim::ScalerChip::Frame &f) {
            return f.kind == sim::ScalerChip::FrameKind::Write;
        }));
        if (writeCount < 64 * 128 * 5 || frames > sim::ScalerChip::kLogLimit) {
            std::fprintf(stderr, "unexpected register traffic: %zu writes in %llu frames\n", writeCount,
                         static_cast<unsigned long long>(frames));
            return 2;
        }
        writeReplays.push_back(replay(drv, fd, traffic, false));
        replays.push_back(replay(drv, fd, traffic, true));
    }
    const double redrawMs = median(redraws), writeReplayMs = median(writeReplays), replayMs = median(replays);
    const double ratio = redrawMs / replayMs;
    std::printf("caption redraw (64 x 128, justified): %.1f ms, %zu register writes\n", redrawMs, writeCount);
    std::printf("the same writes through c331_drv: %.1f ms\n", writeReplayMs);
    std::printf("the same writes and reads through c331_drv: %.1f ms\n", replayMs);
    std::printf("medians of %d rounds; ratio to the writes alone: %.2f\n", kRounds, redrawMs / writeReplayMs);
    std::printf("ratio: %.2f (limit %.1f)\n", ratio, kLimit);
    c331_manage::p_c331_manage = nullptr;
    ZuvRamPara::p_zuvrampara_config = nullptr;
    platform::attachSpiTarget("/dev/spidev32766.0", nullptr);
    return ratio <= kLimit ? 0 : 1;
}
