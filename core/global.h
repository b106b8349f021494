#pragma once
// Process-wide globals shared by several subsystems, in one place.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <string>

// Descriptor of the file upload in progress.
struct ZuvFileDeal {
    int type = 0;
    std::string path;
};

class MainWindow;
class LockWindow;
class NumberKeyboard;
class TIP;
class Option;
class AdvancedOption;

// Diagnostics are printed only while this equals 254.
extern std::atomic<uint8_t> g_debugSwitch;
inline bool debugOn() { return g_debugSwitch.load(std::memory_order_relaxed) == 254; }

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

// Settings copied at start-up (texts are read as they are found).
extern QString g_str_ip;
extern QString g_srt_mask;
extern QString g_str_gateway;
extern QString g_str_mac;
extern QString g_str_barcode;
extern QString g_str_wifi_ip;
extern QString g_check_edid;
extern QString g_imagelayoutpassword;
extern std::atomic<uint32_t> g_check_source;
extern QString g_uKel_cloudserverip;
extern std::atomic<uint32_t> g_uKel_cloudserverport;
extern QString g_uKel_clouduserid;
extern QString g_uKel_controllername;
extern std::atomic<uint8_t> g_uKel_cloud;
extern std::atomic<uint32_t> g_zuv_max_pixel;
extern QString g_usb_grade_path;
extern std::atomic<uint32_t> g_lcd_lang_valid;

extern QString g_rcv_sync_led;
extern ZuvFileDeal g_zuv_file_deal_para;
extern QStringList factoryage_log;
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
extern uint8_t g_4G_RAM[256];
extern uint8_t g_4G_property[132];
// 1 while a firmware upload or USB upgrade runs.
extern std::atomic<uint8_t> g_update_flag;

// The 10 ms tick timer and the page objects.
extern QTimer *g_timer;
extern MainWindow *g_mainwindow;
extern LockWindow *g_lockwindow;
extern NumberKeyboard *g_numberkeyboard;
extern TIP *g_tip;
extern Option *g_option;
extern AdvancedOption *g_advancedoption;
