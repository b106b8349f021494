#include "app/wiring.h"

#include "cloud/message_deal_4g.h"
#include "cloud/networkclient_manage.h"
#include "cloud/uart_inout_4G.h"
#include "fpga/fpga_manage.h"
#include "fpga/usb_upgrade.h"
#include "core/global.h"
#include "core/hdminfo.h"
#include "core/para_handoff.h"
#include "gui/gui_pages.h"
#include "gui/mainwindow.h"
#include "gui/screen_stack.h"
#include "protocol/link_channel.h"
#include "protocol/message_deal.h"
#include "protocol/networkmanage.h"
#include "protocol/screen_shot.h"
#include "protocol/uart_inout.h"
#include "protocol/udpnetmanage.h"
#include "scaler/c331_manage.h"

void Wiring::wireLayers()
{
    ParaHandoff::on_raise = &c331_manage::wakeCurrent;
    g_hdminfo_listener = &c331_manage::recordsChangedCurrent;
    g_fpga_wake = &fpga_manage::wakeCurrent;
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
}
