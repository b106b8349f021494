/*
 * Defines the process-wide globals declared in the header with their start values, and
 * resetProcessGlobals, which writes those same values back. It assigns the non-zero start values
 * one by one. Empty texts and zeroed counters, records and buffers are restored in grouped loops.
 * Its last steps reach into other modules' state and end with every hook unset.
 */
#include "core/global.h"

#include "core/bring_up.h"
#include "core/debug_switch.h"
#include "core/hdminfo.h"
#include "core/hook.h"
#include "core/network_defaults.h"
#include "core/para_handoff.h"
#include "core/source_requests.h"
#include "core/zuvrampara.h"

#include <cstring>

// resetProcessGlobals writes each of these start values again, so a default changed in only one
// place makes a reset process start differently from a fresh one.
std::atomic<uint32_t> g_auto_lock_time{30000};
std::atomic<uint32_t> g_back_to_mainwindow_time{18000};
std::atomic<uint8_t> g_passby_trans_port{255};
std::atomic<uint8_t> ScreenState{1};
std::atomic<uint32_t> g_BPS{115200};
std::atomic<uint32_t> g_dataLen{32};
std::atomic<uint8_t> g_udpnetmode{1};
std::atomic<uint8_t> g_networkMode{1};
std::atomic<uint32_t> g_port{5005};
std::atomic<uint32_t> g_int_tcp_port{5005};

// The network texts hold the settings' defaults until start-up copies the
// settings in.
SharedText g_str_ip{NetworkDefaults::address()};
SharedText g_srt_mask{NetworkDefaults::mask()};
SharedText g_str_gateway{NetworkDefaults::gateway()};
SharedText g_str_mac{QStringLiteral("FF:FF:FF:FF:FF:FF")}; // until the network search reads it
SharedText g_str_barcode{QStringLiteral(" ")};
SharedText g_str_wifi_ip{QStringLiteral("192.168.22.101")};
SharedText g_check_edid;
SharedText g_imagelayoutpassword;
std::atomic<uint32_t> g_check_source{255};
SharedText g_uKel_cloudserverip;
std::atomic<uint32_t> g_uKel_cloudserverport{0};
SharedText g_uKel_clouduserid;
SharedText g_uKel_controllername;
std::atomic<uint8_t> g_uKel_cloud{0};
std::atomic<uint32_t> g_zuv_max_pixel{0xF00000};
SharedText g_usb_grade_path;
std::atomic<uint32_t> g_lcd_lang_valid{0};

SharedText g_rcv_sync_led;
QStringList factoryage_log;
std::atomic<uint32_t> G_factoryage_ticks{0};
// These are plain integers, not atomics, and the reset zeroes them along with the log list.
uint32_t factoryage_log_diff3 = 0, factoryage_log_diff5 = 0, factoryage_log_diff10 = 0, factoryage_log_diff20 = 0,
         factoryage_log_diffmore = 0;
uint32_t factoryage_log2_diff3 = 0, factoryage_log2_diff5 = 0, factoryage_log2_diff10 = 0, factoryage_log2_diff20 = 0,
         factoryage_log2_diffmore = 0;
// The reset clears all 32 bytes, so a shorter id written later leaves no old bytes after its end.
char g_pid[32] = {0};
std::atomic<uint8_t> g_update_status{0};
std::atomic<uint8_t> g_page_focus{0};
std::atomic<uint8_t> g_language{0};
std::atomic<uint32_t> G_timeTicks{0};
std::atomic<uint8_t> g_app_reset_flag{0};
std::atomic<uint32_t> G_reboot_tickTicks{0};

std::atomic<uint8_t> pc_cmd_valid{0};
std::atomic<uint32_t> pc_cmd_time{0};
SharedRecord<256> g_4G_RAM;
SharedRecord<132> g_4G_property;
std::atomic<uint8_t> g_reconfig_4g{0};
std::atomic<uint8_t> g_rconfig_device_zavodezav{0};
std::atomic<uint8_t> g_update_flag{0};

