#include "core/global.h"

std::atomic<uint8_t> g_debugSwitch{254};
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

SharedText g_str_ip;
SharedText g_srt_mask;
SharedText g_str_gateway;
SharedText g_str_mac{QStringLiteral("FF:FF:FF:FF:FF:FF")}; // until the network search reads it
SharedText g_str_barcode;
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
uint32_t factoryage_log_diff3 = 0, factoryage_log_diff5 = 0, factoryage_log_diff10 = 0, factoryage_log_diff20 = 0,
         factoryage_log_diffmore = 0;
uint32_t factoryage_log2_diff3 = 0, factoryage_log2_diff5 = 0, factoryage_log2_diff10 = 0, factoryage_log2_diff20 = 0,
         factoryage_log2_diffmore = 0;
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

std::atomic<uint8_t> g_fpga_lcd_on{0};
std::atomic<uint8_t> g_set_led_para{0};
std::atomic<uint8_t> g_set_led_setup{0};
std::atomic<uint8_t> g_freeze_out{0};
std::atomic<uint8_t> g_fpga_bri_request{0};
std::atomic<uint8_t> g_fpga_output_request{0};
std::atomic<void (*)()> g_fpga_wake{nullptr};
std::atomic<uint8_t> g_usb_grade{0};
std::atomic<uint8_t> g_send_para[36] = {};
std::atomic<uint8_t> g_clk_state[2] = {};
std::atomic<uint8_t> g_source_online{0};

uint8_t g_cut_source_state[30] = {};
std::atomic<uint8_t> g_image_current{0};
std::atomic<uint32_t> g_delay_usbserver{0};

QTimer *g_timer = nullptr;
MainWindow *g_mainwindow = nullptr;
LockWindow *g_lockwindow = nullptr;
NumberKeyboard *g_numberkeyboard = nullptr;
TIP *g_tip = nullptr;
Option *g_option = nullptr;
AdvancedOption *g_advancedoption = nullptr;
