/*
 * Sets every hook from one place. Hooks whose targets are functions are assigned directly, while
 * hooks that carry an engine or a link are bound to the object passed in. wireLayers runs the
 * page, protocol and touch parts plus the USB upgrade's display; wireEngines and wireCardFrames
 * bind to the engines; wireLinks binds to the 4G link and the cloud client. hooksComplete asks
 * HookBase for every hook without a target. At the Engines stage it forgives those listed in
 * kLinkHooks, because wireLinks has not run yet.
 */
#include "app/wiring.h"

#include "cloud/k48_wifi_config.h"
#include "cloud/message_deal_4g.h"
#include "cloud/networkclient_manage.h"
#include "cloud/uart_inout_4G.h"
#include "core/fpga_requests.h"
#include "core/hdminfo.h"
#include "core/hook.h"
#include "core/para_handoff.h"
#include "core/syncupdate.h"
#include "core/usbserver.h"
#include "fpga/fpga_manage.h"
#include "fpga/led_handshake.h"
#include "fpga/port_exchange.h"
#include "fpga/usb_upgrade.h"
#include "gui/gui_pages.h"
#include "gui/lcd_touch.h"
#include "gui/mainwindow.h"
#include "gui/screen_stack.h"
#include "protocol/cloud_hooks.h"
#include "protocol/fpga_card_forwarder.h"
#include "protocol/message_deal.h"
#include "protocol/screen_shot.h"
#include "protocol/udpnetmanage.h"
#include "scaler/c331_manage.h"

#include <algorithm>
#include <cstdio>

#ifndef K48_BOARD
#include "gui/host/host_touch_injector.h"
#endif

namespace {

// What wireLinks sets: the objects main builds last.
const HookBase *const kLinkHooks[] = {&message_deal::reconfig_4g_wake, &CloudHooks::connected, &CloudHooks::wake};

} // namespace

void Wiring::wirePages()
{
    SyncUpdate::page_refresh = &GuiPages::refresh;
    SyncUpdate::page_notice = &GuiPages::notice;
    SyncUpdate::take_pending_notice = &GuiPages::takePendingNotice;
    UsbServer::option_back = &GuiPages::optionBack;
}

void Wiring::wireProtocol()
{
    message_deal::upgrade_display = &MainWindow::upgrade_display;
    message_deal::file_pages = &MainWindow::files_changed;
    ScreenShot::grab_screen = &ScreenStack::grab;
    // Every dispatcher's 0xC4 goes to a 4G text command set of its own.
    message_deal::text_command_set = &message_deal_4g::create;
    CloudHooks::reload = &message_deal_4g::reload_4G_property;
    message_deal::wifi_record = &K48_WIFI_CONFIG::record_for_device_info;
    udpnetManage::wifi_ready = &K48_WIFI_CONFIG::at_service_ready;
    udpnetManage::wifi_handle = &K48_WIFI_CONFIG::at_service_handle;
}

void Wiring::wireTouch()
{
#ifndef K48_BOARD
    // These touch hooks exist only in the host build; on the board this function sets nothing.
    lcd_touch::record_read = &HostTouchInjector::recordRead;
    lcd_touch::records_counted = &HostTouchInjector::recordsCounted;
    lcd_touch::device_reopened = &HostTouchInjector::deviceReopened;
#endif
}

void Wiring::wireLayers()
{
    wirePages();
    wireProtocol();
    wireTouch();
    // The USB upgrade shows its progress on the main window.
    usb_upgrade::upgrade_display = &MainWindow::upgrade_display;
}

void Wiring::wireEngines(fpga_manage &fpga, c331_manage &scaler)
{
    // Both scaler hooks lead to this scaler's member functions, so a parameter raise or an input
    // change wakes that thread.
    ParaHandoff::on_raise.bind(scaler, &c331_manage::wake);
    g_hdminfo_listener.bind(scaler, &c331_manage::recordsChanged);

    FpgaRequests::brightness.bind(fpga, &fpga_manage::request_brightness);
    FpgaRequests::output.bind(fpga, &fpga_manage::request_output);
    // A lambda capturing the engine by reference: the LED state is read at each call, not now, and
    // it answers true only while para() reads 1.
    FpgaRequests::led_pending = [&fpga] { return fpga.led().para() == 1; };
    FpgaRequests::led_panel_ready.bind(fpga, &fpga_manage::led_panel_ready);

    // The scaler lambdas turn its int status into a bool with 0 meaning success. They narrow the
    // unsigned arguments to int and char, and take the scaler's current descriptor at each call.
    usb_upgrade::scaler_erase = [&scaler](uint32_t first, uint32_t count, uint8_t kind) {
        return scaler.erase_flash(scaler.c331Fd(), int(first), int(count), char(kind)) == 0;
    };
    usb_upgrade::scaler_write = [&scaler](uint32_t address, uint32_t length, const uint8_t *data) {
        return scaler.write_flash(scaler.c331Fd(), int(address), int(length), reinterpret_cast<const char *>(data)) ==
               0;
    };
    usb_upgrade::scaler_font_reload = [&scaler] { return scaler.font_reload(scaler.c331Fd()) == 0; };
}

void Wiring::wireCardFrames(FpgaCardForwarder &cards)
{
    port_exchange::passby_answer.bind(cards, &FpgaCardForwarder::answer);
}

void Wiring::wireLinks(Jx_uart_inout_4G &modem, networkclient_Manage &cloud)
{
    message_deal::reconfig_4g_wake.bind(modem, &Jx_uart_inout_4G::wake);
    // Reads the client's atomic flag at each call, so the answer follows the live connection.
    CloudHooks::connected = [&cloud] { return cloud.connected.load(); };
    CloudHooks::wake.bind(cloud, &networkclient_Manage::wake);
}

std::vector<std::string> Wiring::linkHooks()
{
    std::vector<std::string> names;
    // Names come from the same hook objects that wireLinks sets, so the list and the wiring name
    // the same hooks.
    for (const HookBase *hook : kLinkHooks)
        names.emplace_back(hook->name());
    // Sorted so that hooksComplete can binary_search it.
    std::sort(names.begin(), names.end());
    return names;
}

bool Wiring::hooksComplete(Stage stage)
{
    // Every hook still without a target; at Stage::Engines the link hooks are removed with
    // erase-remove, since main sets them only later.
    std::vector<std::string> unset = HookBase::unset();
    if (stage == Stage::Engines) {
        const std::vector<std::string> later = linkHooks();
        unset.erase(std::remove_if(unset.begin(), unset.end(),
                                   [&later](const std::string &name) {
                                       return std::binary_search(later.begin(), later.end(), name);
                                   }),
                    unset.end());
    }
    if (unset.empty())
        return true;
    std::string names;
    for (const std::string &name : unset)
        names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "zuvK48N: %zu hook(s) not set, stopping: %s\n", unset.size(), names.c_str());
    return false;
}