std::atomic<uint32_t> g_osd_update{0};

// These 30 bytes hold the 240 bits of the map; for example, input 2, number 5 is bit 2*40+4 = 84,
// which is byte 10, bit 4.
uint8_t g_cut_source_state[30] = {};
std::atomic<uint8_t> g_image_current{0};
std::atomic<uint32_t> g_delay_usbserver{0};

namespace {
// Stores zero in each element in turn, because an atomic array cannot be memset or assigned as a
// whole.
template <typename T, size_t N>
void zero(std::atomic<T> (&a)[N])
{
    for (auto &x : a)
        x.store(0);
}
} // namespace

void resetProcessGlobals()
{
    // The globals whose start value is not zero or empty.
    g_debugSwitch = 254;
    g_auto_lock_time = 30000;
    g_back_to_mainwindow_time = 18000;
    g_passby_trans_port = 255;
    ScreenState = 1;
    g_BPS = 115200;
    g_dataLen = 32;
    g_udpnetmode = 1;
    g_networkMode = 1;
    g_port = 5005;
    g_int_tcp_port = 5005;
    g_check_source = 255;
    g_zuv_max_pixel = 0xF00000;
    // These texts go back to the NetworkDefaults values the initialisers use, not to empty.
    g_str_ip = NetworkDefaults::address();
    g_srt_mask = NetworkDefaults::mask();
    g_str_gateway = NetworkDefaults::gateway();
    g_str_mac = QStringLiteral("FF:FF:FF:FF:FF:FF");
    g_str_barcode = QStringLiteral(" ");
    g_str_wifi_ip = QStringLiteral("192.168.22.101");

    // These texts are default-constructed above, so clear() restores their start value.
    for (SharedText *t : {&g_check_edid, &g_imagelayoutpassword, &g_uKel_cloudserverip, &g_uKel_clouduserid,
                          &g_uKel_controllername, &g_usb_grade_path, &g_rcv_sync_led})
        t->clear();
    for (std::atomic<uint8_t> *g : {&g_uKel_cloud, &g_update_status, &g_page_focus, &g_language, &g_app_reset_flag,
                                    &pc_cmd_valid, &g_update_flag, &g_image_current})
        g->store(0);
    for (std::atomic<uint32_t> *g : {&g_uKel_cloudserverport, &g_lcd_lang_valid, &G_factoryage_ticks, &G_timeTicks,
                                     &G_reboot_tickTicks, &pc_cmd_time, &g_osd_update, &g_delay_usbserver})
        g->store(0);
    BringUp::reset();
    for (uint32_t *n : {&factoryage_log_diff3, &factoryage_log_diff5, &factoryage_log_diff10, &factoryage_log_diff20,
                        &factoryage_log_diffmore, &factoryage_log2_diff3, &factoryage_log2_diff5,
                        &factoryage_log2_diff10, &factoryage_log2_diff20, &factoryage_log2_diffmore})
        *n = 0;
    factoryage_log.clear();
    std::memset(g_pid, 0, sizeof g_pid);
    g_4G_RAM.clear();
    g_reconfig_4g = 0;
    g_rconfig_device_zavodezav = 0;
    g_4G_property.clear();
    std::memset(g_cut_source_state, 0, sizeof g_cut_source_state);

    // Withdraws the input records, so SourceHdminfo read, readAll and update answer false until a
    // source manager publishes again.
    SourceHdminfo::publish(nullptr);
    g_source_requests = nullptr;
    // This runs only while a parameter model exists; its register image is zeroed in place and the
    // object itself stays.
    if (ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config)
        zero(model->ram_reg);
    ParaHandoff::changed() = 0;

    // This runs last: clearAll unsets every hook under the hook table's lock, and a replaced
    // target is freed only once no call through it is still in.
    HookBase::clearAll();
}
