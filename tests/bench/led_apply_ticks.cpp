// The GUI tick while the LED size is applied: the engines on the simulated
// board as the program starts them (scaler, FPGA and source threads), the
// main window's 10 ms tick, the output set-up page open. First the run idles,
// then Apply of a horizontal splice changes the canvas layout and runs the LED
// hand-shake: the FPGAs go dark, the scaler sets up its panel, the FPGAs are
// reset and come back up. Idle runs and applies alternate, five of each. The
// largest gap between two ticks during an apply is set against the largest
// gap while idle, the median of the runs on each side; the ratio must stay
// below 2 (the GUI thread never waits for the block's mutex or the
// hand-shake).
#include "app/wiring.h"
#include "bench_median.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/page_id.h"
#include "core/para_handoff.h"
#include "core/syncupdate.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "fpga/led_handshake.h"
#include "gui/mainwindow.h"
#include "gui/page_frame.h"
#include "gui/setup/outputset.h"
#include "gui/system/option.h"
#include "input/vardosource.h"
#include "k48_test_root.h"
#include "gui/screen_stack.h"
#include "scaler/c331_manage.h"
#include "sim/board.h"
#include "sim/fpga/fpga_board.h"
#include "sim/fpga/fpga_sim.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {
using Clock = std::chrono::steady_clock;

// The largest gap between the GUI's ticks, from a start mark on.
struct TickGaps {
    Clock::time_point last{};
    double largestMs = 0;
    void tick()
    {
        const Clock::time_point now = Clock::now();
        if (last != Clock::time_point{})
            largestMs = std::max(largestMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    void restart()
    {
        last = Clock::time_point{};
        largestMs = 0;
    }
};

// Runs the GUI thread's event loop until `done` holds or `limitMs` passed.
bool runUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void runFor(int ms)
{
    runUntil([] { return false; }, ms);
}

// Both FPGAs running (state 3) and lit.
bool running()
{
    const fpga_manage *e = fpga_manage::p_fpga_manage;
    if (!e)
        return false;
    const fpga_bus &bus = e->bus();
    return bus.lightonState(0) == 18 && bus.lightonState(1) == 18 && bus.reg(0, 80) == 3 && bus.reg(1, 80) == 3;
}

// The LED hand-shake word of the engine.
uint8_t handshake()
{
    return fpga_manage::p_fpga_manage->led().para();
}

constexpr int kRuns = 5;
constexpr int kIdleMs = 3000;

// Applies canvas layout `index` of the output page and runs the event loop
// until the hand-shake ran its course: the FPGAs went dark, the scaler set
// up its panel, both FPGAs were reset and both run and are lit again.
// `gaps` holds the largest tick gap of the apply; false (with the reason
// printed) when the hand-shake did not finish.
bool applyLayout(OutputSet *page, int index, TickGaps &gaps)
{
    QComboBox *splice = page->findChild<QComboBox *>(QStringLiteral("comboBox"));
    splice->setCurrentIndex(index);
    page->on_comboBox_activated(index);
    const int resets0 = sim::FpgaBoard::fpga(0)->resetCount(), resets1 = sim::FpgaBoard::fpga(1)->resetCount();
    gaps.restart();
    page->findChild<QPushButton *>(QStringLiteral("Button_apply1"))->click();
    const bool started = runUntil([] { return handshake() != 0; }, 5000);
    const bool reset = started && runUntil([&] {
        return sim::FpgaBoard::fpga(0)->resetCount() > resets0 && sim::FpgaBoard::fpga(1)->resetCount() > resets1;
    }, 30000);
    const bool done = reset && runUntil([] { return handshake() == 0 && running(); }, 30000);
    gaps.tick();
    if (!done)
        std::fprintf(stderr, "the hand-shake of layout %d did not run its course (started %d, reset %d, FPGA states %d %d)\n",
                     index, int(started), int(reset), int(fpga_manage::p_fpga_manage->bus().reg(0, 80)),
                     int(fpga_manage::p_fpga_manage->bus().reg(1, 80)));
    return done;
}

// The scaler and FPGA threads stop; the source engine runs on (it has no
// stop), so the process ends here, after its root is gone.
[[noreturn]] void finish(const K48TestRoot &root, int code)
{
    std::fflush(stdout);
    c331_manage::p_c331_manage->stop();
    fpga_manage::p_fpga_manage->stop();
    sim::Board::uninstall();
    QDir(QString::fromStdString(root.path())).removeRecursively();
    std::_Exit(code);
}

} // namespace

int main(int argc, char *argv[])
{
    K48TestRoot root;
    g_debugSwitch = 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_NO_GLIB", "1");
    sim::Board::install();
    ZuvRamPara::pInstance();
    SyncUpdate::pInstance();
    QApplication app(argc, argv);
    ScreenStack::install();
    g_mainwindow = new MainWindow(nullptr);
    TickGaps gaps;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, g_mainwindow, &MainWindow::slot_update_timer_ticks);
    QObject::connect(&timer, &QTimer::timeout, [&gaps] { gaps.tick(); });
    timer.start(10);

    // Built and wired as the start-up does it.
    vardosource::pInstance();
    fpga_manage &fpga = *fpga_manage::pInstance();
    c331_manage &scaler = *c331_manage::instance();
    Wiring::wireEngines(fpga, scaler);
    Wiring::wirePages();
    c331_manage::pInstance();
    fpga.initialize_start();
    vardosource::p_vardo_source->initialize();
    QObject::connect(ZuvRamPara::p_zuvrampara_config, &ZuvRamPara::sig_update_para, SyncUpdate::p_syncupdate,
                     &SyncUpdate::para_sync);

    g_mainwindow->show();
    PageFrame::setNonBlocking(true);
    g_page_focus = PageId::MainWindow;
    PageFrame::open(g_option, PageId::MainWindow);
    OutputSet *page = PageFrame::open(g_outputset, PageId::Option);
    if (!runUntil(running, 60000)) {
        std::fprintf(stderr, "the FPGAs did not come up\n");
        finish(root, 2);
    }
    runFor(1000);  // the start-up's own refreshes are over

    // Idle runs and applies alternate, five of each: idle with the page
    // open and nothing asked, then Apply of a horizontal splice and of the
    // layout the page started with, by turns (each changes the canvas). Each
    // side's figure is the median of its runs' largest gaps.
    QComboBox *splice = page->findChild<QComboBox *>(QStringLiteral("comboBox"));
    const int layouts[2] = {0, splice->currentIndex() == 0 ? 1 : splice->currentIndex()};
    std::vector<double> idleGaps, applyGaps;
    double applyMs = 0;
    for (int run = 0; run < kRuns; ++run) {
        gaps.restart();
        runFor(kIdleMs);
        gaps.tick();
        idleGaps.push_back(gaps.largestMs);
        const Clock::time_point t0 = Clock::now();
        if (!applyLayout(page, layouts[run % 2], gaps))
            finish(root, 1);
        applyGaps.push_back(gaps.largestMs);
        applyMs = std::max(applyMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double idleGap = median(idleGaps);
    const double applyGap = median(applyGaps);

    const double ratio = idleGap > 0 ? applyGap / idleGap : 0;
    std::printf("largest gap between GUI ticks, median of %d runs: %.2f ms during an LED size apply with its "
                "hand-shake (longest apply %.0f ms), %.2f ms idle (%d ms each); ratio %.2f\n",
                kRuns, applyGap, applyMs, idleGap, kIdleMs, ratio);
    finish(root, idleGap > 0 && ratio < 2.0 ? 0 : 1);
}
