// Time from a handed-off change to the parameter file on disk: a worker
// thread (as the scaler thread does) changes a persisted byte under
// para_mutex and raises event 1; the GUI thread's dispatcher saves the file
// (fsync'd). The clock stops when the file holds the new value. Prints p50 and
// p99 and fails when p99 reaches 20 ms.
#include "core/debug_switch.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/syncupdate.h"
#include "core/zuvrampara.h"
#include "k48_test_root.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

uint16_t brightnessOnDisk(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return 0xFFFF;
    const QByteArray a = f.readAll();
    const int off = int(RamPara::BRIGHTNESS) - 766;
    if (a.size() < off + 2)
        return 0xFFFF;
    return uint16_t(uint8_t(a[off]) | (uint8_t(a[off + 1]) << 8));
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    K48TestRoot root;
    g_debugSwitch = 0;
    ZuvRamPara::pInstance();
    SyncUpdate::pInstance();
    QObject::connect(ZuvRamPara::p_zuvrampara_config, &ZuvRamPara::sig_update_para, SyncUpdate::p_syncupdate,
                     &SyncUpdate::para_sync);
    const std::string file = root.file("/data/ram_device_info");

    const int runs = 300;
    std::vector<double> ms;
    ms.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const uint16_t value = uint16_t(i % 100);
        std::atomic<bool> handed{false};
        Clock::time_point start;
        std::thread scaler([&] {
            start = Clock::now();
            {
                ParaHandoff h;
                h.block().setU16(RamPara::BRIGHTNESS, value);
            }
            ZuvRamPara::p_zuvrampara_config->test_signal(1);
            handed = true;
        });
        // The GUI thread's event loop delivers the event and saves.
        while (!handed || brightnessOnDisk(file) != value)
            app.processEvents(QEventLoop::AllEvents, 1);
        const Clock::time_point end = Clock::now();
        scaler.join();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    const double p50 = percentile(ms, 0.50), p99 = percentile(ms, 0.99);
    std::printf("param_save: change handed off -> parameter file on disk (fsync'd), %d runs\n", runs);
    std::printf("param_save: p50 %.3f ms, p99 %.3f ms, max %.3f ms (limit 20 ms)\n", p50, p99,
                *std::max_element(ms.begin(), ms.end()));
    return p99 < 20.0 ? 0 : 1;
}
