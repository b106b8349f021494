// The program's wiring: it sets every hook the program has, those that
// carry an object to the object main built, the start-up check names the
// hooks left unset, and resetProcessGlobals() unsets all of them again.
#include "app/wiring.h"
#include "cloud/networkclient_manage.h"
#include "cloud/uart_inout_4G.h"
#include "core/fpga_requests.h"
#include "core/global.h"
#include "core/hdminfo.h"
#include "core/hook.h"
#include "core/para_handoff.h"
#include "core/syncupdate.h"
#include "core/usbserver.h"
#include "fpga/fpga_manage.h"
#include "fpga/port_exchange.h"
#include "fpga/usb_upgrade.h"
#include "gui/lcd_touch.h"
#include "protocol/cloud_hooks.h"
#include "protocol/fpga_card_forwarder.h"
#include "protocol/message_deal.h"
#include "protocol/screen_shot.h"
#include "protocol/udpnetmanage.h"
#include "scaler/c331_manage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class WiringTest : public ::testing::Test {
protected:
    void SetUp() override { resetProcessGlobals(); }
    void TearDown() override
    {
        // The hooks carry the objects below: unset before they go.
        resetProcessGlobals();
        cards.reset();
        cloud.reset();
        modem.reset();
        scaler.reset();
        fpga.reset();
    }

    // What main builds, wired as the start-up wires it.
    void wireEngines()
    {
        fpga = std::make_unique<fpga_manage>();
        scaler = std::make_unique<c331_manage>();
        cards = std::make_unique<FpgaCardForwarder>(*fpga);
        Wiring::wireEngines(*fpga, *scaler);
        Wiring::wireCardFrames(*cards);
    }
    void wireLinks()
    {
        modem = std::make_unique<Jx_uart_inout_4G>(cards.get());
        cloud = std::make_unique<networkclient_Manage>();
        Wiring::wireLinks(*modem, *cloud);
    }
    void wireAll()
    {
        Wiring::wireLayers();
        wireEngines();
        wireLinks();
    }

    // What hooksComplete() wrote, and its answer.
    static std::pair<bool, std::string> check(Wiring::Stage stage = Wiring::Stage::Links)
    {
        ::testing::internal::CaptureStderr();
        const bool complete = Wiring::hooksComplete(stage);
        return {complete, ::testing::internal::GetCapturedStderr()};
    }

    std::unique_ptr<fpga_manage> fpga;
    std::unique_ptr<c331_manage> scaler;
    std::unique_ptr<FpgaCardForwarder> cards;
    std::unique_ptr<Jx_uart_inout_4G> modem;
    std::unique_ptr<networkclient_Manage> cloud;
};

// The hooks that carry the 4G link and the cloud client, which main builds last.
const std::vector<std::string> kLinkHookNames{"CloudHooks::connected", "CloudHooks::wake",
                                              "message_deal::reconfig_4g_wake"};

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
        &port_exchange::passby_answer,   &message_deal::upgrade_display, &message_deal::file_pages,
        &message_deal::text_command_set, &message_deal::reconfig_4g_wake, &message_deal::wifi_record,
        &ScreenShot::grab_screen,        &udpnetManage::wifi_ready,     &udpnetManage::wifi_handle,
        &lcd_touch::record_read,         &lcd_touch::records_counted,   &lcd_touch::device_reopened,
    };
    for (const HookBase *hook : layers)
        ASSERT_FALSE(hook->isSet()) << hook->name();
    ASSERT_FALSE(HookBase::unset().empty());

    // Before the engines exist, their hooks stay unset.
    Wiring::wireLayers();
    EXPECT_FALSE(ParaHandoff::on_raise.isSet());
    EXPECT_FALSE(port_exchange::passby_answer.isSet());
    EXPECT_FALSE(check(Wiring::Stage::Engines).first);

    // With the engines, all but the links' hooks: the engine threads may start.
    wireEngines();
    EXPECT_EQ(Wiring::linkHooks(), kLinkHookNames);
    EXPECT_EQ(HookBase::unset(), kLinkHookNames);
    {
        const auto [complete, message] = check(Wiring::Stage::Engines);
        EXPECT_TRUE(complete);
        EXPECT_EQ(message, "");
    }

    wireLinks();
    for (const HookBase *hook : layers)
        EXPECT_TRUE(hook->isSet()) << hook->name();
    // And every other hook linked into the program's libraries.
    EXPECT_EQ(HookBase::unset(), std::vector<std::string>{});
    EXPECT_EQ(HookBase::wired(), HookBase::names());
    const auto [complete, message] = check();
    EXPECT_TRUE(complete);
    EXPECT_EQ(message, "");
}

TEST_F(WiringTest, TheHooksThatCarryAnObjectReachTheObjectMainBuilt)
{
    wireAll();
    c331_manage other;
    ASSERT_FALSE(scaler->recordsPending());
    hdminfo_published();
    EXPECT_TRUE(scaler->recordsPending());
    EXPECT_FALSE(other.recordsPending());

    EXPECT_EQ(CloudHooks::connected(), 0);
    cloud->connected = 1;
    EXPECT_EQ(CloudHooks::connected(), 1);
    cloud->connected = 0;
}

TEST_F(WiringTest, TheStartUpCheckNamesEveryHookLeftUnset)
{
    wireAll();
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

        // Before the links are built only the others count.
        const auto [early, earlyMessage] = check(Wiring::Stage::Engines);
        EXPECT_FALSE(early);
        EXPECT_NE(earlyMessage.find("1 hook(s) not set"), std::string::npos) << earlyMessage;
        EXPECT_NE(earlyMessage.find("a_layer::forgotten"), std::string::npos) << earlyMessage;
        EXPECT_EQ(earlyMessage.find("CloudHooks::wake"), std::string::npos) << earlyMessage;
    }
    // Optional hooks may stay unset: the touch driver's are the board's case.
    CloudHooks::wake.bind(*cloud, &networkclient_Manage::wake);
    lcd_touch::record_read = nullptr;
    lcd_touch::records_counted = nullptr;
    lcd_touch::device_reopened = nullptr;
    const auto [complete, message] = check();
    EXPECT_TRUE(complete) << message;
}

TEST_F(WiringTest, ResetProcessGlobalsUnsetsEveryHookTheWiringSet)
{
    wireAll();
    ASSERT_FALSE(HookBase::wired().empty());
    resetProcessGlobals();
    EXPECT_EQ(HookBase::wired(), std::vector<std::string>{});
    const auto [complete, message] = check();
    EXPECT_FALSE(complete);
    EXPECT_NE(message.find("ParaHandoff::on_raise"), std::string::npos) << message;
}

} // namespace
