#include "app/wiring.h"

#include "cloud/k48_wifi_config.h"
#include "cloud/message_deal_4g.h"
#include "cloud/networkclient_manage.h"
#include "cloud/uart_inout_4G.h"
#include "core/cloud_hooks.h"
#include "core/fpga_requests.h"
#include "core/global.h"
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
#include "protocol/link_channel.h"
#include "protocol/message_deal.h"
#include "protocol/networkmanage.h"
#include "protocol/screen_shot.h"
#include "protocol/uart_inout.h"
#include "protocol/udpnetmanage.h"
#include "scaler/c331_manage.h"

#include <cstdio>

#ifndef K48_BOARD
#include "gui/host/host_touch_injector.h"
#endif

namespace {

// --- the scaler's flash for the USB upgrade ----------------------------------

bool scalerErase(uint32_t first, uint32_t count, uint8_t kind)
{
    c331_manage *scaler = c331_manage::p_c331_manage;
    return scaler && scaler->erase_flash(scaler->c331Fd(), int(first), int(count), char(kind)) == 0;
}

bool scalerWrite(uint32_t address, uint32_t length, const uint8_t *data)
{
    c331_manage *scaler = c331_manage::p_c331_manage;
    return scaler &&
           scaler->write_flash(scaler->c331Fd(), int(address), int(length), reinterpret_cast<const char *>(data)) == 0;
}

bool scalerFontReload()
{
    c331_manage *scaler = c331_manage::p_c331_manage;
    return scaler && scaler->font_reload(scaler->c331Fd()) == 0;
}

// --- what the scaler asks of the FPGA engine ---------------------------------

void fpgaBrightness()
{
    if (fpga_manage *engine = fpga_manage::p_fpga_manage)
        engine->request_brightness();
}

void fpgaOutput()
{
    if (fpga_manage *engine = fpga_manage::p_fpga_manage)
        engine->request_output();
}

bool fpgaLedPending()
{
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    return engine && engine->led().para() == 1;
}

void fpgaLedPanelReady()
{
    if (fpga_manage *engine = fpga_manage::p_fpga_manage)
        engine->led_panel_ready();
}

// --- receiving-card frames of the control links --------------------------------

bool forwardToCards(uint32_t link, const uint8_t *frame, uint32_t length)
{
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    return engine && engine->pass_through(uint8_t(link), frame, length);
}

void withdrawFromCards(uint32_t link)
{
    if (fpga_manage *engine = fpga_manage::p_fpga_manage)
        engine->pass_through_withdraw(uint8_t(link));
}

// The cards' answer goes back on the link that asked.
void answerOnLink(uint8_t link, const uint8_t *answer, uint32_t length)
{
    switch (link) {
    case message_deal::LinkSerial:
        if (Jx_uart_inout *serial = Jx_uart_inout::p_uart_inout)
            serial->passby_reply(answer, length);
        break;
    case message_deal::LinkTcp:
        if (networkManage *net = networkManage::p_networkManage)
            net->passby_reply(answer, length);
        break;
    case message_deal::LinkUdp:
        if (udpnetManage *udp = udpnetManage::p_udpnetManage)
            udp->passby_reply(answer, length);
        break;
    case message_deal::Link4G:
        if (Jx_uart_inout_4G *modem = Jx_uart_inout_4G::p_uart_inout_4G.load())
            modem->passby_reply(answer, length);
        break;
    default:
        break;
    }
}

} // namespace

void Wiring::wireEngines()
{
    ParaHandoff::on_raise = &c331_manage::wakeCurrent;
    g_hdminfo_listener = &c331_manage::recordsChangedCurrent;
    FpgaRequests::brightness = &fpgaBrightness;
    FpgaRequests::output = &fpgaOutput;
    FpgaRequests::led_pending = &fpgaLedPending;
    FpgaRequests::led_panel_ready = &fpgaLedPanelReady;
}

void Wiring::wirePages()
{
    SyncUpdate::page_refresh = &GuiPages::refresh;
    SyncUpdate::page_notice = &GuiPages::notice;
    SyncUpdate::take_pending_notice = &GuiPages::takePendingNotice;
    UsbServer::option_back = &GuiPages::optionBack;
}

void Wiring::wireUsbUpgrade()
{
    usb_upgrade::upgrade_display = &MainWindow::upgrade_display;
    usb_upgrade::scaler_erase = &scalerErase;
    usb_upgrade::scaler_write = &scalerWrite;
    usb_upgrade::scaler_font_reload = &scalerFontReload;
}

void Wiring::wireCardFrames()
{
    LinkChannel::card_forwarder = &forwardToCards;
    LinkChannel::card_withdraw = &withdrawFromCards;
    port_exchange::passby_answer = &answerOnLink;
}

void Wiring::wireProtocol()
{
    message_deal::upgrade_display = &MainWindow::upgrade_display;
    message_deal::file_pages = &MainWindow::files_changed;
    ScreenShot::grab_screen = &ScreenStack::grab;
    // Every dispatcher's 0xC4 goes to a 4G text command set of its own; new
    // cloud settings wake the 4G link, which tells the module.
    message_deal::text_command_set = &message_deal_4g::create;
    message_deal::reconfig_4g_wake = &Jx_uart_inout_4G::wakeCurrent;
    CloudHooks::reload = &networkclient_Manage::reloadCurrent;
    CloudHooks::connected = &networkclient_Manage::connectedCurrent;
    CloudHooks::wake = &networkclient_Manage::wakeCurrent;
    message_deal::wifi_record = &K48_WIFI_CONFIG::record_for_device_info;
    udpnetManage::wifi_ready = &K48_WIFI_CONFIG::at_service_ready;
    udpnetManage::wifi_handle = &K48_WIFI_CONFIG::at_service_handle;
}

void Wiring::wireTouch()
{
#ifndef K48_BOARD
    lcd_touch::record_read = &HostTouchInjector::recordRead;
    lcd_touch::records_counted = &HostTouchInjector::recordsCounted;
    lcd_touch::device_reopened = &HostTouchInjector::deviceReopened;
#endif
}

void Wiring::wireLayers()
{
    wireEngines();
    wirePages();
    wireUsbUpgrade();
    wireCardFrames();
    wireProtocol();
    wireTouch();
}

bool Wiring::hooksComplete()
{
    const std::vector<std::string> unset = HookBase::unset();
    if (unset.empty())
        return true;
    std::string names;
    for (const std::string &name : unset)
        names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "zuvK48N: %zu hook(s) not set, stopping: %s\n", unset.size(), names.c_str());
    return false;
}
