// resetProcessGlobals: whatever an earlier test left in the process globals,
// the hand-off, the hooks and the model's register image, the next one starts
// from the values the program starts with.
#include "core/bring_up.h"
#include "core/fpga_requests.h"
#include "core/hdminfo.h"
#include "core/syncupdate.h"
#include "core/usbserver.h"
#include "zuvrampara_fixture.h"

#include <cstring>
#include <memory>

namespace {

using ProcessGlobalsTest = ParaModelTest;

// Pairs a global atomic with the value resetProcessGlobals must give back. name is streamed on
// failure, because the loop alone does not say which entry failed.
template <typename T>
struct StartValue {
    const char *name;
    std::atomic<T> *global;
    T start;
};

// Each entry is set to start + 7 before the reset, so an entry the reset missed still reads start
// + 7. For a byte the sum wraps: 254 + 7 gives uint8_t(261) = 5, which still differs from 254.
const StartValue<uint8_t> kBytes[] = {
    {"g_debugSwitch", &g_debugSwitch, 254},
    {"g_passby_trans_port", &g_passby_trans_port, 255},
    {"ScreenState", &ScreenState, 1},
    {"g_udpnetmode", &g_udpnetmode, 1},
    {"g_networkMode", &g_networkMode, 1},
    {"g_uKel_cloud", &g_uKel_cloud, 0},
    {"g_update_status", &g_update_status, 0},
    {"g_page_focus", &g_page_focus, 0},
    {"g_language", &g_language, 0},
    {"g_app_reset_flag", &g_app_reset_flag, 0},
    {"pc_cmd_valid", &pc_cmd_valid, 0},
    {"g_update_flag", &g_update_flag, 0},
    {"BringUp::g_fpga_lcd_on", &BringUp::g_fpga_lcd_on, 0},
    {"BringUp::g_source_online", &BringUp::g_source_online, 0},
    {"g_image_current", &g_image_current, 0},
    {"BringUp::g_clk_state[0]", &BringUp::g_clk_state[0], 0},
    {"BringUp::g_clk_state[1]", &BringUp::g_clk_state[1], 0},
};

// Same scheme for the 32-bit globals. Here start + 7 cannot wrap for any start listed.
const StartValue<uint32_t> kWords[] = {
    {"g_auto_lock_time", &g_auto_lock_time, 30000},
    {"g_back_to_mainwindow_time", &g_back_to_mainwindow_time, 18000},
    {"g_BPS", &g_BPS, 115200},
    {"g_dataLen", &g_dataLen, 32},
    {"g_port", &g_port, 5005},
    {"g_int_tcp_port", &g_int_tcp_port, 5005},
    {"g_check_source", &g_check_source, 255},
    {"g_zuv_max_pixel", &g_zuv_max_pixel, 0xF00000},
    {"g_uKel_cloudserverport", &g_uKel_cloudserverport, 0},
    {"g_lcd_lang_valid", &g_lcd_lang_valid, 0},
    {"G_factoryage_ticks", &G_factoryage_ticks, 0},
    {"G_timeTicks", &G_timeTicks, 0},
    {"G_reboot_tickTicks", &G_reboot_tickTicks, 0},
    {"pc_cmd_time", &pc_cmd_time, 0},
    {"g_osd_update", &g_osd_update, 0},
    {"BringUp::g_c331_source_online", &BringUp::g_c331_source_online, 0},
    {"g_delay_usbserver", &g_delay_usbserver, 0},
};

// Start values of the SharedText globals, written as C strings and compared after
// QString::fromLatin1.
struct TextStart {
    const char *name;
    SharedText *global;
    const char *start;
};

const TextStart kTexts[] = {
    {"g_str_ip", &g_str_ip, "192.168.0.199"},
    {"g_srt_mask", &g_srt_mask, "255.255.255.0"},
    {"g_str_gateway", &g_str_gateway, "192.168.0.1"},
    {"g_str_mac", &g_str_mac, "FF:FF:FF:FF:FF:FF"},
    {"g_str_barcode", &g_str_barcode, " "},
    {"g_str_wifi_ip", &g_str_wifi_ip, "192.168.22.101"},
    {"g_check_edid", &g_check_edid, ""},
    {"g_imagelayoutpassword", &g_imagelayoutpassword, ""},
    {"g_uKel_cloudserverip", &g_uKel_cloudserverip, ""},
    {"g_uKel_clouduserid", &g_uKel_clouduserid, ""},
    {"g_uKel_controllername", &g_uKel_controllername, ""},
    {"g_usb_grade_path", &g_usb_grade_path, ""},
    {"g_rcv_sync_led", &g_rcv_sync_led, ""},
};

// The hook targets do nothing; the test only looks at whether a hook is set, not what it does.
void noop() {}
void noopCode(int) {}
void noopPage(int, int) {}
bool yes() { return true; }

// A hook of this test alone: no list of hooks names it.
Hook<int(int)> g_testOwnHook{"ProcessGlobalsTest::own"};
// Gives the test's own hook a result that shows: 8 for 4 while set, and 0 after the reset.
int twice(int x) { return 2 * x; }

TEST_F(ProcessGlobalsTest, LeftoversOfAnEarlierTestAreGone)
{
    // The model whose register image is checked after the reset.
    ZuvRamPara &m = load();
    // Local records that are published below. After the reset, read(0) must fail, showing they
    // were withdrawn.
    HDMI_INFO records[6] = {};
    for (const auto &g : kBytes)
        *g.global = uint8_t(g.start + 7);
    for (const auto &g : kWords)
        *g.global = g.start + 7;
    for (const auto &g : kTexts)
        *g.global = QStringLiteral("left over");
    factoryage_log.append(QStringLiteral("left over"));
    factoryage_log_diff10 = 4;
    factoryage_log2_diffmore = 9;
    // Fills every byte of g_pid. After the reset, all of its bytes must be zero.
    std::memset(g_pid, 'a', sizeof g_pid);
    const uint8_t leftOver = 0xAA;
    // One byte each, at offset 0 of g_4G_RAM and offset 131 of g_4G_property. The reset must put
    // both back to 0.
    g_4G_RAM.write(0, &leftOver, 1);
    g_4G_property.write(131, &leftOver, 1);
    g_reconfig_4g = 1;
    g_rconfig_device_zavodezav = 1;
    g_cut_source_state[29] = 0x80;
    SourceHdminfo::publish(records);
    m.ram_reg[9] = 16;
    m.ram_reg[1060] = 1;
    // 2 is a pending slot resave; the reset brings the change byte back to 0.
    ParaHandoff::changed() = 2;
    ParaHandoff::on_raise = &noop;
    FpgaRequests::brightness = &noop;
    FpgaRequests::output = &noop;
    // A hook holding state, as one that carries its object does.
    const auto held = std::make_shared<bool>(true);
    // The lambda copies the shared_ptr, so use_count is 2 while the hook holds it. A use_count of
    // 1 afterwards shows the stored callable was destroyed, not just flagged unset.
    FpgaRequests::led_pending = [held] { return *held; };
    FpgaRequests::led_panel_ready = &noop;
    g_hdminfo_listener = &noop;
    SyncUpdate::page_refresh = &noopPage;
    SyncUpdate::page_notice = &noopCode;
    SyncUpdate::take_pending_notice = &yes;
    UsbServer::option_back = &noop;
    g_testOwnHook = &twice;
    // Proves the hook is set before the reset, so the 0 seen later comes from the reset.
    ASSERT_EQ(g_testOwnHook(4), 8);

    // Everything above plants leftovers; everything below expects start values.
    resetProcessGlobals();

    for (const auto &g : kBytes)
        EXPECT_EQ(g.global->load(), g.start) << g.name;
    for (const auto &g : kWords)
        EXPECT_EQ(g.global->load(), g.start) << g.name;
    for (const auto &g : kTexts)
        EXPECT_EQ(g.global->get(), QString::fromLatin1(g.start)) << g.name;
    EXPECT_TRUE(factoryage_log.isEmpty());
    EXPECT_EQ(factoryage_log_diff10, 0u);
    EXPECT_EQ(factoryage_log2_diffmore, 0u);
    EXPECT_EQ(std::string(g_pid, sizeof g_pid), std::string(sizeof g_pid, '\0'));
    EXPECT_EQ(g_4G_RAM.at(0), 0);
    EXPECT_EQ(g_4G_property.at(131), 0);
    EXPECT_EQ(g_reconfig_4g.load(), 0);
    EXPECT_EQ(g_rconfig_device_zavodezav.load(), 0);
    EXPECT_EQ(g_cut_source_state[29], 0);
    HDMI_INFO record{};
    EXPECT_FALSE(SourceHdminfo::read(0, record)) << "the input records are withdrawn";
    EXPECT_EQ(m.ram_reg[9].load(), 0);
    EXPECT_EQ(m.ram_reg[1060].load(), 0);
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    // Every hook of the process is unset again.
    const HookBase *hooks[] = {&ParaHandoff::on_raise,       &g_hdminfo_listener,
                               &SyncUpdate::page_refresh,    &SyncUpdate::page_notice,
                               &SyncUpdate::take_pending_notice, &UsbServer::option_back,
                               &FpgaRequests::brightness,    &FpgaRequests::output,
                               &FpgaRequests::led_pending,   &FpgaRequests::led_panel_ready,
                               &g_testOwnHook};
    // The list includes g_testOwnHook, declared only in this file, so the reset must also reach a
    // hook no list of hooks names.
    for (const HookBase *hook : hooks)
        EXPECT_FALSE(hook->isSet()) << hook->name();
    // The names reported unset must equal all registered names: no hook anywhere is left set.
    EXPECT_EQ(HookBase::unset(), HookBase::names());
    // An unset hook answers a default value: 0 for int here, and false for bool below.
    EXPECT_EQ(g_testOwnHook(4), 0);
    EXPECT_FALSE(FpgaRequests::led_pending());
    // 1 means only the test's own shared_ptr is left.
    EXPECT_EQ(held.use_count(), 1) << "the hook let go of what it held";
}

} // namespace
