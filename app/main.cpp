// zuvK48N: builds the process-wide objects in their fixed order, binds the
// hooks between the layers to them as they come (app/wiring.cpp) and runs the
// Qt event loop. Each step reads what an earlier one loaded: settings, then
// the parameter block, then the tick, the engines, the pages and the links.
// The engines and the links are reached by what main hands them: the hooks
// carry the objects main built, and the control links take the FPGA engine's
// way to the receiving cards (FpgaCardForwarder) when they are built.
#include "app/wiring.h"
#include "cloud/k48_wifi_config.h"
#include "cloud/networkclient_manage.h"
#include "cloud/uart_inout_4G.h"
#include "core/app_signals.h"
#include "core/config_engine.h"
#include "core/global.h"
#include "core/page_id.h"
#include "core/syncupdate.h"
#include "core/usbserver.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "gui/lcd_touch.h"
#include "gui/lockwindow.h"
#include "gui/mainwindow.h"
#include "gui/numberkeyboard.h"
#include "gui/screen_stack.h"
#include "input/vardosource.h"
#include "platform/line_log.h"
#include "platform/paths.h"
#include "protocol/fpga_card_forwarder.h"
#include "protocol/networkmanage.h"
#include "protocol/uart_inout.h"
#include "protocol/udpnetmanage.h"
#include "scaler/c331_manage.h"

#include <QApplication>
#include <QRect>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#ifndef K48_BOARD
#include "app/simulated_board.h"
#endif

namespace {

// A hook was left unset (its name is on standard error): the process stops
// before the threads that would call it run. Objects are built by then, so it
// leaves without running static destructors underneath them.
[[noreturn]] void stopUnwired()
{
    std::fflush(nullptr);
    _exit(1);
}

// The engines, wired before their threads start; null when the wiring is
// not whole (the names of what is missing went to standard error). A raise
// of the parameter block before this finds ParaHandoff::on_raise unset and
// wakes nobody, as there was no scaler thread to wake: its first pass takes
// the block up.
FpgaCardForwarder *createEngines()
{
    vardosource::pInstance();
    fpga_manage &fpga = *fpga_manage::pInstance();
    c331_manage &scaler = *c331_manage::instance();
    auto *cards = new FpgaCardForwarder(fpga);
    Wiring::wireEngines(fpga, scaler);
    Wiring::wireCardFrames(*cards);
    if (!Wiring::hooksComplete(Wiring::Stage::Engines))
        return nullptr;
    c331_manage::pInstance();
    fpga.initialize_start();
    vardosource::p_vardo_source->initialize();
    return cards;
}

void showStartScreens()
{
    g_lockwindow = new LockWindow(nullptr);
    g_mainwindow->show();
    g_page_focus = PageId::LockWindow;
    g_lockwindow->show();

    // The shared keypad covers the right 380 x 480 of the main window.
    const QRect main = g_mainwindow->geometry();
    if (g_numberkeyboard)
        g_numberkeyboard->setGeometry(QRect(QPoint(main.x() + 420, main.y()), QPoint(main.x() + 799, main.y() + 479)));
}

// The refresh dispatcher's connections, so that worker threads' events reach
// the GUI thread, before the links that raise changes start.
void connectRefresh()
{
    QObject::connect(ZuvRamPara::p_zuvrampara_config, &ZuvRamPara::sig_update_para, SyncUpdate::p_syncupdate,
                     &SyncUpdate::para_sync);
    UsbServer::pInstance();
    QObject::connect(UsbServer::p_UsbServer, &UsbServer::sig_usb_update, SyncUpdate::p_syncupdate,
                     &SyncUpdate::para_sync);
}

// The links; the 4G link and the cloud client are wired as soon as they
// exist: the UDP links load the cloud settings and wake the client. False
// when the wiring is not whole.
bool createLinks(FpgaCardForwarder &cards)
{
    Jx_uart_inout::pInstance(&cards);
    networkManage::pInstance(&cards);
    Jx_uart_inout_4G &modem = *Jx_uart_inout_4G::pInstance(&cards);
    networkclient_Manage &cloud = *networkclient_Manage::pInstance();
    Wiring::wireLinks(modem, cloud);
    if (!Wiring::hooksComplete(Wiring::Stage::Links))
        return false;
    K48_WIFI_CONFIG &wifi = *K48_WIFI_CONFIG::pInstance();
    wifi.serve_at_commands(udpnetManage::pInstance(&cards));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    AppSignals::install();
    // Before anything that calls a hook exists: the hooks whose targets are
    // functions. Those that carry an engine or a link follow as main builds
    // them.
    Wiring::wireLayers();
#ifndef K48_BOARD
    platform::Paths::prepare();
    SimulatedBoard::install();
#endif
    // A kill in the middle of a save leaves that save's temporary file behind.
    Utils::removeStaleWriteTemps();

    ConfigEngine::pInstance();
    ZuvRamPara::pInstance();
    SyncUpdate::pInstance();

    // Qt's own event dispatcher: the 10 ms tick wakes the GUI thread a hundred
    // times a second, and the plain dispatcher costs about half the time per wake.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    auto *app = new QApplication(argc, argv);
    AppSignals::attach(app);
    // Before the first window appears: every window is placed and stacked.
    ScreenStack::install();

    g_mainwindow = new MainWindow(nullptr);

    g_timer = new QTimer;
    QObject::connect(g_timer, &QTimer::timeout, g_mainwindow, &MainWindow::slot_update_timer_ticks);
    g_timer->start(10);

    FpgaCardForwarder *cards = createEngines();
    if (!cards)
        stopUnwired();
#ifndef K48_BOARD
    SimulatedBoard::dumpEngines();
#endif
    lcd_touch::pInstance();

    std::this_thread::sleep_for(std::chrono::seconds(4));

    showStartScreens();
    connectRefresh();
    if (!createLinks(*cards))
        stopUnwired();

    QTimer::singleShot(0, [] {
        platform::LineLog::print("zuvK48N: running (root %s, port offset %d)\n", platform::Paths::root().c_str(),
                                 platform::Paths::portOffset());
    });
    const int result = app->exec();
    platform::LineLog::print("zuvK48N: event loop ended (%d)\n", result);
    std::fflush(nullptr);
    // The worker threads run for the life of the process and are never
    // joined; leave without running static destructors underneath them.
    _exit(result);
}
