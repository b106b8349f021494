// zuvK48N: builds the process-wide objects in their fixed order and runs the
// Qt event loop. Each step reads what an earlier one loaded: settings, then the
// parameter block, then the tick, the engines, the pages and the links.
#include "cloud/k48_wifi_config.h"
#include "cloud/message_deal_4g.h"
#include "cloud/networkclient_manage.h"
#include "cloud/uart_inout_4G.h"
#include "core/app_signals.h"
#include "core/config_engine.h"
#include "core/fpga_requests.h"
#include "core/global.h"
#include "core/hdminfo.h"
#include "core/para_handoff.h"
#include "core/page_id.h"
#include "core/syncupdate.h"
#include "core/usbserver.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "fpga/card_engine.h"
#include "fpga/card_positions.h"
#include "fpga/card_recovery.h"
#include "fpga/fpga_manage.h"
#include "fpga/led_handshake.h"
#include "fpga/usb_upgrade.h"
#include "gui/gui_pages.h"
#include "gui/gui_state.h"
#include "gui/lcd_touch.h"
#include "gui/lockwindow.h"
#include "gui/mainwindow.h"
#include "gui/numberkeyboard.h"
#include "gui/screen_stack.h"
#include "input/vardosource.h"
#include "platform/line_log.h"
#include "platform/paths.h"
#include "protocol/message_deal.h"
#include "protocol/link_channel.h"
#include "protocol/networkmanage.h"
#include "protocol/screen_shot.h"
#include "protocol/uart_inout.h"
#include "protocol/udpnetmanage.h"
#include "scaler/c331_manage.h"

#include <QApplication>
#include <QRect>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#ifndef K48_BOARD
#include "gui/host/host_touch_injector.h"
#include "sim/board.h"
#include "sim/modem4g_board.h"
#include "sim/state_dump.h"
#endif

