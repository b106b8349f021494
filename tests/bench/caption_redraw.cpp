// Time of one caption redraw of a 64-line caption of 128 characters a line,
// justified (every character its own character run), against the same run's
// replay of the very register writes that redraw made, one write at a time
// through c331_drv, over the simulated chip. The redraw may take at most 1.5
// times its own register traffic: the engine's own work stays small beside
// the chip access.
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
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;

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

    chip->clearLog();
    const uint64_t framesBefore = chip->frameCount();
    const Clock::time_point r0 = Clock::now();
    mgr.update_osd(mgr.c331Fd());
    const double redrawMs = std::chrono::duration<double, std::milli>(Clock::now() - r0).count();
    const std::vector<sim::ScalerChip::Frame> writes = chip->writes();
    // Every frame of the redraw is still in the chip's log (a ring).
    const uint64_t frames = chip->frameCount() - framesBefore;
    if (writes.size() < 64 * 128 * 5 || frames > sim::ScalerChip::kLogLimit) {
        std::fprintf(stderr, "unexpected register traffic: %zu writes in %llu frames\n", writes.size(),
                     static_cast<unsigned long long>(frames));
        return 2;
    }

    c331_drv drv;
    const int fd = drv.initialize();
    drv.init_reg_acc_param();
    const Clock::time_point w0 = Clock::now();
    for (const auto &w : writes)
        drv.write_C331(fd, static_cast<uint32_t>(w.bank) << 16 | static_cast<uint32_t>(w.reg) << 8 | 1, w.value, 0);
    const double replayMs = std::chrono::duration<double, std::milli>(Clock::now() - w0).count();

    const double ratio = redrawMs / replayMs;
    std::printf("caption redraw (64 x 128, justified): %.1f ms, %zu register writes\n", redrawMs, writes.size());
    std::printf("the same writes through c331_drv: %.1f ms\n", replayMs);
    std::printf("ratio: %.2f (limit 1.5)\n", ratio);
    c331_manage::p_c331_manage = nullptr;
    ZuvRamPara::p_zuvrampara_config = nullptr;
    platform::attachSpiTarget("/dev/spidev32766.0", nullptr);
    return ratio <= 1.5 ? 0 : 1;
}
