// The GUI tick while the machine state page is in front and refreshes its
// port strip (event 11, every 20 ms), first with the FPGA side idle, then
// while the FPGA configuration flashes are erased and programmed over and
// over on another thread (the parameter save: sector erase, program, read
// back; each erase keeps the simulated chip busy for a while). The page asks
// the engine for the link state on the GUI thread; that answer must not wait
// for the bus. Prints the largest gap between two ticks, idle and while
// erasing, and their ratio; fails when the ratio reaches 2.
#include "app/wiring.h"
#include "bench_median.h"
#include "core/debug_switch.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "gui/mainwindow.h"
#include "gui/page_frame.h"
#include "gui/system/machinestate.h"
#include "k48_test_root.h"
#include "platform/host/host_soc.h"
#include "sim/fpga/fpga_board.h"
#include "sim/fpga/spi_nor_sim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Runs the event loop for `ms` with the 10 ms tick and the page's refreshes;
// the largest gap between two ticks in milliseconds.
double largestTickGap(int ms)
{
    QElapsedTimer since;
    double largest = 0;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        g_mainwindow->slot_update_timer_ticks();
        if (ticks++ > 2)  // the first ticks carry the start
            largest = std::max(largest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [] {
        if (g_machinestate)
            g_machinestate->syncUpdate(11);
    });
    since.start();
    tick.start(10);
    refresh.start(20);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return largest;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    K48TestRoot root;
    g_debugSwitch = 0;
    platform::HostSoc::instance().reset();
    sim::FpgaBoard::install();
    ZuvRamPara::pInstance()->load();
    Wiring::wirePages();
    PageFrame::setNonBlocking(true);

    fpga_manage engine;
    if (engine.initialize() != 0) {
        std::fprintf(stderr, "FPGA engine not available\n");
        return 1;
    }
    // Both FPGAs run, twelve links each (the strip shows every port online).
    for (int f = 0; f < 2; ++f) {
        fpga_manage::p_fpga_manage->bus().mirrors().setReg(f, 80, 3);
        fpga_manage::p_fpga_manage->bus().mirrors().setReg(f, 128, 0xFF);
        fpga_manage::p_fpga_manage->bus().mirrors().setReg(f, 144, 0x0F);
        sim::FpgaBoard::flash(f)->flash().setBusyPolls(8);
    }
    g_mainwindow = new MainWindow();
    g_mainwindow->show();
    PageFrame::open(g_machinestate, PageId::MainWindow);

    // Idle and erasing runs alternate, five of each; each side's figure is
    // the median of its runs' largest gaps (one run disturbed by another
    // program on the machine does not decide).
    const int runMs = 1500;
    std::atomic<bool> stop{false};
    std::atomic<bool> erase{false};
    std::atomic<int> saves{0};
    std::thread flashing([&] {
        while (!stop.load()) {
            if (!erase.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            engine.param_save_flash(0);
            engine.param_save_flash(1);
            ++saves;
        }
    });
    std::vector<double> idleGaps, erasingGaps;
    for (int run = 0; run < 5; ++run) {
        erase = false;
        idleGaps.push_back(largestTickGap(runMs));
        erase = true;
        erasingGaps.push_back(largestTickGap(runMs));
    }
    stop = true;
    flashing.join();
    const double idle = median(idleGaps);
    const double erasing = median(erasingGaps);

    const double ratio = erasing / std::max(idle, 0.001);
    std::printf("largest GUI tick gap, machine state page in front: idle %.2f ms, flash erasing %.2f ms "
                "(%d parameter saves), ratio %.2f\n",
                idle, erasing, saves.load(), ratio);
    sim::FpgaBoard::uninstall();
    if (saves.load() == 0) {
        std::fprintf(stderr, "no flash was erased\n");
        return 1;
    }
    return ratio < 2.0 ? 0 : 1;
}
