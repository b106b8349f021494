// The program's wiring: it sets every hook the program has, the start-up
// check names the hooks left unset, and resetProcessGlobals() unsets all of
// them again.
#include "app/wiring.h"
#include "cloud/networkclient_manage.h"
#include "core/cloud_hooks.h"
#include "core/fpga_requests.h"
#include "core/global.h"
#include "core/hdminfo.h"
#include "core/hook.h"
#include "core/para_handoff.h"
#include "core/syncupdate.h"
#include "core/usbserver.h"
#include "fpga/port_exchange.h"
#include "fpga/usb_upgrade.h"
#include "gui/lcd_touch.h"
#include "protocol/link_channel.h"
#include "protocol/message_deal.h"
#include "protocol/screen_shot.h"
#include "protocol/udpnetmanage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class WiringTest : public ::testing::Test {
protected:
    void SetUp() override { resetProcessGlobals(); }
    void TearDown() override { resetProcessGlobals(); }

    // What hooksComplete() wrote, and its answer.
    static std::pair<bool, std::string> check()
    {
        ::testing::internal::CaptureStderr();
        const bool complete = Wiring::hooksComplete();
        return {complete, ::testing::internal::GetCapturedStderr()};
    }
};

TEST_F(WiringTest, TheWiringSetsEveryHookOfTheProgram)
{
    // Every layer's hooks, by the name each carries.
    const HookBase *layers[] = {
        &ParaHandoff::on_raise,          &g_hdminfo_listener,           &FpgaRequests::brightness,
        &FpgaRequests::output,           &FpgaRequests::led_pending,    &FpgaRequests::led_panel_ready,
        &SyncUpdate::page_refresh,       &SyncUpdate::page_notice,      &SyncUpdate::take_pending_notice,
        &UsbServer::option_back,         &CloudHooks::reload,           &CloudHooks::connected,
        &CloudHooks::wake,               &usb_upgrade::upgrade_display, &usb_upgrade::scaler_erase,
        &usb_upgrade::scaler_write,      &usb_upgrade::scaler_font_reload,
        &port_exchange::passby_answer,   &LinkChannel::card_forwarder,  &LinkChannel::card_withdraw,
        &message_deal::upgrade_display,  &message_deal::file_pages,     &message_deal::text_command_set,
        &message_deal::reconfig_4g_wake, &message_deal::wifi_record,    &ScreenShot::grab_screen,
        &udpnetManage::wifi_ready,       &udpnetManage::wifi_handle,    &lcd_touch::record_read,
        &lcd_touch::records_counted,     &lcd_touch::device_reopened,
    };
    for (const HookBase *hook : layers)
        ASSERT_FALSE(hook->isSet()) << hook->name();
    ASSERT_FALSE(HookBase::unset().empty());

    Wiring::wireLayers();

    for (const HookBase *hook : layers)
        EXPECT_TRUE(hook->isSet()) << hook->name();
    // And every other hook linked into the program's libraries.
    EXPECT_EQ(HookBase::unset(), std::vector<std::string>{});
    EXPECT_EQ(HookBase::wired(), HookBase::names());
    const auto [complete, message] = check();
    EXPECT_TRUE(complete);
    EXPECT_EQ(message, "");
}

TEST_F(WiringTest, TheStartUpCheckNamesEveryHookLeftUnset)
{
    Wiring::wireLayers();
    CloudHooks::wake = nullptr;
    {
        Hook<void()> forgotten{"a_layer::forgotten"};
        Hook<void()> optional{"a_layer::optional", HookBase::Optional};
        const auto [complete, message] = check();
        EXPECT_FALSE(complete);
        EXPECT_NE(message.find("2 hook(s) not set"), std::string::npos) << message;
        EXPECT_NE(message.find("CloudHooks::wake"), std::string::npos) << message;
        EXPECT_NE(message.find("a_layer::forgotten"), std::string::npos) << message;
        EXPECT_EQ(message.find("a_layer::optional"), std::string::npos) << message;
    }
    // Optional hooks may stay unset: the touch driver's are the board's case.
    CloudHooks::wake = &networkclient_Manage::wakeCurrent;
    lcd_touch::record_read = nullptr;
    lcd_touch::records_counted = nullptr;
    lcd_touch::device_reopened = nullptr;
    const auto [complete, message] = check();
    EXPECT_TRUE(complete) << message;
}

TEST_F(WiringTest, ResetProcessGlobalsUnsetsEveryHookTheWiringSet)
{
    Wiring::wireLayers();
    ASSERT_FALSE(HookBase::wired().empty());
    resetProcessGlobals();
    EXPECT_EQ(HookBase::wired(), std::vector<std::string>{});
    const auto [complete, message] = check();
    EXPECT_FALSE(complete);
    EXPECT_NE(message.find("ParaHandoff::on_raise"), std::string::npos) << message;
}

} // namespace
