/*
 * Registers named sections with the simulated board's state dump, each a function that adds key
 * and value lines read from the program's globals and singletons. install() brings up the board,
 * then its 4G module when a scenario is loaded, and registers the core, wifi, cloud, link4g and
 * gui sections. dumpEngines() adds one section per FPGA later, once the engine exists. Sections
 * whose object may not exist yet check its pointer: most write zeros or empty text, while the wifi
 * section writes no lines at all.
 */
#include "app/simulated_board.h"

#include "cloud/k48_wifi_config.h"
#include "cloud/networkclient_manage.h"
#include "cloud/uart_inout_4G.h"
#include "core/bring_up.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "fpga/card_engine.h"
#include "fpga/card_positions.h"
#include "fpga/card_recovery.h"
#include "fpga/fpga_manage.h"
#include "fpga/led_handshake.h"
#include "fpga/usb_upgrade.h"
#include "gui/gui_state.h"
#include "gui/host/host_touch_injector.h"
#include "sim/board.h"
#include "sim/modem4g_board.h"
#include "sim/state_dump.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Joins the n values with single blanks, each as a decimal number: n of 3 holding 1, 0 and 5 gives
// "1 0 5", and n of 0 gives an empty string.
std::string bytes(const std::atomic<uint8_t> *b, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += (i ? " " : "") + std::to_string(b[i].load());
    return out;
}

void dumpCore(sim::StateDump::Lines &lines)
{
    lines.add("G_timeTicks", std::to_string(G_timeTicks.load()));
    lines.add("g_page_focus", std::to_string(g_page_focus.load()));
    // 2 once the inputs' first publication has been announced.
    lines.add("g_source_online", std::to_string(BringUp::g_source_online.load()));
    // The FPGA thread's work order and the requests the pages leave for it
    // (copies of the engine's state; zeros before it exists).
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    const send_para::Bytes order = engine ? engine->cards()->order().snapshot() : send_para::Bytes{};
    // Same blank-separated decimal form as bytes(), but over a plain snapshot copy rather than
    // atomics.
    std::string orderText;
    for (size_t i = 0; i < order.size(); ++i)
        orderText += (i ? " " : "") + std::to_string(order[i]);
    lines.add("g_send_para", orderText);
    lines.add("line_type", bytes(line_type, sizeof line_type));
    lines.add("g_jxfile_name", g_jxfile_name.get().toStdString());
    // The upgrade request shows as 1 or 0, and as 0 while no engine exists.
    lines.add("g_usb_grade", std::to_string(engine && engine->upgrade()->requested() ? 1 : 0));
    lines.add("g_update_status", std::to_string(g_update_status.load()));
    // strnlen bounds the text by the array size, so a g_pid with no terminating zero still yields
    // at most sizeof g_pid characters.
    lines.add("g_pid", std::string(g_pid, strnlen(g_pid, sizeof g_pid)));
    // The block's change byte and the LED size hand-shake.
    lines.add("para_changed", std::to_string(ParaHandoff::changed().load()));
    lines.add("g_set_led_para", std::to_string(engine ? engine->led().para() : 0));
    lines.add("g_set_led_setup", std::to_string(engine ? engine->led().setup() : 0));
}

void dumpWifi(sim::StateDump::Lines &lines)
{
    // While no Wi-Fi manager is published, this section adds nothing at all rather than zeroed
    // lines.
    if (K48_WIFI_CONFIG *wifi = K48_WIFI_CONFIG::p_wifi.load())
        for (const auto &line : wifi->state_lines())
            lines.add(line.first, line.second);
}