namespace {

#ifndef K48_BOARD
// The simulated board stands in for the hardware before anything opens it,
// with the touch driver that presses what its touch device reports; the state
// dump also shows the core's counters and the Wi-Fi manager's state.
void installSimulatedBoard()
{
    sim::Board::install();
    HostTouchInjector::install();
    // The 4G module's line, before the links open their ports.
    if (sim::Scenario *scenario = sim::Board::scenario())
        sim::Modem4gBoard::install(scenario->data().modem4g);
    sim::StateDump::add("core", [](sim::StateDump::Lines &lines) {
        lines.add("G_timeTicks", std::to_string(G_timeTicks.load()));
        lines.add("g_page_focus", std::to_string(g_page_focus.load()));
        // 2 once the inputs' first publication has been announced.
        lines.add("g_source_online", std::to_string(g_source_online.load()));
        // The FPGA thread's work order and the requests the pages leave for it
        // (copies of the engine's state; zeros before it exists).
        auto bytes = [](const std::atomic<uint8_t> *b, size_t n) {
            std::string out;
            for (size_t i = 0; i < n; ++i)
                out += (i ? " " : "") + std::to_string(b[i].load());
            return out;
        };
        fpga_manage *engine = fpga_manage::p_fpga_manage;
        const send_para::Bytes order = engine ? engine->cards()->order().snapshot() : send_para::Bytes{};
        std::string orderText;
        for (size_t i = 0; i < order.size(); ++i)
            orderText += (i ? " " : "") + std::to_string(order[i]);
        lines.add("g_send_para", orderText);
        lines.add("line_type", bytes(line_type, sizeof line_type));
        lines.add("g_jxfile_name", g_jxfile_name.get().toStdString());
        lines.add("g_usb_grade", std::to_string(engine && engine->upgrade()->requested() ? 1 : 0));
        lines.add("g_update_status", std::to_string(g_update_status.load()));
        lines.add("g_pid", std::string(g_pid, strnlen(g_pid, sizeof g_pid)));
        // The block's change byte and the LED size hand-shake.
        lines.add("para_changed", std::to_string(ParaHandoff::changed().load()));
        lines.add("g_set_led_para", std::to_string(engine ? engine->led().para() : 0));
        lines.add("g_set_led_setup", std::to_string(engine ? engine->led().setup() : 0));
    });
    sim::StateDump::add("wifi", [](sim::StateDump::Lines &lines) {
        if (K48_WIFI_CONFIG *wifi = K48_WIFI_CONFIG::p_wifi.load())
            for (const auto &line : wifi->state_lines())
                lines.add(line.first, line.second);
    });
    sim::StateDump::add("cloud", [](sim::StateDump::Lines &lines) {
        networkclient_Manage *link = networkclient_Manage::p_networkclient_Manage;
        lines.add("connected", std::to_string(link ? link->connected.load() : 0));
        lines.add("link_state", std::to_string(link ? link->link_state.load() : 0));
        lines.add("endpoint", link ? link->endpoint() : std::string());
        lines.add("g_4G_RAM_0", std::to_string(g_4G_RAM.at(0)));
        lines.add("g_4G_RAM_56", std::to_string(g_4G_RAM.at(56)));
        lines.add("g_reconfig_4g", std::to_string(g_reconfig_4g.load()));
        const auto p = g_4G_property.snapshot();
        lines.add("property_server", std::to_string(p[68]) + "." + std::to_string(p[69]) + "." +
                                         std::to_string(p[70]) + "." + std::to_string(p[71]) + ":" +
                                         std::to_string(p[126] | p[127] << 8));
    });
    sim::StateDump::add("link4g", [](sim::StateDump::Lines &lines) {
        Jx_uart_inout_4G *modem = Jx_uart_inout_4G::p_uart_inout_4G.load();
        ModemLinkPort *port = modem ? modem->link() : nullptr;
        lines.add("running", port ? "1" : "0");
        lines.add("frames", std::to_string(port ? port->framesHandled.load() : 0));
        lines.add("bad_frames", std::to_string(port ? port->framesBad.load() : 0));
        lines.add("reconfigurations", std::to_string(port ? port->reconfigurationsSent() : 0));
    });
    // What the screen shows: the page in front and its fields, the keypad, the
    // notice; and the touches delivered, and those a notice took.
    sim::StateDump::add("gui", [](sim::StateDump::Lines &lines) {
        for (const auto &line : GuiState::collect())
            lines.add(line.first, line.second);
        lines.add("touch.count", std::to_string(HostTouchInjector::tapCount()));
        lines.add("touch.notice_took", std::to_string(HostTouchInjector::tapsTakenByNotice()));
    });
}

// Next to the simulated FPGAs the dump shows what the FPGA engine holds:
// its bring-up and light-on states and its register mirrors.
void dumpEnginesOnSimulatedBoard()
{
    const fpga_manage *engine = fpga_manage::p_fpga_manage;
    for (uint8_t i = 0; i < 2; ++i) {
        sim::StateDump::add("mcu_fpga" + std::to_string(i), [engine, i](sim::StateDump::Lines &lines) {
            lines.add("bringup", std::to_string(engine->bringupState(i)));
            lines.add("lighton", std::to_string(engine->lightonState(i)));
            for (int r = 0; r < fpga_manage::kRegs; ++r) {
                if (r >= 97 && r < 128)
                    continue;
                char key[16];
                std::snprintf(key, sizeof key, "reg%02d", r);
                lines.add(key, std::to_string(engine->reg(i, static_cast<uint8_t>(r))));
            }
        });
    }
}
#endif

void createEngines()
{
    vardosource::pInstance();
    fpga_manage::pInstance();
    c331_manage::pInstance();
    fpga_manage::p_fpga_manage->initialize_start();
    vardosource::p_vardo_source->initialize();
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

// Every call from a lower layer up into a higher one is handed down here and
// nowhere else; each hook resolves its object when it is called, so a hook
// whose object does not exist yet does nothing. Then the refresh dispatcher's
// connections, so that worker threads' events reach the GUI thread, before
// the links that raise changes start.
void wireLayers()
{
    ParaHandoff::on_raise = &c331_manage::wakeCurrent;
    g_hdminfo_listener = &c331_manage::recordsChangedCurrent;
    // What the scaler thread asks of the FPGA engine.
    FpgaRequests::brightness = [] {
        if (fpga_manage *engine = fpga_manage::p_fpga_manage)
            engine->request_brightness();
    };
    FpgaRequests::output = [] {
        if (fpga_manage *engine = fpga_manage::p_fpga_manage)
            engine->request_output();
    };
    FpgaRequests::led_pending = [] {
        fpga_manage *engine = fpga_manage::p_fpga_manage;
        return engine && engine->led().para() == 1;
    };
    FpgaRequests::led_panel_ready = [] {
        if (fpga_manage *engine = fpga_manage::p_fpga_manage)
            engine->led_panel_ready();
    };
    message_deal::upgrade_display = &MainWindow::upgrade_display;
    usb_upgrade::upgrade_display = &MainWindow::upgrade_display;
    usb_upgrade::scaler_erase = [](uint32_t first, uint32_t count, uint8_t kind) {
        c331_manage *scaler = c331_manage::p_c331_manage;
        return scaler && scaler->erase_flash(scaler->c331Fd(), int(first), int(count), char(kind)) == 0;
    };
    usb_upgrade::scaler_write = [](uint32_t address, uint32_t length, const uint8_t *data) {
        c331_manage *scaler = c331_manage::p_c331_manage;
        return scaler && scaler->write_flash(scaler->c331Fd(), int(address), int(length),
                                             reinterpret_cast<const char *>(data)) == 0;
    };
    usb_upgrade::scaler_font_reload = [] {
        c331_manage *scaler = c331_manage::p_c331_manage;
        return scaler && scaler->font_reload(scaler->c331Fd()) == 0;
    };
    message_deal::file_pages = &MainWindow::files_changed;
    ScreenShot::grab_screen = &ScreenStack::grab;
    GuiPages::registerAll();
    networkclient_Manage::install_core_hooks();
    // Every dispatcher's 0xC4 goes to a 4G text command set of its own; new
    // cloud settings wake the 4G link, which tells the module.
    message_deal::text_command_set = &message_deal_4g::create;
    message_deal::reconfig_4g_wake = &Jx_uart_inout_4G::wakeCurrent;
    // Receiving-card frames of the control links go to the FPGA engine; the
    // cards' answers come back on the link that asked.
    LinkChannel::card_forwarder = [](uint32_t link, const uint8_t *frame, uint32_t length) {
        fpga_manage *engine = fpga_manage::p_fpga_manage;
        return engine && engine->pass_through(uint8_t(link), frame, length);
    };
    LinkChannel::card_withdraw = [](uint32_t link) {
        if (fpga_manage *engine = fpga_manage::p_fpga_manage)
            engine->pass_through_withdraw(uint8_t(link));
    };
    fpga_manage::set_passby_sink(message_deal::LinkSerial, [](const uint8_t *answer, uint32_t length) {
        if (Jx_uart_inout *serial = Jx_uart_inout::p_uart_inout)
            serial->passby_reply(answer, length);
    });
    fpga_manage::set_passby_sink(message_deal::LinkTcp, [](const uint8_t *answer, uint32_t length) {
        if (networkManage *net = networkManage::p_networkManage)
            net->passby_reply(answer, length);
    });
    fpga_manage::set_passby_sink(message_deal::LinkUdp, [](const uint8_t *answer, uint32_t length) {
        if (udpnetManage *udp = udpnetManage::p_udpnetManage)
            udp->passby_reply(answer, length);
    });
    fpga_manage::set_passby_sink(message_deal::Link4G, [](const uint8_t *answer, uint32_t length) {
        if (Jx_uart_inout_4G *modem = Jx_uart_inout_4G::p_uart_inout_4G.load())
            modem->passby_reply(answer, length);
    });

    QObject::connect(ZuvRamPara::p_zuvrampara_config, &ZuvRamPara::sig_update_para, SyncUpdate::p_syncupdate,
                     &SyncUpdate::para_sync);
    UsbServer::pInstance();
    QObject::connect(UsbServer::p_UsbServer, &UsbServer::sig_usb_update, SyncUpdate::p_syncupdate,
                     &SyncUpdate::para_sync);
}

void createLinks()
{
    Jx_uart_inout::pInstance();
    networkManage::pInstance();
    Jx_uart_inout_4G::pInstance();
    networkclient_Manage::pInstance();
    K48_WIFI_CONFIG::pInstance();
    udpnetManage::pInstance();
    K48_WIFI_CONFIG::p_wifi.load()->serve_at_commands(udpnetManage::p_udpnetManage);
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    AppSignals::install();
#ifndef K48_BOARD
    platform::Paths::prepare();
    installSimulatedBoard();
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

    createEngines();
#ifndef K48_BOARD
    dumpEnginesOnSimulatedBoard();
#endif
    lcd_touch::pInstance();

    std::this_thread::sleep_for(std::chrono::seconds(4));

    showStartScreens();
    wireLayers();
    createLinks();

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
