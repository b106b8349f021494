#pragma once
// Process-wide globals shared by several subsystems, in one place.
#include "core/shared_record.h"
#include "core/shared_text.h"
#include <QStringList>
#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> g_auto_lock_time;
extern std::atomic<uint32_t> g_back_to_mainwindow_time;
extern std::atomic<uint8_t> g_passby_trans_port;
extern std::atomic<uint8_t> ScreenState;
extern std::atomic<uint32_t> g_BPS;
extern std::atomic<uint32_t> g_dataLen;
extern std::atomic<uint8_t> g_udpnetmode;
extern std::atomic<uint8_t> g_networkMode;
extern std::atomic<uint32_t> g_port;
extern std::atomic<uint32_t> g_int_tcp_port;

// Settings copied at start-up (texts are read as they are found). The texts
// are written on the link threads and read everywhere: SharedText guards them.
extern SharedText g_str_ip;
extern SharedText g_srt_mask;
extern SharedText g_str_gateway;
extern SharedText g_str_mac;
extern SharedText g_str_barcode;
extern SharedText g_str_wifi_ip;
extern SharedText g_check_edid;
extern SharedText g_imagelayoutpassword;
extern std::atomic<uint32_t> g_check_source;
extern SharedText g_uKel_cloudserverip;
extern std::atomic<uint32_t> g_uKel_cloudserverport;
extern SharedText g_uKel_clouduserid;
extern SharedText g_uKel_controllername;
extern std::atomic<uint8_t> g_uKel_cloud;
extern std::atomic<uint32_t> g_zuv_max_pixel;
extern SharedText g_usb_grade_path;
extern std::atomic<uint32_t> g_lcd_lang_valid;

extern SharedText g_rcv_sync_led;
extern QStringList factoryage_log;
// The aging sampler's stamp and its difference counters (FPGA 0, FPGA 1).
extern std::atomic<uint32_t> G_factoryage_ticks;
extern uint32_t factoryage_log_diff3, factoryage_log_diff5, factoryage_log_diff10, factoryage_log_diff20,
    factoryage_log_diffmore;
extern uint32_t factoryage_log2_diff3, factoryage_log2_diff5, factoryage_log2_diff10, factoryage_log2_diff20,
    factoryage_log2_diffmore;
extern char g_pid[32];
extern std::atomic<uint8_t> g_update_status;
extern std::atomic<uint8_t> g_page_focus;
extern std::atomic<uint8_t> g_language;
extern std::atomic<uint32_t> G_timeTicks;
extern std::atomic<uint8_t> g_app_reset_flag;
extern std::atomic<uint32_t> G_reboot_tickTicks;

// Host activity on the control links: set by the links on each frame they
// take; the FPGA engine holds its card operations off while it is set.
extern std::atomic<uint8_t> pc_cmd_valid;
extern std::atomic<uint32_t> pc_cmd_time;
// The 4G module's reported state and the cloud identity and server record.
// Link threads rewrite them while the cloud client and others read them:
// read through snapshots, change through update() or write().
extern SharedRecord<256> g_4G_RAM;
extern SharedRecord<132> g_4G_property;
// New cloud settings arrived: the 4G link sends its reconfiguration frame
// (message_deal::raise_reconfig_4g / take_reconfig_4g), the cloud client reconnects
// (CloudHooks::raise_reconnect / take_reconnect). 1 raised, 0 done.
extern std::atomic<uint8_t> g_reconfig_4g;
extern std::atomic<uint8_t> g_rconfig_device_zavodezav;
// 1 while a firmware upload or USB upgrade runs.
extern std::atomic<uint8_t> g_update_flag;

// FPGA engine hand-offs. The LED hand-shake, the brightness and output
// requests, the card jobs' work order and the USB upgrade request are the
// engine's own (fpga/), asked for through its methods (the scaler through
// core/fpga_requests.h). The bring-up flags between the source manager, the
// FPGA engine and the scaler are in core/bring_up.h.

// Scaler engine hand-off: caption reload request.
extern std::atomic<uint32_t> g_osd_update;

// Parameter model: the crop-number map (6 inputs x 40 bits, bit input*40 +
// number-1), used on the GUI thread and at start-up only; the window 0..5
// being edited on the picture pages.
extern uint8_t g_cut_source_state[30];
extern std::atomic<uint8_t> g_image_current;
// Switches the USB hot-plug watcher on (0 off, the start value).
extern std::atomic<uint32_t> g_delay_usbserver;

// Puts the process globals above, the bring-up flags, the addresses of
// the input records and of the source requests, the current parameter
// model's register image and the change hand-off back to their start values,
// and every hook of the process (core/hook.h) back to unset.
// Each test fixture calls it first, so no test sees another's leftovers.
void resetProcessGlobals();