void dumpCloud(sim::StateDump::Lines &lines)
{
    networkclient_Manage *link = networkclient_Manage::p_networkclient_Manage.load();
    // Each cloud line falls back to 0 or an empty endpoint while the cloud client is not built.
    lines.add("connected", std::to_string(link ? link->connected.load() : 0));
    lines.add("link_state", std::to_string(link ? link->link_state.load() : 0));
    lines.add("endpoint", link ? link->endpoint() : std::string());
    lines.add("g_4G_RAM_0", std::to_string(g_4G_RAM.at(0)));
    lines.add("g_4G_RAM_56", std::to_string(g_4G_RAM.at(56)));
    lines.add("g_reconfig_4g", std::to_string(g_reconfig_4g.load()));
    // Bytes 68 to 71 print as a dotted address, and bytes 126 and 127 as a little-endian port: 126
    // = 0x90 and 127 = 0x1F give 0x1F90, which is 8080.
    const auto p = g_4G_property.snapshot();
    lines.add("property_server", std::to_string(p[68]) + "." + std::to_string(p[69]) + "." + std::to_string(p[70]) +
                                     "." + std::to_string(p[71]) + ":" + std::to_string(p[126] | p[127] << 8));
}

void dumpLink4g(sim::StateDump::Lines &lines)
{
    Jx_uart_inout_4G *modem = Jx_uart_inout_4G::p_uart_inout_4G.load();
    // A port is asked for only when the 4G link exists; "running" is 1 exactly when both exist,
    // and the counters read 0 otherwise.
    ModemLinkPort *port = modem ? modem->link() : nullptr;
    lines.add("running", port ? "1" : "0");
    lines.add("frames", std::to_string(port ? port->framesHandled.load() : 0));
    lines.add("bad_frames", std::to_string(port ? port->framesBad.load() : 0));
    lines.add("reconfigurations", std::to_string(port ? port->reconfigurationsSent() : 0));
}

// What the screen shows: the page in front and its fields, the keypad, the
// notice; and the touches delivered, and those a notice took.
void dumpGui(sim::StateDump::Lines &lines)
{
    for (const auto &line : GuiState::collect())
        lines.add(line.first, line.second);
    lines.add("touch.count", std::to_string(HostTouchInjector::tapCount()));
    lines.add("touch.notice_took", std::to_string(HostTouchInjector::tapsTakenByNotice()));
}

} // namespace

void SimulatedBoard::install()
{
    sim::Board::install();
    // The 4G module's line, before the links open their ports.
    if (sim::Scenario *scenario = sim::Board::scenario())
        sim::Modem4gBoard::install(scenario->data().modem4g);
    // The functions are handed over here, not called; each one reads whatever state exists when a
    // dump runs it.
    sim::StateDump::add("core", &dumpCore);
    sim::StateDump::add("wifi", &dumpWifi);
    sim::StateDump::add("cloud", &dumpCloud);
    sim::StateDump::add("link4g", &dumpLink4g);
    sim::StateDump::add("gui", &dumpGui);
}

// Next to the simulated FPGAs the dump shows what the FPGA engine holds:
// its bring-up and light-on states and its register mirrors.
void SimulatedBoard::dumpEngines()
{
    // The engine pointer is captured as it is now, and the lambdas use it unchecked, so this must
    // run only after the engine is built.
    const fpga_manage *engine = fpga_manage::p_fpga_manage;
    for (uint8_t i = 0; i < 2; ++i) {
        // Two FPGAs, indices 0 and 1, each get a section of their own, named mcu_fpga0 and
        // mcu_fpga1.
        sim::StateDump::add("mcu_fpga" + std::to_string(i), [engine, i](sim::StateDump::Lines &lines) {
            lines.add("bringup", std::to_string(engine->bus().bringupState(i)));
            lines.add("lighton", std::to_string(engine->bus().lightonState(i)));
            for (int r = 0; r < fpga_manage::kRegs; ++r) {
                // Registers 97 through 127 are left out of the dump.
                if (r >= 97 && r < 128)
                    continue;
                char key[16];
                // %02d pads to two digits: register 5 becomes reg05 and register 96 becomes reg96.
                std::snprintf(key, sizeof key, "reg%02d", r);
                lines.add(key, std::to_string(engine->bus().reg(i, static_cast<uint8_t>(r))));
            }
        });
    }
}
